/*
 * Tests the parser that reads server replies one byte at a time. The helper run feeds a string to
 * reply_feed until it reports Done, collecting the text to show and the Telnet answers to send
 * back after each byte, and then reads class, code, closing state and passive address from the
 * parser. The tests compare this collected Result with expected values.
 */
#include "ftp/reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Result {
    bool done = false;
    int cls = 0;
    int code = 0;
    bool closes = false;
    std::string shown;
    std::string answered;
    std::string pasv;
    size_t consumed = 0;
};

// Feed the bytes in pieces of `step` (every split must give the same).
Result run(const std::string& in, int verbose, size_t step = 1) {
    ReplyParser p;
    ReplyView v;
    v.verbose = verbose;
    ReplyOutput out;
    Result r;
    for (size_t i = 0; i < in.size() && !r.done; i += step) {
        for (size_t k = i; k < std::min(in.size(), i + step); ++k) {
            // The cast matters where char is signed: a Telnet 0xff would otherwise be negative
            // before conversion.
            ReplyStep s = reply_feed(p, v, static_cast<uint8_t>(in[k]), out);
            // out holds what this one byte produced, so it must be collected before the next call.
            // It is also done before the test for Done, because the last byte of a reply can
            // itself produce the closing newline.
            r.shown.append(out.show, out.nshow);
            r.answered.append(reinterpret_cast<const char*>(out.answer), out.nanswer);
            if (s == ReplyStep::Done) {
                r.done = true;
                // k is an index, so the count is one more. Bytes behind it belong to the next
                // reply: "150 Opening" with CR LF ends at 13, and the "226 Done" after it is not
                // touched.
                r.consumed = k + 1;
                break;
            }
        }
    }
    r.cls = reply_class(p);
    r.code = p.code;
    r.closes = reply_closes(p);
    r.pasv = p.pasv;
    return r;
}

struct Row {
    const char* name;
    std::string in;
    int verbose;
    int cls;
    int code;
    std::string shown;
    size_t consumed;  // bytes up to the end of the reply
};

TEST(ReplyReader, Table) {
    // A dash after the code opens a multi-line reply, and only the same code followed by a blank
    // ends it. "231 other" has the blank but another code, so it is plain text inside the reply.
    const std::string multi = "230-Welcome\r\n230-more\r\n231 other\r\n230 done\r\n";
    const Row rows[] = {
        {"single line verbose", "200 OK\r\n", 1, 2, 200, "200 OK\n", 8},
        {"success quiet", "200 OK\r\n", 0, 2, 200, "", 8},
        {"error quiet shows text only", "550 No such file\r\n", 0, 5, 550, "No such file\n", 18},
        {"multi-line to its end", multi, 1, 2, 230,
         "230-Welcome\n230-more\n231 other\n230 done\n", multi.size()},
        {"continuation without code", "220-hi\r\n there\r\n220 ready\r\nXXX", 1, 2, 220,
         "220-hi\n there\n220 ready\n", 27},
        {"preliminary", "150 Opening\r\n226 Done\r\n", 0, 1, 150, "", 13},
        {"silent", "550 x\r\n", -1, 5, 550, "", 7},
        {"bare LF", "331 Password\n", 1, 3, 331, "331 Password\n", 13},
    };
    for (const Row& r : rows) {
        // verbose 1 shows whole lines, 0 shows only the text of errors without their code, and -1
        // shows nothing. The parsed class and code are the same in all three.
        for (size_t step : {1u, 3u, 64u}) {
            Result got = run(r.in, r.verbose, step);
            EXPECT_TRUE(got.done) << r.name;
            EXPECT_EQ(got.cls, r.cls) << r.name;
            EXPECT_EQ(got.code, r.code) << r.name;
            EXPECT_EQ(got.shown, r.shown) << r.name;
            EXPECT_EQ(got.consumed, r.consumed) << r.name << " step " << step;
        }
    }
}

TEST(ReplyReader, TelnetCommandsAreRefusedAndNotShown) {
    // IAC WILL 1, IAC DO 3, IAC NOP inside the text.
    std::string in = "200 \xff\xfb\x01O\xff\xfd\x03K\xff\xf1!\r\n";
    Result r = run(in, 1);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.shown, "200 OK!\n");
    // WILL (0xfb) is answered with DONT (0xfe) and DO (0xfd) with WONT (0xfc), each for the option
    // that was named. NOP needs no answer, so two commands give six bytes.
    EXPECT_EQ(r.answered, std::string("\xff\xfe\x01\xff\xfc\x03", 6));
    // An IAC split across feeds gives the same.
    EXPECT_EQ(run(in, 1, 2).answered, r.answered);
}

TEST(ReplyReader, PassiveAddressCapture) {
    // The address is taken without its parentheses; the next line has none and starts after "=".
    EXPECT_EQ(run("227 Entering Passive Mode (10,0,0,1,4,15)\r\n", 0).pasv, "10,0,0,1,4,15");
    EXPECT_EQ(run("227 =127,0,0,1,200,7\r\n", 0).pasv, "127,0,0,1,200,7");
    // Longer than the buffer: 63 bytes kept, nothing beyond.
    std::string longaddr = "227 (" + std::string(100, '1') + ")\r\n";
    Result r = run(longaddr, 0);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.pasv, std::string(63, '1'));
    // Only a 227 reply is searched for an address, so numbers in parentheses elsewhere are
    // ignored.
    EXPECT_EQ(run("200 (1,2,3)\r\n", 0).pasv, "");
}

TEST(ReplyReader, ServiceClosing) {
    // Code 421 alone counts as closing, also in its multi-line form. 221 ends a session too, but
    // as the answer to a request to quit.
    EXPECT_TRUE(run("421 Timeout\r\n", 0).closes);
    EXPECT_TRUE(run("421-going\r\n421 away\r\n", 0).closes);
    EXPECT_FALSE(run("221 Bye\r\n", 0).closes);
}

TEST(ReplyReader, ProxyPrefix) {
    // Feeds the parser itself because run sets no field of the view but verbose. The host name
    // takes the place of the code that quiet mode drops.
    ReplyParser p;
    ReplyView v;
    v.verbose = 0;
    v.proxflag = true;
    v.host = "peer";
    ReplyOutput out;
    std::string shown;
    for (char c : std::string("550 Nope\r\n")) {
        reply_feed(p, v, static_cast<uint8_t>(c), out);
        shown.append(out.show, out.nshow);
    }
    EXPECT_EQ(shown, "peer:Nope\n");
}
}  // namespace
