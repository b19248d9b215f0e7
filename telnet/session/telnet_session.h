// TelnetSession: the one process-wide record of telnet. Every telnet module
// reads and writes its fields by name; code below the entry points takes it
// by reference where it can, so a test can start from a fresh record.
#pragma once

#include "platform/console.h"
#include "telnet/emulation/host.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

// Bits of TelnetSession::toggleFlags.
enum : uint32_t {
    TOGGLE_AUTOFLUSH = 0x0001,
    TOGGLE_ECHO = 0x0004,
    TOGGLE_CRLF = 0x0010,
    TOGGLE_CRMOD = 0x0020,
    TOGGLE_LOCALCHARS = 0x0040,
    TOGGLE_BS = 0x0080,
    TOGGLE_DEBUG = 0x0100,
    TOGGLE_WRAP = 0x0200,
    TOGGLE_LOG = 0x0400,
    TOGGLE_UTF8 = 0x0800,
    TOGGLE_CONNECTED = 0x2000,
    TOGGLE_TTYPE_DONE = 0x4000,
};

struct TelnetSession {
    // Connection.
    int16_t socket = 0;                 // descriptor of the connection's socket
    char hostName[256] = "";            // host of the current connection; empty when not connected
    char serviceName[82] = "telnet";    // service looked up (tcp) when port is -1
    int32_t port = -1;                  // remote port from -p; -1 = look up serviceName
    std::thread receiveThread;          // receive thread of the current connection
    int32_t exitOnError = 0;            // -s: connection errors are fatal

    // Switches and modes.
    // TOGGLE_* bits; the receive thread clears connected when the host
    // closes while the main thread reads it.
    std::atomic<uint32_t> toggleFlags{0};
    // 1 while command mode or a message box owns the screen; written by the
    // main thread, polled by the receive thread.
    std::atomic<int32_t> commandMode{0};
    int32_t localEcho = 1;              // typed data echoed locally
    int32_t localChars = 1;             // special characters recognised in terminal mode
    int32_t autoFlush = 1;
    int32_t sendCrLf = 1;               // crlf switch
    int32_t mapCr = 0;                  // crmod switch
    int32_t backspaceAsDelete = 0;      // bs switch: BS and DEL exchanged
    // The Backspace key sends DEL, as Linux hosts expect (profile
    // [TELNET] BACKSPACE=BS gives back BS).
    int32_t backspaceSendsDelete = 1;
    int16_t autoWrap = 1;               // wrap switch
    // The escape character and the special characters, in this order.
    uint8_t escapeChar = 0x1D;
    uint8_t eraseChar = 0xFF;           // 0xFF = off
    uint8_t quitChar = 0xFF;
    uint8_t killChar = 0xFF;
    uint8_t flushChar = 0xFF;
    uint8_t interruptChar = 0xFF;

    // Emulation and screen.
    int32_t emulatorIndex = 0;          // row of the emulator table
    int16_t emulatorChosen = 0;         // -t chose the emulator
    char terminalTypeName[82] = "";     // chosen or last offered terminal type
    int32_t typeFirstRequest = 1;       // until the first terminal-type request of a connection
    int32_t typeCycleStart = 0;         // emulator index at the first terminal-type request
    std::atomic<int32_t> emulatorRestart{1};  // emulator re-initialises at its next output call
    uint32_t terminalModes = 0;         // the emulators' mode word; MODE_COLOR_DISPLAY
    int32_t screenRows = 0;             // screen size in use
    int32_t screenColumns = 0;
    int32_t fixedRows = 0;              // -h: the rows stay this; 0 follows the window
    int32_t fixedColumns = 0;           // -w: the same for the columns
    int32_t fullScreen = 0;             // 0 in a console window
    ModeRecord savedMode{};             // display mode found at start
    int16_t modeChanged = 0;            // the program changed the display mode
    int32_t underlineColor = 2;         // colour for underlined text (-u)
    int32_t keyboardType = 1;           // 1..15 (-k)
    char configFileName[82] = "";       // keymap configuration file (-f)
    char printerName[82] = "PRN";       // local printer device (-o)
    char codePageName[82] = "";         // code page module name (-c or profile)
    uint8_t codePageLoaded = 0;         // a code page module was asked for
    int32_t noTranslation = 0;          // codes 128-255 not translated
    int32_t noColor = 0;                // -nc
    int32_t mergeBackground = 0;        // -fb
    int32_t eraseWithCurrent = 0;       // -cc
    // Host text is UTF-8 (on when the user's locale is; -utf8, [TELNET]
    // UTF8=, toggle utf8): decoded to code page cells before the parser.
    int32_t utf8Host = 0;
    uint8_t savedAttribute = 7;         // attribute saved when command mode is entered

    // Trace, debug and log files.
    char debugFileName[81] = "";
    FILE* debugFile = nullptr;
    int32_t debugFileOpen = 0;          // close at the end
    int32_t traceOn = 0;                // tracing active
    char logFileName[81] = "";
    FILE* logFile = nullptr;
    int32_t logFileOpen = 0;
    int32_t logOn = 0;                  // logging active
    std::mutex traceLock;               // serialises trace dumps of both threads

    // Negotiation.
    uint32_t optionsRequested = 0;      // offered by us, no answer yet
    uint32_t optionsEnabled = 0;
    uint32_t optionsRefused = 0;
    // We send in TRANSMIT-BINARY (RFC 856); set by the receive thread,
    // read by the keyboard handlers.
    std::atomic<int32_t> binaryOut{0};
    uint16_t parserState = 0;           // protocol engine state, kept across blocks
    uint8_t parserCommand = 0;          // WILL/WONT/DO/DONT remembered with state 2
    uint16_t subnegLength = 0;
    uint8_t subnegBuffer[2048] = {};    // option byte and data, without IAC SB / IAC SE

    // Environment.
    int32_t environOffered = 0;
    char environArgument[256] = "";

    // Command interpreter.
    char words[5][132] = {};
    uint8_t wordCount = 0;
    int32_t currentCommand = 0;         // row of the command being run
    char prompt[128] = "> ";

    // Shared buffer for error texts formatted before they are shown; the
    // receive thread formats into its own buffer.
    char messageText[512] = "";
};

extern TelnetSession g_session;
