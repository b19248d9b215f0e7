// What the emulators need from the telnet session, as one const table the
// session installs once before the first byte arrives. The emulation library
// reaches the session through nothing else, so a test or a tool can stand in
// for the session with a table of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Bit of the mode word: colour display.
enum : uint32_t { MODE_COLOR_DISPLAY = 0x100000 };

// Emulator table rows.
enum : int { EMU_VT220 = 0, EMU_VT100 = 1, EMU_ANSI = 2, EMU_PXT = 3, EMU_NVT = 4 };

// What is being sent: user data is echoed locally while local echo is on;
// protocol bytes and terminal replies never are.
enum : int { HOST_SEND_USER = 0, HOST_SEND_PROTOCOL = 1, HOST_SEND_REPLY = 2 };

struct EmulatorHost {
    // Sends all count bytes to the remote host; returns the bytes sent or -1.
    int (*send)(const uint8_t* bytes, int count, int kind);
    // Ends the program through the session's exit path; does not return.
    void (*exit)(int status);
    // One line for the debug trace while tracing is on.
    void (*trace)(const char* text);
    // One shown character for the log file while logging is on.
    void (*log)(uint8_t ch);

    // The session's fields the emulators share.
    uint32_t& terminalModes;               // the mode word: MODE_* bits
    const int32_t& screenRows;             // screen size in use
    const int32_t& screenColumns;
    const int32_t& emulatorIndex;          // row of the emulator table in use
    std::atomic<int32_t>& emulatorRestart; // re-initialise at the next output call
    std::atomic<int32_t>& commandMode;     // 1 while command mode or a box owns the screen
    int16_t& autoWrap;                     // wrap switch (DECAWM writes it)
    int32_t& sendCrLf;                     // the keymap file's ENTER line writes it
    const int32_t& mapCr;
    const int32_t& noTranslation;          // codes 128-255 not translated
    const int32_t& logOn;
    int32_t& noColor;                      // -nc
    int32_t& mergeBackground;              // -fb
    int32_t& eraseWithCurrent;             // -cc
    const int32_t& underlineColor;         // -u
    int32_t& keyboardType;                 // -k; the keymap file may change it
    const char* configFileName;            // keymap file (-f); empty = none
    char* printerName;                     // local printer device (-o), kPrinterNameSize bytes
    int32_t& backspaceSendsDelete;         // the Backspace key sends DEL (else BS)
    const int32_t& utf8Host;               // host text is UTF-8, decoded before the parser
    const uint8_t& codePageLoaded;         // the console shows code page 850 (else 437)
    const std::atomic<int32_t>& binaryOut; // we send in TRANSMIT-BINARY (RFC 856)
};

// Size of the session's printer name field.
constexpr size_t kPrinterNameSize = 82;

extern const EmulatorHost* g_emulator_host;

// Puts host in use; the session calls it once at start.
void emulator_host_install(const EmulatorHost* host);

inline const EmulatorHost& emu_host() { return *g_emulator_host; }

// Code page of the console cells.
inline uint16_t emu_console_codepage() { return emu_host().codePageLoaded ? 850 : 437; }

[[noreturn]] void emu_exit(int status);
