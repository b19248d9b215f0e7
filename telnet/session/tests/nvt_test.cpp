// The NVT row through the session: a raw TCP server's bytes through the
// receive thread and the engine to the screen, and a key back.
#include "telnet/session/tests/session_fixture.h"

#include "telnet/emulation/nvt.h"
#include "telnet/session/commands.h"
#include "telnet/session/connection.h"

#include <gtest/gtest.h>

using namespace session_test;

namespace {

// The whole receive path: a raw TCP server's bytes through the receive
// thread and the engine to the NVT screen, and a key back to the server.
TEST(NvtOverTcp, ScreenAndKeypadEnter) {
    fresh_session();
    LoopbackHost host;
    g_session.port = host.port();
    g_nvt.state = NVT_GROUND;
    ASSERT_EQ(command_run_line("emulate nvt\n"), 0);
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    host.receive_until(bytes({255, 251, 31}));
    session_test::g_shown.clear();
    host.send("\x1b[2J\x1b[H" "login:\r\n\tX\x1b[5;10HY\x1b[2A\x1b[3DZ\r" + std::string(1, '\0') + "ok");
    // CR NUL is a bare CR: "ok" overwrites the start of Z's row.
    ASSERT_TRUE(eventually([] { return memory_console_row_text(2).find("ok") == 0; }));
    EXPECT_EQ(memory_console_row_text(2).substr(0, 9), "ok     Z ");
    EXPECT_EQ(memory_console_row_text(0).substr(0, 6), "login:");
    EXPECT_EQ(memory_console_row_text(1).substr(8, 1), "X");  // over the "Escape character" line
    EXPECT_EQ(memory_console_row_text(4).substr(0, 10), "         Y");
    g_session.localEcho = 0;
    KeyEvent enter{'\r', 0xE0, KEY_STATUS_FINAL, 0, 0, 0, 0};
    nvt_key(&enter);
    EXPECT_NE(host.receive_until("\r\n").find("\r\n"), std::string::npos);
    telnet_close();
}

}  // namespace
