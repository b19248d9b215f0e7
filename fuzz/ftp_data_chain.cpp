// Fuzz target: a transfer's stage chain as the ring worker runs it, in
// both directions: line ends (RFC 959 3.1.1.1), the translation table,
// double-byte conversion under random tables, and the visible forms of a
// listing on the terminal, over arbitrary block cuts and rotating ring
// slots. Whatever the cuts, the data comes out as it does in whole ring
// blocks (a conversion that stops does so at the same sequence, and what
// follows goes as it is); wide blocks give what 8192-byte blocks give, a
// stop included; every block fits the room its stage gave it; and the
// line-end stages alone give exactly the RFC's conversion.
//
// Input: flags (bit 0 send, 1 ascii, 2 strip CR, 3 listing on the terminal,
// 4 translation, 5-7 code conversion) | table seed | when converting: the
// table flags and words (fuzz/ftp_dbcs_fuzz.h) | u8 number of cuts (mod 16)
// and u16 cut lengths | the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/ftp_dbcs_fuzz.h"
#include "ftp/ftp_var.h"
#include "ftp/transfer.h"
#include "ftp/xlate.h"

namespace {

// Ring-sized buffers, one per slot and one for the end, as the worker has.
char g_buf[Ring::NBUF + 1][Ring::SIZE];

struct Run {
    std::string out;
    bool fits = true;
    int stop_rc = 0;
    int64_t stop_at = 0;
};

void take(Run& r, XferBlock b) {
    if (b.n > b.room) r.fits = false;
    r.out.append(b.p, b.n);
}

// Each stage behind a check that what it gives fits the room it was given.
struct Checked {
    XferStage inner;
    Run* run;
};
Checked g_checked[Transfer::MAX_STAGES];

XferBlock checked_convert(void* ctx, int slot, XferBlock in) {
    auto* c = static_cast<Checked*>(ctx);
    XferBlock b = c->inner.convert(c->inner.ctx, slot, in);
    if (b.n > b.room) c->run->fits = false;
    return b;
}

XferBlock checked_flush(void* ctx, XferBlock out) {
    auto* c = static_cast<Checked*>(ctx);
    XferBlock tail = c->inner.flush(c->inner.ctx, out);
    if (tail.n > tail.room) c->run->fits = false;
    return tail;
}

void check_stages(Transfer& t, Run& r) {
    for (int k = 0; k < t.nstages; ++k) {
        XferStage& s = t.stages[k];
        g_checked[k] = Checked{s, &r};
        s.convert = checked_convert;
        if (s.flush != nullptr) s.flush = checked_flush;
        s.ctx = &g_checked[k];
    }
}

Run run(Transfer& t, const std::string& data, const std::vector<size_t>& cuts) {
    xfer_choose_stages(t);  // fresh stage state
    // Blocks as wide as the ring reads for this chain, or cut shorter.
    const size_t block = xfer_block_for(t);
    Run r;
    check_stages(t, r);
    size_t at = 0, k = 0;
    int slot = 0;
    while (at < data.size()) {
        size_t n = cuts.empty() ? block : cuts[k++ % cuts.size()];
        if (n == 0 || n > block) n = block;
        if (n > data.size() - at) n = data.size() - at;
        std::memcpy(g_buf[slot], data.data() + at, n);
        XferBlock b{g_buf[slot], n, Ring::SIZE};
        for (int s = 0; s < t.nstages; ++s) b = t.stages[s].convert(t.stages[s].ctx, slot, b);
        take(r, b);
        at += n;
        slot = (slot + 1) % Ring::NBUF;
    }
    // The end of data as the worker has it, in the end's own buffer.
    take(r, xfer_flush_stages(t, XferBlock{g_buf[Ring::NBUF], 0, Ring::SIZE}));
    r.stop_rc = t.stage_state.dbcs.stop_rc;
    r.stop_at = t.stage_state.dbcs.stop_at;
    return r;
}

std::string crlf_to_lf_reference(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i)
        if (!(in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')) out += in[i];
    return out;
}

std::string lf_to_crlf_reference(const std::string& in) {
    std::string out;
    for (char c : in) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

constexpr int kTypes[] = {TT_NONE, TT_EUC_JP, TT_EUC_TW, TT_JIS83, TT_JIS78, TT_EUC_KR, TT_NONE, TT_NONE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbcs_fuzz::Reader r{data, size};
    const unsigned flags = r.byte();
    const unsigned seed = r.byte();
    const int kind = kTypes[flags >> 5 & 7];
    const bool send = flags & 1;
    if (kind != TT_NONE && kind != TT_EUC_KR) {
        const unsigned table_flags = r.byte();
        if (kind == TT_EUC_TW)
            dbcs_fuzz::load_tables(r, table_flags,
                                   send ? std::initializer_list<int>{TL_RQtoEUC, TL_RQtoEP1, TL_RQtoEP2}
                                        : std::initializer_list<int>{TL_EUCtoRQ, TL_EtoRQP1, TL_EtoRQP2, TL_EtoRQSBD});
        else if (kind == TT_EUC_JP)
            dbcs_fuzz::load_tables(r, table_flags,
                                   send ? std::initializer_list<int>{TL_CP932toSJIS, TL_ZYMSEL_932toEUC}
                                        : std::initializer_list<int>{TL_SJIStoCP932, TL_ZYMSEL_EUCto932,
                                                                     TL_ZYMSEL0212_EUCto932});
        else
            dbcs_fuzz::load_tables(r, table_flags,
                                   send ? std::initializer_list<int>{TL_CP932toSJIS, TL_ZYMSEL_PCtoUDC}
                                        : std::initializer_list<int>{TL_SJIStoCP932, TL_ZYMSEL_UDCtoPC});
    }
    texttype = kind;
    std::vector<size_t> cuts(r.byte() % 16);
    for (size_t& c : cuts) c = r.word();
    const std::string text(reinterpret_cast<const char*>(r.p), r.n);

    // The translation table: a permutation of the upper half from the seed.
    xlate = flags >> 4 & 1;
    for (size_t i = 0; i < XTBL_SIZE; ++i) {
        InXlateTbl[i] = static_cast<uint8_t>(128 + (i * (2 * seed + 1) + seed) % XTBL_SIZE);
        OutXlateTbl[i] = static_cast<uint8_t>(128 + (i * (2 * seed + 1) + 3 * seed) % XTBL_SIZE);
    }

    Transfer t;
    t.dir = send ? XferDir::Send : XferDir::Recv;
    t.ascii = flags >> 1 & 1;
    type = t.ascii ? 1 : 3;
    t.strip_cr = flags >> 2 & 1;
    t.listing_tty = !send && (flags >> 3 & 1);

    const Run whole = run(t, text, {});
    const Run cut = run(t, text, cuts);
    if (!whole.fits || !cut.fits) std::abort();
    // Wide ring blocks convert in the 8192-byte blocks of the file or the
    // network: byte for byte what those blocks give, a stop included.
    const Run logical = run(t, text, {Ring::BLOCK});
    if (logical.out != whole.out || logical.stop_rc != whole.stop_rc || logical.stop_at != whole.stop_at) std::abort();
    // A conversion that stops sends the rest from the start of the block it
    // stopped in as it is, so only where it stops depends on the cuts.
    if (cut.stop_rc != whole.stop_rc) std::abort();
    if (whole.stop_rc == 0 && cut.out != whole.out) std::abort();
    if (whole.stop_rc != 0 && !t.listing_tty) {
        for (const Run* x : {&whole, &cut}) {
            const size_t at = static_cast<size_t>(x->stop_at);
            if (send) {
                // stop_at counts the local file's bytes; the rest gets its CRLFs.
                if (at > text.size() || !x->out.ends_with(lf_to_crlf_reference(text.substr(at)))) std::abort();
            } else {
                // stop_at counts the local file's bytes: after it, the wire's rest.
                const std::string wire = t.strip_cr ? crlf_to_lf_reference(text) : text;
                if (at > x->out.size() || !wire.ends_with(x->out.substr(at))) std::abort();
            }
        }
    }

    // The line-end stages alone against the RFC's conversion.
    const bool no_other_stage = texttype == TT_NONE && !xlate && !t.listing_tty;
    if (no_other_stage && t.ascii) {
        if (send && whole.out != lf_to_crlf_reference(text)) std::abort();
        if (!send && t.strip_cr && whole.out != crlf_to_lf_reference(text)) std::abort();
    }
    if (!t.ascii && !t.listing_tty && whole.out != text) std::abort();  // image type: nothing changes

    CloseOldTable(0);
    texttype = TT_NONE;
    xlate = 0;
    return 0;
}
