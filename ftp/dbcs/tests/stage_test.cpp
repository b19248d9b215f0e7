// The conversion stage of the transfer engine, block by block: what the
// worker sends or writes, the carry across blocks, a stop and its report,
// and the way out when there is no memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftp/dbcs/convert.h"
#include "ftp/dbcs/dbcs.h"
#include "ftp/ring.h"
#include "ftp/transfer.h"
#include "ftp/xfer_dbcs.h"

namespace {

using Bytes = std::string;

struct Stage : testing::Test {
    Transfer t;
    std::vector<char> bufs[Ring::NBUF];
    void SetUp() override {
        CloseOldTable(0);
        ResetCnvParameters();
        texttype = TT_EUC_JP;
        for (auto& b : bufs) b.assign(Ring::SIZE, 0);
    }
    void TearDown() override {
        texttype = TT_NONE;
        conv_realloc = std::realloc;
        (void)xfer_dbcs_report(t);
    }
    void start(XferDir dir) {
        t.dir = dir;
        t.ascii = true;
        t.strip_cr = true;
        xfer_choose_stages(t);
    }
    // One block through every stage, in ring slot `slot`.
    Bytes block(int slot, const Bytes& in) {
        std::memcpy(bufs[slot].data(), in.data(), in.size());
        XferBlock b{bufs[slot].data(), in.size(), Ring::SIZE};
        for (int k = 0; k < t.nstages; ++k) b = t.stages[k].convert(t.stages[k].ctx, slot, b);
        return Bytes(b.p, b.n);
    }
    Bytes end() {
        Bytes out;
        for (int k = 0; k < t.nstages; ++k) {
            if (t.stages[k].flush == nullptr) continue;
            char room[64];
            XferBlock b = t.stages[k].flush(t.stages[k].ctx, XferBlock{room, 0, sizeof room});
            out += Bytes(b.p, b.n);
        }
        return out;
    }
    Bytes report() {
        testing::internal::CaptureStdout();
        bool said = xfer_dbcs_report(t);
        Bytes s = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said, !s.empty());
        return s;
    }
};

TEST_F(Stage, SendConvertsAcrossBlocksWithCrlfLineEnds) {
    start(XferDir::Send);
    EXPECT_EQ(block(0, "a\x88"), "a");
    EXPECT_EQ(block(1, "\x9f\n\xb1"), "\xb0\xa1\r\n\x8e\xb1");
    EXPECT_EQ(block(2, "z\x88"), "z");
    EXPECT_EQ(end(), "\x88");  // a lead byte at the end goes as it is
    EXPECT_EQ(report(), "");
}

TEST_F(Stage, ReceiveConvertsAfterTheLineEnds) {
    start(XferDir::Recv);
    EXPECT_EQ(block(0, "\xb0\xa1\r"), "\x88\x9f");
    EXPECT_EQ(block(1, "\n\xb0"), "\n");
    EXPECT_EQ(block(2, "\xa1"), "\x88\x9f");
    EXPECT_EQ(end(), "");
}

TEST_F(Stage, AStopSendsTheRestUnconvertedAndIsToldOnce) {
    start(XferDir::Send);
    EXPECT_EQ(block(0, "ab\x88"), "ab");
    // The held lead byte goes first, then the block as it came.
    EXPECT_EQ(block(1, "\x9f\x81\nc"), "\x88\x9f\x81\r\nc");
    EXPECT_EQ(block(2, "\x88\x9f\n"), "\x88\x9f\r\n");
    EXPECT_EQ(end(), "");
    EXPECT_EQ(report(),
              "conversion stopped: the local file holds text that cannot be converted to EUC; from byte 2 on it was "
              "sent unconverted\n");
    EXPECT_EQ(report(), "");
}

TEST_F(Stage, AReceiveStopNamesTheLocalByte) {
    texttype = TT_JIS83;
    start(XferDir::Recv);
    EXPECT_EQ(block(0, "x\x1b$B0!"), "x\x88\x9f");
    EXPECT_EQ(block(1, "0\n0!"), "0\n0!");
    EXPECT_EQ(report(),
              "conversion stopped: the server sent JIS text that cannot be converted; from byte 3 on the local file "
              "holds it unconverted\n");
}

// RFC 1468: JIS text ends in ASCII, also when its last line has no line
// end; text that already ends in ASCII gets nothing more.
TEST_F(Stage, JisSendEndsInAsciiWithoutALastLineEnd) {
    texttype = TT_JIS83;
    start(XferDir::Send);
    EXPECT_EQ(block(0, "a\x88\x9f\n\x88"), "a\x1b$B0!\x1b(B\r\n");
    EXPECT_EQ(block(1, "\x9f"), "\x1b$B0!");
    EXPECT_EQ(end(), "\x1b(B");
    EXPECT_EQ(report(), "");
    t.nstages = 0;
    start(XferDir::Send);
    EXPECT_EQ(block(0, "\x88\x9fz"), "\x1b$B0!\x1b(Bz");
    EXPECT_EQ(end(), "");
}

