// The local printer: screen rows copied to it (print screen, auto-print)
// and host data passed straight through (printer controller, ESC [ 5 i).
#pragma once

#include "telnet/emulation/screen.h"

#include <cstdint>
#include <sys/types.h>

// An open printer: a device or file opened for appending, or a spooler
// process fed through a socket pair. Move-only; closes on destruction.
class PrinterPort {
public:
    PrinterPort() = default;
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;
    ~PrinterPort() { close(); }
    // Opens the session's printerName as mapped by printer_path; false
    // when the printer cannot be had.
    bool open();
    bool is_open() const { return fd_ >= 0; }
    // Writes count bytes, NULs included; errors are not reported.
    void write(const void* bytes, size_t count);
    void close();

private:
    int fd_ = -1;
    pid_t spooler_ = -1;  // the lp process reading fd_, or -1
};

struct PrinterState {
    bool autoPrint = false;           // rows are printed as they are left
    PrinterPort autoPrintPort;
    bool autoPrintSuspended = false;  // auto-print comes back when the controller ends
    bool controllerActive = false;    // the parser hands received bytes to printer_controller
    PrinterPort controllerPort;
    int controllerState = 1;          // 1, 2 (ESC), 3 (CSI), 1001 (CSI 4)
    uint8_t buffer[100] = {};         // controller bytes waiting to be written
    int buffered = 0;
    int terminatorCount = 0;          // buffered bytes at the end that may start ESC [ 4 i
    bool openFailed = false;          // this transfer's open failed: consume without writing
    bool wroteData = false;           // some of this transfer reached the printer
    CursorPos savedPosition{0, 0};    // cursor when the controller was switched on
    bool notReadyAnswered = false;    // "not ready" was asked on this connection (and answered Y)
};

extern PrinterState g_printer;

// What a printer name stands for on this machine: a path to open for
// appending, or the empty string for the spooler (lp). PRN spools; LPT1-4
// are the parallel/USB printer devices; a profile value ([TELNET] key
// PRN, LPT1 ...) overrides either; any other name is a file path.
void printer_path(const char* name, char* out, size_t size);

void print_line(const char* text);
void print_region(int first, int last);
void auto_print(int on);
int printer_controller(const uint8_t* bytes, int count);
// Drops every handle and returns the state to its start (tests, new connection).
void printer_reset();
// The same, but the user's answer to "not ready" stands (a new emulator on
// the same connection).
void printer_end_printouts();
