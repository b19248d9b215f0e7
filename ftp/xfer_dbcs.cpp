// The conversion stage. It works on local text: on a send it converts and
// then makes the line ends CRLF itself, while copying into the slot's
// output (one pass instead of a second in-place stage over text that may
// be longer than a block); on a receive it comes last, after CRLF -> LF.
// Each ring slot has an output buffer of its own; a character or escape
// sequence cut by a block boundary waits in the converter's carry.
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
#include "ftp/textconv.h"

namespace {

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

// The slot's block from text[0..n): as it is on a receive, with CRLF line
// ends on a send. Null when there is no memory for it.
bool emit(XferDbcs& stage, int slot, const unsigned char* text, size_t n, XferBlock& out) {
    ConvBuffer& b = stage.out[slot];
    if (!ensure(b, stage.send ? 2 * n : n)) return false;
    size_t len = stage.send ? lf_to_crlf(reinterpret_cast<char*>(b.data), reinterpret_cast<const char*>(text), n)
                            : (text != b.data ? (std::memcpy(b.data, text, n), n) : n);
    out = XferBlock{reinterpret_cast<char*>(b.data), len, b.size};
    return true;
}

// The block as it came, after what the carry held from the block before
// (and with CRLF line ends on a send).
XferBlock unconverted(XferDbcs& stage, int slot, XferBlock in, const ConversionCarry& held) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(in.p);
    size_t n = in.n;
    bool ok = true;
    if (held.have > 0) {
        ConvBuffer& m = stage.mid;
        ok = ensure(m, held.have + in.n);
        if (ok) {
            std::memcpy(m.data, held.bytes, held.have);
            std::memcpy(m.data + held.have, in.p, in.n);
            text = m.data;
            n += held.have;
        }
    }
    XferBlock out = in;
    if (ok && (stage.send || held.have > 0) && emit(stage, slot, text, n, out)) return out;
    if (!stage.send) return in;
    // No memory at all: the block alone, its line ends made in place from
    // the back, within the ring buffer's room.
    size_t lfs = 0;
    for (size_t i = 0; i < in.n; ++i) lfs += in.p[i] == '\n';
    if (in.n + lfs > in.room) return in;
    size_t w = in.n + lfs;
    for (size_t r = in.n; r-- > 0;) {
        in.p[--w] = in.p[r];
        if (in.p[r] == '\n') in.p[--w] = '\r';
    }
    in.n += lfs;
    return in;
}

XferBlock convert(void* ctx, int slot, XferBlock in) {
    XferDbcs& stage = *static_cast<XferDbcs*>(ctx);
    if (!stage.on) return unconverted(stage, slot, in, ConversionCarry{});
    ConversionCarry held = stage.carry;
    // A send converts into mid and then copies with CRLF line ends; a
    // receive converts straight into the slot's buffer.
    ConvBuffer& b = stage.send ? stage.mid : stage.out[slot];
    size_t len = 0;
    int rc = ensure(b, Ring::BLOCK) ? stage.conv({reinterpret_cast<const unsigned char*>(in.p), in.n}, b, stage.carry, len)
                                    : CONV_NOMEM;
    XferBlock out{};
    if (rc == CONV_DONE && !emit(stage, slot, b.data, len, out)) rc = CONV_NOMEM;
    if (rc == CONV_DONE) {
        stage.local_bytes += static_cast<int64_t>(stage.send ? in.n : len);
        return out;
    }
    stage.on = false;
    stage.stop_rc = rc;
    stage.stop_at = stage.local_bytes - (stage.send ? held.have : 0);
    return unconverted(stage, slot, in, held);
}

// End of data: a character or escape sequence still begun goes out as it
// is; JIS text sent then returns to ASCII, as each of its lines does.
XferBlock flush(void* ctx, XferBlock) {
    XferDbcs& stage = *static_cast<XferDbcs*>(ctx);
    if (!stage.on) return XferBlock{stage.tail, 0, sizeof stage.tail};
    size_t n = stage.carry.have;
    std::memcpy(stage.tail, stage.carry.bytes, n);
    stage.carry.have = 0;
    if (stage.send && stage.conv == sjis_to_jis)
        n += sjis_to_jis_end(stage.carry, reinterpret_cast<unsigned char*>(stage.tail) + n);
    return XferBlock{stage.tail, n, sizeof stage.tail};  // holds no LF
}

}  // namespace

XferDbcs::~XferDbcs() {
    for (ConvBuffer& b : out) std::free(b.data);
    std::free(mid.data);
}

bool xfer_add_dbcs_stage(Transfer& t) {
    XferDbcs& stage = t.stage_state.dbcs;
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
    if (!xfer_add_stage(t, XferStage{convert, flush, &stage})) {
        stage.on = false;
        return false;
    }
    return true;
}

bool xfer_dbcs_report(Transfer& t) {
    XferDbcs& stage = t.stage_state.dbcs;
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
