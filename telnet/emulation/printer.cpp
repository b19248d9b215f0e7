// Print screen, auto-print and the printer controller (VT220 Programmer
// Reference, "Printing"): screen rows and host data copied to the local
// printer.
#include "telnet/emulation/printer.h"

#include "telnet/emulation/message_box.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/host.h"

#include <cstring>
#include <memory>
#include <new>

PrinterState g_printer;

namespace {

PrinterState& P = g_printer;

constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kFormFeed = '\f';

int columns() { return screen_columns(); }  // the rows screen_row_text gives
int rows() { return emu_host().screenRows > 0 && emu_host().screenRows <= kMaxRows ? emu_host().screenRows : 25; }
bool form_feed() { return emu_host().terminalModes & MODE_PRINT_FORM_FEED; }

// Y goes on without printing; N ends the program. The question is asked
// once per connection: after Y, later requests from the host (a stray CSI i
// is two bytes) go on without printing and without stopping the session.
void not_ready() {
    if (P.notReadyAnswered) return;
    P.notReadyAnswered = true;
    message_box("Error: local printer is not ready.", 0, 1);
}

bool open_or_ask(PrinterPort& port) {
    if (port.open()) return true;
    not_ready();
    return false;
}

void print_row(int row) {
    char text[kMaxColumns];
    screen_row_text(row, text);
    print_line(text);
}

void write_controller(int n) {
    if (n <= 0 || !P.controllerPort.is_open()) return;
    P.controllerPort.write(P.buffer, static_cast<size_t>(n));
    P.wroteData = true;
}

void end_transfer() {
    if (P.controllerPort.is_open()) {
        // The line feed ends any printout, also one whose last byte went
        // out with an earlier full buffer.
        write_controller(P.buffered - P.terminatorCount);
        if (P.wroteData) P.controllerPort.write(&kLineFeed, 1);
        if (form_feed()) P.controllerPort.write(&kFormFeed, 1);
        P.controllerPort.close();
    }
    P.buffered = P.terminatorCount = 0;
    P.controllerState = 1;
    P.openFailed = false;
    P.wroteData = false;
    if (P.autoPrintSuspended) {
        P.autoPrintSuspended = false;
        auto_print(1);
    }
    P.controllerActive = false;
    CursorPos pos = P.savedPosition;
    // Nothing was shown meanwhile: a wrap pending when the controller
    // began still is.
    const bool wrap = g_screen.pendingWrap;
    screen_set_cursor(&pos);
    g_screen.pendingWrap = wrap;
}

}  // namespace

void print_line(const char* text) {
    const auto n = static_cast<size_t>(columns());
    if (P.autoPrint) {
        P.autoPrintPort.write(text, n);
        P.autoPrintPort.write(&kLineFeed, 1);
        return;
    }
    PrinterPort port;
    if (!open_or_ask(port)) return;
    port.write(text, n);
    port.write(&kLineFeed, 1);
}

void print_region(int first, int last) {
    if (first < 0) first = 0;
    if (last > rows() - 1) last = rows() - 1;
    if (last < first) return;
    const int W = columns();
    const auto size = static_cast<size_t>(last - first + 1) * static_cast<size_t>(W);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
    if (!text) return;
    PrinterPort port;
    if (!open_or_ask(port)) return;
    for (int r = first; r <= last; ++r) screen_row_text(r, text.get() + static_cast<size_t>(r - first) * W);
    const bool setMode = emu_host().commandMode == 0;
    if (setMode) emu_host().commandMode = 1;
    for (int r = first; r <= last; ++r) {
        port.write(text.get() + static_cast<size_t>(r - first) * W, static_cast<size_t>(W));
        port.write(&kLineFeed, 1);
    }
    if (form_feed()) port.write(&kFormFeed, 1);
    port.close();
    if (setMode) emu_host().commandMode = 0;
}

void auto_print(int on) {
    if (on) {
        if (P.autoPrint) return;
        if (!open_or_ask(P.autoPrintPort)) return;
        P.autoPrint = true;
        screen_autoprint_row = print_row;
        return;
    }
    if (!P.autoPrint) return;
    P.autoPrintPort.write(&kLineFeed, 1);
    if (form_feed()) P.autoPrintPort.write(&kFormFeed, 1);
    P.autoPrintPort.close();
    P.autoPrint = false;
    screen_autoprint_row = nullptr;
}

int printer_controller(const uint8_t* bytes, int count) {
    if (!P.controllerPort.is_open() && !P.openFailed) {
        if (!P.controllerPort.open()) {
            P.openFailed = true;  // consume the transfer without printing
            not_ready();
        }
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // A new ESC or CSI always restarts the terminator, so ESC ESC [ 4 i
        // still ends the transfer.
        if (b == 0x1B) {
            P.controllerState = 2;
            P.terminatorCount = 1;
        } else if (b == 0x9B) {
            P.controllerState = 3;
            P.terminatorCount = 1;
        } else {
            switch (P.controllerState) {
            case 1:
                if (b == 0x00 || b == 0x11 || b == 0x13) continue;  // NUL, XON, XOFF
                break;
            case 2:
                if (b == '[') {
                    P.controllerState = 3;
                    P.terminatorCount = 2;
                } else {
                    P.terminatorCount = 0;
                    P.controllerState = 1;
                }
                break;
            case 3:
                if (b == '4') {
                    P.controllerState = 1001;
                    ++P.terminatorCount;
                } else {
                    P.terminatorCount = 0;
                    P.controllerState = 1;
                }
                break;
            default:  // 1001: ESC [ 4 seen
                if (b == 'i') {
                    end_transfer();
                    return i + 1;
                }
                P.terminatorCount = 0;
                P.controllerState = 1;
                break;
            }
        }
        P.buffer[P.buffered++] = b;
        if (P.buffered == static_cast<int>(sizeof P.buffer)) {
            // Keep a possible start of ESC [ 4 i for the next piece.
            write_controller(P.buffered - P.terminatorCount);
            std::memmove(P.buffer, P.buffer + P.buffered - P.terminatorCount, static_cast<size_t>(P.terminatorCount));
            P.buffered = P.terminatorCount;
        }
    }
    return count;
}

void printer_reset() {
    printer_end_printouts();
    P.notReadyAnswered = false;
}

void printer_end_printouts() {
    P.autoPrintPort.close();
    P.controllerPort.close();
    P.autoPrint = P.autoPrintSuspended = P.controllerActive = P.openFailed = P.wroteData = false;
    P.controllerState = 1;
    P.buffered = P.terminatorCount = 0;
    screen_autoprint_row = nullptr;
}
