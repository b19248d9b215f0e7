// Bytes per second through the receive path: socket read (2048 bytes at a
// time, as the receive thread reads) -> protocol engine -> NVT -> screen
// layer -> in-memory console, for a text stream from a loopback server,
// plain and with an IAC command every 100 bytes.
// The stream is $SESSION_BENCH_STREAM (plain.bin of gen_streams.py; see
// bench/session_run.sh), else 64 MiB of generated text lines.
#include "platform/console_memory.h"
#include "platform/sock.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/emulator_link.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr size_t kStreamBytes = 64u << 20;

// An unset variable, an unreadable file and an empty file all lead to the generated text.
std::string load_stream() {
    if (const char* path = std::getenv("SESSION_BENCH_STREAM")) {
        std::ifstream in(path, std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!s.empty()) return s;
    }
    std::string s;
    s.reserve(kStreamBytes);
    unsigned seed = 1;
    while (s.size() < kStreamBytes) {
        // Unsigned overflow wraps, so the sequence is the same on each run. The shift leaves 0 to
        // 65535, giving 40 to 120 letters: the first seed yields 16838, 16838 % 81 = 71, so 111
        // letters.
        int len = 40 + static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 81;
        for (int i = 0; i < len; ++i) s += static_cast<char>('a' + (seed >> (i % 16)) % 26);
        s += "\r\n";
    }
    // The last line may overshoot the target; the cut can fall anywhere in it, even between CR and
    // LF.
    s.resize(kStreamBytes);
    return s;
}

const std::string& plain() {
    // Built on first use and kept until exit, so the references handed out stay valid and both
    // plain benchmarks share one copy.
    static const std::string s = load_stream();
    return s;
}

// The same text with IAC NOP after every 100 bytes.
const std::string& with_iac() {
    static const std::string s = [] {
        const std::string& p = plain();
        std::string out;
        out.reserve(p.size() + p.size() / 50);
        // Pieces are cut by offset, not by line, so a command may land between CR and LF. append
        // stops at the end of the text, and a short last piece gets its command too.
        for (size_t i = 0; i < p.size(); i += 100) {
            out.append(p, i, 100);
            out += "\xff\xf1";
        }
        return out;
    }();
    return s;
}

// One pass: a server thread writes the stream, this thread receives it.
size_t receive_all(const std::string& stream) {
    int lst = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lst, 1);
    // The bind left the port at 0 for the kernel to choose; getsockname puts the chosen port into
    // the address that connect uses below.
    socklen_t len = sizeof a;
    ::getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len);
    // The socket is already listening, so the connect below can succeed before this thread reaches
    // accept. Closing the connection after the last byte is what ends the receive loop. The thread
    // borrows stream and lst, so it is joined before the function returns.
    std::thread server([&] {
        int c = ::accept(lst, nullptr, nullptr);
        size_t at = 0;
        while (at < stream.size()) {
            ssize_t n = ::send(c, stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(c);
    });
    int fd = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    sockcore::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    uint8_t buffer[2048];
    size_t total = 0;
    for (;;) {
        int n = sockcore::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        // Taken after recv returns and released at the end of each pass, so the lock is not held
        // while waiting for data.
        std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
        telnet_input(buffer, n);
        total += static_cast<size_t>(n);
    }
    server.join();
    sockcore::sock_close(fd);
    ::close(lst);
    return total;
}

// The session's screen size must match the console's 25 x 80. Parser state is global, so it is
// reset here to keep a command cut off in one benchmark from affecting the next.
void setup() {
    emulator_host_install(&session_emulator_host);
    memory_console_install(25, 80);
    g_session.screenRows = 25;
    g_session.screenColumns = 80;
    g_session.emulatorIndex = EMU_NVT;
    g_session.emulatorRestart = 1;
    g_session.parserState = 0;
}

// The stream is an argument, so building it is not timed, but each pass includes making the
// connection and the server thread. Bytes are those received, not the stream's nominal size.
void run(benchmark::State& state, const std::string& stream) {
    setup();
    size_t bytes = 0;
    for (auto _ : state) bytes += receive_all(stream);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReceivePlain(benchmark::State& state) { run(state, plain()); }
void BM_ReceiveIacEvery100(benchmark::State& state) { run(state, with_iac()); }

// The engine alone (no socket, no screen): where the receive path's time
// goes besides drawing.
int count_only(const uint8_t*, int count) { return count; }

void engine_only(benchmark::State& state, const std::string& stream) {
    setup();
    EmulatorEntry rows[kEmulatorCount];
    std::copy(emulator_rows, emulator_rows + kEmulatorCount, rows);
    rows[EMU_NVT].output = count_only;
    emulator_table_install(rows);
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += 2048) {
            int n = static_cast<int>(std::min<size_t>(2048, stream.size() - at));
            telnet_input(reinterpret_cast<const uint8_t*>(stream.data() + at), n);
        }
        bytes += stream.size();
    }
    emulator_table_install(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_EnginePlain(benchmark::State& state) { engine_only(state, plain()); }
void BM_EngineIacEvery100(benchmark::State& state) { engine_only(state, with_iac()); }

// A fixed count of three passes, about 192 MiB for the generated plain text, instead of letting
// the library choose one.
BENCHMARK(BM_EnginePlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineIacEvery100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReceivePlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReceiveIacEvery100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
