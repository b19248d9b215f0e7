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

void* no_memory(void*, size_t) { return nullptr; }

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
