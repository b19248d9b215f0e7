// In-memory console back end: the cell array, cursor, mode and a queue of
// key events, all reachable by tests.
#pragma once

#include "platform/console.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct MemoryConsole {
    int rows = 25;
    int columns = 80;
    std::vector<uint8_t> cells;   // rows * columns * 2 bytes
    // Code points beside the cells when pointsShown (a UTF-8 terminal):
    // rows * columns, made at the first write of points. Off by default,
    // as on a terminal that shows the code page only.
    std::atomic<bool> pointsShown{false};
    std::vector<CellPoints> points;
    int pointsTop = 0;            // the ring's first row (ntk::GridRef)
    uint16_t cursorRow = 0;
    uint16_t cursorCol = 0;
    CursorShape shape{6, 7, 1, 0};
    ModeRecord mode{};
    KeyboardStatus kbd{};
    uint16_t codepage = 437;
    int window = 1;               // answer of is_window
    int beeps = 0;
    std::deque<KeyEvent> keys;    // pending key events
    std::deque<std::string> lines;  // pending answers for kbd_read_line
    std::string ttyOutput;        // every byte given to write_tty, in order
    int refreshes = 0;
    // Called (outside the lock) when a key or line is read and none is
    // left: a fuzz harness ends its input there instead of waiting for keys
    // that never come. When it returns, the read fails as on a closed
    // terminal. Unset, a read waits for keys.
    void (*endOfInput)() = nullptr;
    std::mutex lock;              // guards all of the above
};

extern MemoryConsole g_memory_console;
extern const ConsoleOps memory_console_ops;

// Reset g_memory_console to a blank rows x columns screen (spaces with
// attribute 7, cursor at 0,0, no keys) and make it the console in use.
void memory_console_install(int rows = 25, int columns = 80);

// Test helpers.
std::string memory_console_row_text(int row);              // characters only
// The row as the user's terminal would show it, in UTF-8: each cell's
// character (the code page's glyph where it has no points) and marks, a
// wide character's right half adding nothing.
std::string memory_console_row_utf8(int row);
CellPoints memory_console_points(int row, int col);
uint8_t memory_console_attr(int row, int col);
void memory_console_push_key(uint8_t character, uint8_t scan = 0, uint8_t status = KEY_STATUS_FINAL,
                             uint16_t shiftState = 0);
void memory_console_push_text(const std::string& text);   // one key per byte
