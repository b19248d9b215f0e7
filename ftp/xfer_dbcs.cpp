// The conversion stage. It works on local text: first on a send (line
// ends follow), last on a receive. Each ring slot has an output buffer of
// its own, with room for converted text longer than the block and for the
// line-end stage doubling it; a character or escape sequence cut by a
// block boundary waits in the converter's carry.
//
// When a block cannot be converted, conversion is off for the rest of the
// transfer and the block goes as it came, preceded by the bytes the carry
// held from the block before: nothing is lost, and the user is told after
// the transfer, once, from which byte of the local file on the text is not
// converted.
#include "ftp/xfer_dbcs.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/dbcs/convert.h"
#include "ftp/dbcs/dbcs.h"
#include "ftp/ring.h"

namespace {

struct DbcsStage {
    Converter conv = nullptr;
    const char* wire = "";         // the wire code's name, for the message
    ConversionCarry carry{};
    bool send = false;
    bool on = false;               // still converting
    int stop_rc = 0;               // why it stopped: CONV_REJECTED, CONV_NOMEM
    int64_t local_bytes = 0;       // bytes of the local file before the current block
    int64_t stop_at = 0;           // the local file's first unconverted byte
    ConvBuffer out[Ring::NBUF + 1] = {};  // per slot; NBUF for the end
    char tail[2 * sizeof carry.bytes];
};
// Touched by the worker during a transfer and by the main thread between
// transfers only.
DbcsStage& stage = *new DbcsStage;

// out big enough for n bytes; false when there is no memory.
bool ensure(ConvBuffer& b, size_t n) {
    if (b.data != nullptr && b.size >= n) return true;
    size_t size = b.size < Ring::BLOCK ? Ring::BLOCK : b.size;
    while (size < n) size += 2048;
    void* p = conv_realloc(b.data, size);
    if (p == nullptr) return false;
    b.data = static_cast<unsigned char*>(p);
    b.size = size;
    return true;
}

// The block as it came, after what the carry held from the block before.
XferBlock unconverted(int slot, XferBlock in, const ConversionCarry& held) {
    if (held.have == 0) return in;
    ConvBuffer& b = stage.out[slot];
    if (ensure(b, 2 * (held.have + in.n))) {
        std::memcpy(b.data, held.bytes, held.have);
        std::memcpy(b.data + held.have, in.p, in.n);
        return XferBlock{reinterpret_cast<char*>(b.data), held.have + in.n, b.size};
    }
    if (2 * (in.n + held.have) <= in.room) {
        std::memmove(in.p + held.have, in.p, in.n);
        std::memcpy(in.p, held.bytes, held.have);
        in.n += held.have;
    }
    return in;
}

XferBlock convert(void*, int slot, XferBlock in) {
    if (!stage.on) return in;
    ConversionCarry held = stage.carry;
    ConvBuffer& b = stage.out[slot];
    size_t len = 0;
    int rc = ensure(b, Ring::BLOCK) ? stage.conv({reinterpret_cast<const unsigned char*>(in.p), in.n}, b, stage.carry, len)
                                    : CONV_NOMEM;
    // Room for the line-end stage after it to double the text.
    if (rc == CONV_DONE && !ensure(b, 2 * len)) rc = CONV_NOMEM;
    if (rc == CONV_DONE) {
        stage.local_bytes += static_cast<int64_t>(stage.send ? in.n : len);
        return XferBlock{reinterpret_cast<char*>(b.data), len, b.size};
    }
    stage.on = false;
    stage.stop_rc = rc;
    stage.stop_at = stage.local_bytes - (stage.send ? held.have : 0);
    return unconverted(slot, in, held);
}

// End of data: a character or escape sequence still begun goes out as it is.
XferBlock flush(void*, XferBlock) {
    if (!stage.on || stage.carry.have == 0) return XferBlock{stage.tail, 0, sizeof stage.tail};
    size_t n = stage.carry.have;
    std::memcpy(stage.tail, stage.carry.bytes, n);
    stage.carry.have = 0;
    return XferBlock{stage.tail, n, sizeof stage.tail};  // room to double, as above
}

}  // namespace

bool xfer_add_dbcs_stage(Transfer& t) {
    stage.on = false;
    stage.stop_rc = 0;
    if (!t.ascii) return false;
    bool send = t.dir == XferDir::Send;
    stage.send = send;
    switch (texttype) {
    case TT_EUC_JP:
        stage.conv = send ? sjis_to_eucjp : eucjp_to_sjis;
        stage.wire = "EUC";
        break;
    case TT_EUC_TW:
        stage.conv = send ? rq62_to_euctw : euctw_to_rq62;
        stage.wire = "EUC";
        break;
    case TT_JIS83:
    case TT_JIS78:
        stage.conv = send ? sjis_to_jis : jis_to_sjis;
        stage.wire = "JIS";
        break;
    default:
        return false;  // no conversion, or Korean EUC (passed as it is)
    }
    // A new transfer: the converter starts from its initial shift state.
    stage.carry = ConversionCarry{};
    stage.local_bytes = 0;
    stage.on = true;
    if (!xfer_add_stage(t, XferStage{convert, flush, nullptr})) {
        stage.on = false;
        return false;
    }
    return true;
}

bool xfer_dbcs_report() {
    if (stage.stop_rc == 0) return false;
    if (stage.stop_rc == CONV_NOMEM)
        std::printf("conversion stopped: no memory for the converted text; from byte %" PRId64
                    " of the local file on the text is not converted\n",
                    stage.stop_at);
    else if (stage.send)
        std::printf("conversion stopped: the local file holds text that cannot be converted to %s; from byte %" PRId64
                    " on it was sent unconverted\n",
                    stage.wire, stage.stop_at);
    else
        std::printf("conversion stopped: the server sent %s text that cannot be converted; from byte %" PRId64
                    " on the local file holds it unconverted\n",
                    stage.wire, stage.stop_at);
    std::fflush(stdout);
    stage.stop_rc = 0;
    return true;
}
