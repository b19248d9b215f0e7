// A host table standing in for the telnet session in emulator tests, fuzz
// targets, benchmarks and tools: what the emulator sends is recorded (user
// data in g_sent, replies and protocol bytes in g_sent_protocol), the
// settings are plain fields named as the session's, and the exit path ends
// the process as the session's does.
#pragma once

#include "telnet/emulation/host.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

struct RecordingHost {
    uint32_t terminalModes = 0;
    int32_t screenRows = 25, screenColumns = 80;
    int32_t emulatorIndex = 0;
    std::atomic<int32_t> emulatorRestart{1};
    std::atomic<int32_t> commandMode{0};
    int16_t autoWrap = 1;
    int32_t sendCrLf = 1, mapCr = 0, noTranslation = 0;
    int32_t noColor = 0, mergeBackground = 0, eraseWithCurrent = 0;
    int32_t underlineColor = 2, keyboardType = 1;
    char configFileName[82] = "";
    char printerName[82] = "PRN";
    int32_t backspaceSendsDelete = 1;
    int32_t utf8Host = 0;
    uint8_t codePageLoaded = 0;
    std::atomic<int32_t> binaryOut{0};
    // Trace and log go to these files while switched on, as the session's do.
    int32_t traceOn = 0;
    FILE* debugFile = nullptr;
    int32_t logOn = 0;
    FILE* logFile = nullptr;
};

inline RecordingHost g_host;
inline std::string g_sent;           // user data sent
inline std::string g_sent_protocol;  // replies and protocol bytes sent

namespace recording_host {

inline int send(const uint8_t* bytes, int count, int kind) {
    (kind != HOST_SEND_USER ? g_sent_protocol : g_sent).append(reinterpret_cast<const char*>(bytes), count);
    return count;
}
inline void end(int status) {
    std::fflush(nullptr);
    std::_Exit(status & 0xFF);
}
inline void trace(const char* text) {
    if (g_host.traceOn && g_host.debugFile) std::fputs(text, g_host.debugFile);
}
inline void log(uint8_t ch) {
    if (g_host.logOn && g_host.logFile) std::fputc(ch, g_host.logFile);
}

inline const EmulatorHost kTable{
    send, end, trace, log,
    g_host.terminalModes, g_host.screenRows, g_host.screenColumns, g_host.emulatorIndex,
    g_host.emulatorRestart, g_host.commandMode, g_host.autoWrap,
    g_host.sendCrLf, g_host.mapCr, g_host.noTranslation, g_host.logOn,
    g_host.noColor, g_host.mergeBackground, g_host.eraseWithCurrent,
    g_host.underlineColor, g_host.keyboardType, g_host.configFileName, g_host.printerName,
    g_host.backspaceSendsDelete,
    g_host.utf8Host, g_host.codePageLoaded, g_host.binaryOut,
};

}  // namespace recording_host

// Puts the recording table in use with the session's start values and
// nothing recorded.
inline void recording_host_install() {
    RecordingHost& h = g_host;
    h.terminalModes = 0;
    h.screenRows = 25;
    h.screenColumns = 80;
    h.emulatorIndex = 0;
    h.emulatorRestart = 1;
    h.commandMode = 0;
    h.autoWrap = 1;
    h.sendCrLf = 1;
    h.mapCr = h.noTranslation = 0;
    h.utf8Host = 0;
    h.codePageLoaded = 0;
    h.binaryOut = 0;
    h.noColor = h.mergeBackground = h.eraseWithCurrent = 0;
    h.underlineColor = 2;
    h.keyboardType = 1;
    h.configFileName[0] = 0;
    std::snprintf(h.printerName, sizeof h.printerName, "PRN");
    h.backspaceSendsDelete = 1;
    h.traceOn = h.logOn = 0;
    h.debugFile = h.logFile = nullptr;
    g_sent.clear();
    g_sent_protocol.clear();
    emulator_host_install(&recording_host::kTable);
}
