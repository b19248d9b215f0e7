// The conversion stage. It works on local text: on a send it converts and
// then makes the line ends CRLF itself, while copying into the slot's
// output (one pass instead of a second in-place stage over text that may
// be longer than a block); on a receive it makes the line ends LF itself
// and then converts. Each ring slot has an output buffer of its own; a
// character or escape sequence cut by a block boundary waits in the
// converter's carry.
//
// The unit of conversion is the logical block of 8192 bytes as read from
// the file or the network. A receive takes wider ring blocks (fewer
// receives and hand-overs) and converts them a logical block at a time,
// from the ring block's start, so that whole blocks meet the same bytes.
//
// When a logical block cannot be converted, conversion is off for the rest
// of the transfer and the block goes as it came, preceded by the bytes the
// carry held from the block before: nothing is lost, and the user is told
// after the transfer, once, from which byte of the local file on the text
// is not converted.
#include "ftp/xfer_dbcs.h"

#include <algorithm>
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

// Send, a block at a time. The slot's block from text[0..n) with CRLF line
// ends; false when there is no memory for it.
bool emit(XferDbcs& stage, int slot, const unsigned char* text, size_t n, XferBlock& out) {
    ConvBuffer& b = stage.out[slot];
    if (!ensure(b, 2 * n)) return false;
    size_t len = lf_to_crlf(reinterpret_cast<char*>(b.data), reinterpret_cast<const char*>(text), n);
    out = XferBlock{reinterpret_cast<char*>(b.data), len, b.size};
    return true;
}

// The block as it came, after what the carry held from the block before,
// with CRLF line ends.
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
    if (ok && emit(stage, slot, text, n, out)) return out;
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

// It converts into mid and then copies with CRLF line ends.
XferBlock convert_send(void* ctx, int slot, XferBlock in) {
    XferDbcs& stage = *static_cast<XferDbcs*>(ctx);
    if (!stage.on) return unconverted(stage, slot, in, ConversionCarry{});
    ConversionCarry held = stage.carry;
    size_t len = 0;
    int rc = ensure(stage.mid, Ring::BLOCK)
                 ? stage.conv({reinterpret_cast<const unsigned char*>(in.p), in.n}, stage.mid, stage.carry, len)
                 : CONV_NOMEM;
    XferBlock out{};
    if (rc == CONV_DONE && !emit(stage, slot, stage.mid.data, len, out)) rc = CONV_NOMEM;
    if (rc == CONV_DONE) {
        stage.local_bytes += static_cast<int64_t>(in.n);
        return out;
    }
    stage.on = false;
    stage.stop_rc = rc;
    stage.stop_at = stage.local_bytes - held.have;
    return unconverted(stage, slot, in, held);
}

// Receive. put: n bytes at p to o at `at`; false when o cannot grow.
bool put(ConvBuffer& o, size_t& at, const unsigned char* p, size_t n) {
    if (n == 0) return true;
    if (at + n > o.size && !ensure(o, at + n)) return false;
    std::memcpy(o.data + at, p, n);
    at += n;
    return true;
}

// One logical block p[0..n), its line ends already LF, converted onto o at
// `at`, or, when it cannot be, as it came after what the carry held (and
// conversion stops). False when o cannot hold the result.
bool recv_logical(XferDbcs& stage, ConvBuffer& o, size_t& at, const unsigned char* p, size_t n) {
    if (stage.on) {
        ConversionCarry held = stage.carry;
        size_t len = 0;
        int rc = ensure(stage.mid, n + sizeof held.bytes) ? stage.conv({p, n}, stage.mid, stage.carry, len) : CONV_NOMEM;
        if (rc == CONV_DONE) {
            if (!put(o, at, stage.mid.data, len)) return false;
            stage.local_bytes += static_cast<int64_t>(len);
            return true;
        }
        stage.on = false;
        stage.stop_rc = rc;
        stage.stop_at = stage.local_bytes;
        if (!put(o, at, held.bytes, held.have)) return false;
    }
    return put(o, at, p, n);
}