// A receive reads wider ring blocks than the 8192-byte blocks conversion
// works in: a wide block must come out as its 8192-byte blocks would, with
// a stop at the same byte. The text has CRLF line ends, a CR cut from its
// LF at the first block boundary, a character cut by the second, a
// rejected sequence in the third block, and a CR at the very end.
TEST_F(Stage, AWideReceiveBlockConvertsAsItsLogicalBlocks) {
    const Bytes line = "\xb0\xa1\xa4\xa2" "abc\r\n";
    auto lines_to = [&](Bytes& w, size_t size) {
        while (w.size() + line.size() <= size) w += line;
        w.resize(size, 'a');
    };
    Bytes wire;
    lines_to(wire, Ring::BLOCK - 1);
    wire += "\r";
    wire += "\n";
    lines_to(wire, 2 * Ring::BLOCK - 1);
    wire += "\xb0";
    wire += "\xa1\r\n";
    lines_to(wire, 2 * Ring::BLOCK + 300);
    wire += "\xb0\r\nrest\r\n";   // a lead byte before a line end
    lines_to(wire, 3 * Ring::BLOCK + 77);
    wire += "\r";
    ASSERT_LE(wire.size(), Ring::TEXT_BLOCK);

    const size_t ways[] = {Ring::BLOCK, wire.size()};   // logical blocks; one wide block
    Bytes outs[2], reports[2];
    for (int w = 0; w < 2; ++w) {
        t.nstages = 0;
        start(XferDir::Recv);
        ASSERT_GE(xfer_block_for(t), wire.size());
        int slot = 0;
        for (size_t at = 0; at < wire.size(); at += ways[w], slot = (slot + 1) % Ring::NBUF)
            outs[w] += block(slot, wire.substr(at, ways[w]));
        outs[w] += end();
        reports[w] = report();
    }
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_EQ(reports[1], reports[0]);
    // The first two blocks convert; from the third on the text is the
    // wire's with LF line ends, after the lead byte the second one held.
    Bytes rest = "\xb0";
    for (size_t i = 2 * Ring::BLOCK; i < wire.size(); ++i)
        if (!(wire[i] == '\r' && i + 1 < wire.size() && wire[i + 1] == '\n')) rest += wire[i];
    ASSERT_GT(outs[0].size(), rest.size());
    const size_t stop = outs[0].size() - rest.size();
    EXPECT_EQ(outs[0].substr(stop), rest);
    EXPECT_EQ(reports[0], "conversion stopped: the server sent EUC text that cannot be converted; from byte " +
                              std::to_string(stop) + " on the local file holds it unconverted\n");
    EXPECT_EQ(outs[0].substr(0, 9), "\x88\x9f\x82\xa0" "abc\n\x88");
}

void* no_memory(void*, size_t) { return nullptr; }

TEST_F(Stage, WithoutMemoryAReceiveBlockGoesAsItCame) {
    start(XferDir::Recv);
    EXPECT_EQ(block(0, "\xb0\xa1\r\n\xb0"), "\x88\x9f\n");
    conv_realloc = no_memory;
    Bytes wide(3 * Ring::BLOCK, 'x');
    wide[0] = '\xa1';
    wide += "\r\n";
    // The carried lead byte first, then the block with LF line ends.
    EXPECT_EQ(block(1, wide), "\xb0" + wide.substr(0, wide.size() - 2) + "\n");
    EXPECT_EQ(report(),
              "conversion stopped: no memory for the converted text; from byte 3 of the local file on the text is not "
              "converted\n");
}

TEST_F(Stage, WithoutMemoryTheBlockGoesAsItCame) {
    start(XferDir::Send);
    conv_realloc = no_memory;
    // Half-width katakana double in EUC: the output buffers must grow.
    Bytes kana(Ring::BLOCK - 1, '\xb1');
    EXPECT_EQ(block(0, kana + "\n"), kana + "\r\n");
    EXPECT_EQ(block(1, "\xb1\n"), "\xb1\r\n");
    EXPECT_EQ(report(),
              "conversion stopped: no memory for the converted text; from byte 0 of the local file on the text is not "
              "converted\n");
}

TEST_F(Stage, NoStageWithoutConversionOrForBinary) {
    texttype = TT_EUC_KR;
    start(XferDir::Send);
    EXPECT_EQ(block(0, "\xb0\xa1\n"), "\xb0\xa1\r\n");  // the line-end stage alone
    texttype = TT_EUC_JP;
    t.ascii = false;
    t.nstages = 0;
    EXPECT_FALSE(xfer_add_dbcs_stage(t));
    EXPECT_EQ(t.nstages, 0);
}

}  // namespace
