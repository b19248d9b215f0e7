#include "telnet/session/trace.h"

#include "telnet/session/telnet_session.h"
#include "platform/sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace {

constexpr int kBytesPerLine = 16;

void put(FILE* f, const char* text, int length) {
    std::fwrite(text, 1, static_cast<size_t>(length), f);
    std::fflush(f);
}

}  // namespace

FILE* session_open_append(const char* name) {
    int fd = ntk::sys_ops.open(name, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "a");
    if (!f) ntk::sys_ops.close(fd);
    return f;
}

void trace_dump(int direction, const uint8_t* bytes, int count) {
    TelnetSession& s = g_session;
    std::lock_guard<std::mutex> hold(s.traceLock);
    FILE* f = s.debugFile;
    if (!f || !s.traceOn) return;
    char line[kBytesPerLine * 4 + 8 + sizeof s.hostName + 32];
    int n = std::snprintf(line, sizeof line, direction ? ">>>> SEND TO %s >>>> \n" : "<<<< RECV FROM %s <<<< \n",
                          s.hostName);
    put(f, line, n);
    for (int at = 0; at < count; at += kBytesPerLine) {
        int run = count - at < kBytesPerLine ? count - at : kBytesPerLine;
        n = 0;
        for (int i = 0; i < run; ++i) n += std::snprintf(line + n, sizeof line - n, "%2.2x ", bytes[at + i]);
        for (int i = run; i < kBytesPerLine; ++i) n += std::snprintf(line + n, sizeof line - n, "   ");
        line[n++] = ' ';
        line[n++] = ' ';
        for (int i = 0; i < run; ++i) {
            uint8_t c = bytes[at + i];
            line[n++] = c < 0x20 ? '.' : static_cast<char>(c);
        }
        line[n++] = '\n';
        put(f, line, n);
    }
}

void log_char(uint8_t ch) {
    TelnetSession& s = g_session;
    if (s.logOn && s.logFile) std::fputc(ch, s.logFile);
}

void trace_close_files() {
    TelnetSession& s = g_session;
    std::lock_guard<std::mutex> hold(s.traceLock);
    if (s.debugFile) {
        std::fclose(s.debugFile);
        s.debugFile = nullptr;
    }
    if (s.logFile) {
        std::fclose(s.logFile);
        s.logFile = nullptr;
    }
    s.traceOn = 0;
    s.logOn = 0;
}