// A ring block as it came, its line ends made LF in place, after the bytes
// held (within the ring buffer's room).
XferBlock recv_unconverted(XferDbcs& stage, XferBlock in, const ConversionCarry& held) {
    size_t n = stage.strip_cr ? crlf_to_lf(stage.crlf, in.p, in.n) : in.n;
    if (held.have > 0 && n + held.have <= in.room) {
        std::memmove(in.p + held.have, in.p, n);
        std::memcpy(in.p, held.bytes, held.have);
        n += held.have;
    }
    return XferBlock{in.p, n, in.room};
}

XferBlock convert_recv(void* ctx, int slot, XferBlock in) {
    XferDbcs& stage = *static_cast<XferDbcs*>(ctx);
    if (!stage.on) return recv_unconverted(stage, in, ConversionCarry{});
    const ConversionCarry carry0 = stage.carry;
    const CrlfState crlf0 = stage.crlf;
    const int64_t local0 = stage.local_bytes;
    ConvBuffer& o = stage.out[slot];
    // A logical block comes out at most a held CR and a carried sequence
    // longer than it went in.
    const size_t blocks = (in.n + Ring::BLOCK - 1) / Ring::BLOCK;
    bool ok = ensure(o, in.n + blocks * (1 + sizeof stage.carry.bytes));
    size_t at = 0;
    for (size_t off = 0; ok && off < in.n; off += Ring::BLOCK) {
        size_t m = std::min(Ring::BLOCK, in.n - off);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p) + off;
        if (stage.strip_cr) {
            m = crlf_to_lf_into(stage.crlf, reinterpret_cast<char*>(stage.lf_block), reinterpret_cast<const char*>(p), m);
            p = stage.lf_block;
        }
        ok = recv_logical(stage, o, at, p, m);
    }
    if (ok) return XferBlock{reinterpret_cast<char*>(o.data), at, o.size};
    // No memory for the output: the whole ring block goes as it came.
    stage.carry = carry0;
    stage.crlf = crlf0;
    stage.local_bytes = local0;
    stage.on = false;
    stage.stop_rc = CONV_NOMEM;
    stage.stop_at = local0;
    return recv_unconverted(stage, in, carry0);
}

// The end of a receive: a CR held at the end of the data is a block of its
// own; then what the carry holds goes as it is.
XferBlock flush_recv(XferDbcs& stage) {
    unsigned char* t = reinterpret_cast<unsigned char*>(stage.tail);
    size_t n = 0;
    char cr[1];
    size_t k = stage.strip_cr ? crlf_flush(stage.crlf, cr) : 0;
    if (k > 0 && stage.on) {
        ConversionCarry held = stage.carry;
        size_t len = 0;
        const unsigned char c = '\r';
        int rc = ensure(stage.mid, Ring::BLOCK) ? stage.conv({&c, 1}, stage.mid, stage.carry, len) : CONV_NOMEM;
        if (rc == CONV_DONE && len + sizeof stage.carry.bytes > sizeof stage.tail) rc = CONV_NOMEM;
        if (rc == CONV_DONE) {
            std::memcpy(t, stage.mid.data, len);
            n = len;
            stage.local_bytes += static_cast<int64_t>(len);
            k = 0;
        } else {
            stage.carry = held;
            stage.on = false;
            stage.stop_rc = rc;
            stage.stop_at = stage.local_bytes;
            std::memcpy(t, held.bytes, held.have);
            n = held.have;
        }
    }
    if (k > 0) t[n++] = '\r';
    if (stage.on) {
        std::memcpy(t + n, stage.carry.bytes, stage.carry.have);
        n += stage.carry.have;
        stage.carry.have = 0;
    }
    return XferBlock{stage.tail, n, sizeof stage.tail};
}

// End of data: a character or escape sequence still begun goes out as it
// is; JIS text sent then returns to ASCII, as each of its lines does.
XferBlock flush(void* ctx, XferBlock) {
    XferDbcs& stage = *static_cast<XferDbcs*>(ctx);
    if (!stage.send) return flush_recv(stage);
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
    stage.strip_cr = !send && t.strip_cr;
    stage.crlf = CrlfState{};
    stage.on = true;
    const XferStage row = send ? XferStage{convert_send, flush, &stage, Ring::BLOCK}
                               : XferStage{convert_recv, flush, &stage, Ring::TEXT_BLOCK};
    if (!xfer_add_stage(t, row)) {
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
