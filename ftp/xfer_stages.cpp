// The stage chain of a transfer, chosen from the settings. Line ends come
// first on both sides: what later stages see is local text (send) or has
// just become local text (receive). Translation tables and code conversion
// add their stages here.
#include "ftp/ftp_var.h"
#include "ftp/ring.h"
#include "ftp/safetext.h"
#include "ftp/textconv.h"
#include "ftp/transfer.h"
#include "ftp/xfer_dbcs.h"
#include "ftp/xlate.h"

#include <memory>

namespace {
XferBlock to_crlf(void* ctx, int slot, XferBlock b) {
    char* o = static_cast<XferStageState*>(ctx)->crlf_out->out[slot];
    return XferBlock{o, lf_to_crlf(o, b.p, b.n), XferCrlfOut::OUT};
}

XferBlock to_lf(void* ctx, int, XferBlock b) {
    b.n = crlf_to_lf(*static_cast<CrlfState*>(ctx), b.p, b.n);
    return b;
}
XferBlock to_lf_flush(void* ctx, XferBlock out) {
    out.n = out.room > 0 ? crlf_flush(*static_cast<CrlfState*>(ctx), out.p) : 0;
    return out;
}

// A listing on the terminal shows control bytes visibly (into a pipe or a
// file it stays byte-exact).
XferBlock to_safe(void* ctx, int slot, XferBlock b) {
    auto& s = *static_cast<XferStageState*>(ctx);
    char* o = s.safe_out->out[slot];
    return XferBlock{o, safe_block(s.safe, b.p, b.n, o), XferSafeOut::OUT};
}
XferBlock safe_end(void* ctx, XferBlock) {
    auto& s = *static_cast<XferStageState*>(ctx);
    char* o = s.safe_out->out[Ring::NBUF] + XferSafeOut::OUT - SAFE_MAX_PER_BYTE;
    return XferBlock{o, safe_flush(s.safe, o), SAFE_MAX_PER_BYTE};
}

// The upper half of the character set through a translation table.
XferBlock to_table(void* ctx, int, XferBlock b) {
    xlate_bytes(reinterpret_cast<uint8_t*>(b.p), b.n, static_cast<const uint8_t*>(ctx));
    return b;
}
}  // namespace

void xfer_choose_stages(Transfer& t) {
    t.nstages = 0;
    XferStageState& st = t.stage_state;
    if (t.ascii && t.dir == XferDir::Send) {
        // Code conversion, when in force, makes the line ends as well.
        if (!xfer_add_dbcs_stage(t)) {
            if (!st.crlf_out) st.crlf_out = std::make_unique<XferCrlfOut>();
            xfer_add_stage(t, XferStage{to_crlf, nullptr, &st, Ring::TEXT_BLOCK});
        }
    } else if (t.dir == XferDir::Recv && xfer_add_dbcs_stage(t)) {
        // Code conversion, when in force, makes the line ends LF as well.
    } else if (t.ascii && t.strip_cr) {
        st.crlf = CrlfState{};
        // In place: a block comes out at most one byte longer (a CR held
        // from the block before).
        xfer_add_stage(t, XferStage{to_lf, to_lf_flush, &st.crlf, Ring::TEXT_BLOCK});
    }
    // Only while no double-byte conversion is in force: one or the other.
    if (const uint8_t* tbl = xlate_data_table(t.dir == XferDir::Send ? OutXlateTbl : InXlateTbl)) {
        xfer_add_stage(t, XferStage{to_table, nullptr, const_cast<uint8_t*>(tbl), Ring::TEXT_BLOCK});
    }
    if (t.listing_tty) {
        st.safe = SafeText{};
        if (!st.safe_out) st.safe_out = std::make_unique<XferSafeOut>();
        xfer_add_stage(t, XferStage{to_safe, safe_end, &st});
    }
}
