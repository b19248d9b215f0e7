// The framed message box: drawn over rows 9-16, columns 10-69 in CP437
// box-drawing characters, it saves and restores what it covers.
#include "telnet/emulation/message_box.h"

#include "platform/console.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kTop = 9;
constexpr int kLeft = 10;
constexpr int kRows = 8;
constexpr int kWidth = 60;
constexpr int kTextCol = 13;
constexpr int kTextRow = 11;
constexpr int kPromptRow = 12;
// Text columns 13-68: up to the right border.
constexpr int kTextWidth = kLeft + kWidth - 1 - kTextCol;
// Interior rows 10-15; the text starts at 11, the prompt follows it.
constexpr int kMaxTextLines = kTop + kRows - 2 - kTextRow;

constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
constexpr char kTitle[] = " Telnet Message ";

using Row = uint8_t[kWidth * 2];

void build_frame(Row* frame) {
    const auto attr = static_cast<uint8_t>(attribute_default());
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            uint8_t ch = ' ';
            if (r == 0) {
                ch = c == 0 ? kTopLeft : c == kWidth - 1 ? kTopRight : kHorizontal;
                if (c >= 21 && c < 21 + 16) ch = static_cast<uint8_t>(kTitle[c - 21]);
            } else if (r == kRows - 1) {
                ch = c == 0 ? kBottomLeft : c == kWidth - 1 ? kBottomRight : kHorizontal;
            } else if (c == 0 || c == kWidth - 1) {
                ch = kVertical;
            }
            frame[r][c * 2] = ch;
            frame[r][c * 2 + 1] = attr;
        }
    }
}

// Splits text into lines of at most kTextWidth characters, breaking at a
// space where one is near; control characters are shown as spaces so the
// text cannot move the cursor out of the frame. Returns the line count.
int wrap_text(const char* text, char (*lines)[kTextWidth + 1]) {
    int count = 0;
    const char* p = text;
    while (*p && count < kMaxTextLines) {
        int len = 0;
        int lastSpace = -1;
        while (p[len] && p[len] != '\n' && len < kTextWidth) {
            if (p[len] == ' ') lastSpace = len;
            ++len;
        }
        int take = len;
        int skip = 0;
        if (p[len] == '\n') {
            skip = 1;
        } else if (p[len] && lastSpace > 0) {
            take = lastSpace;
            skip = 1;
        }
        for (int i = 0; i < take; ++i) {
            auto ch = static_cast<unsigned char>(p[i]);
            lines[count][i] = ch < 0x20 || ch == 0x7F ? ' ' : static_cast<char>(ch);
        }
        lines[count][take] = '\0';
        ++count;
        p += take + skip;
    }
    return count;
}

void write_at(int row, int col, const char* text) {
    con_set_cursor(static_cast<uint16_t>(row), static_cast<uint16_t>(col));
    con_write_tty(text, static_cast<uint16_t>(std::strlen(text)));
}

// Waits for an accepted key. Returns false when the answer ends the program.
bool wait_key(int promptMode) {
    for (;;) {
        KeyEvent key{};
        {
            std::lock_guard g(g_screen.keyboardLock);
            kbd_read_key(&key, 1);
        }
        if (key.status == 0) {
            // Poll gently: the key loop of the other thread competes for keys.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (promptMode != 1) return true;
        if (key.character == 'y' || key.character == 'Y') return true;
        if (key.character == 'n' || key.character == 'N') return false;
    }
}

// A console too small for the frame gets the text and prompt as plain
// lines at the cursor: a clipped or wrapped frame would be unreadable.
void plain_box(const char* text, int promptMode) {
    const char* prompt = promptMode == 0 ? "Hit any key to exit " : promptMode == 1 ? "Do you want to continue? (y/n) " : "";
    char line[600];
    int n = std::snprintf(line, sizeof line, "\r\n%s\r\n%s", text ? text : "", prompt);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
    for (int i = 0; i < n; ++i) {
        auto ch = static_cast<unsigned char>(line[i]);
        if ((ch < 0x20 && ch != '\r' && ch != '\n') || ch == 0x7F) line[i] = ' ';
    }
    con_write_tty(line, static_cast<uint16_t>(n));
}

char g_ending_text[512] = "";

// The text stays for the session, which repeats it on the normal screen.
[[noreturn]] void end_with(const char* text) {
    std::snprintf(g_ending_text, sizeof g_ending_text, "%s", text ? text : "");
    emu_exit(-1);
}

}  // namespace

const char* message_box_ending_text() { return g_ending_text; }

void message_box(const char* text, int endProgram, int promptMode) {
    std::lock_guard screen(g_screen.screenLock);
    ModeRecord mode{};
    if (con_get_mode(&mode) == 0 && (mode.columns < kLeft + kWidth || mode.rows < kTop + kRows)) {
        const bool setMode = emu_host().commandMode == 0;
        if (setMode) emu_host().commandMode = 1;
        plain_box(text, promptMode);
        con_beep(1380, 100);
        con_refresh();
        const bool carryOn = wait_key(promptMode);
        con_write_tty("\r\n", 2);
        if (setMode) emu_host().commandMode = 0;
        con_refresh();
        if (endProgram == 1 || !carryOn) end_with(text);
        return;
    }
    Row frame[kRows];
    build_frame(frame);

    Row saved[kRows];
    // The characters under the box beyond the code page (UTF-8 host mode).
    CellPoints savedPoints[kRows][kWidth];
    const bool points = con_points_shown();
    for (int r = 0; r < kRows; ++r) {
        uint16_t bytes = kWidth * 2;
        std::memset(saved[r], 0, sizeof saved[r]);
        con_read_cells(saved[r], &bytes, kTop + r, kLeft);
        uint16_t count = kWidth;
        if (points) con_read_points(savedPoints[r], &count, kTop + r, kLeft);
    }
    uint16_t cursorRow = 0, cursorCol = 0;
    con_get_cursor(&cursorRow, &cursorCol);

    const bool setMode = emu_host().commandMode == 0;
    if (setMode) emu_host().commandMode = 1;

    for (int r = 0; r < kRows; ++r) con_write_cells(frame[r], kWidth * 2, kTop + r, kLeft);

    char lines[kMaxTextLines][kTextWidth + 1];
    const int count = wrap_text(text ? text : "", lines);
    for (int i = 0; i < count; ++i) write_at(kTextRow + i, kTextCol, lines[i]);
    const int promptRow = count > 1 ? kTextRow + count : kPromptRow;
    if (promptMode == 0)
        write_at(promptRow, kTextCol, "Hit any key to exit ");
    else if (promptMode == 1)
        write_at(promptRow, kTextCol, "Do you want to continue? (y/n) ");

    con_beep(1380, 100);
    con_refresh();

    const bool carryOn = wait_key(promptMode);

    for (int r = 0; r < kRows; ++r) {
        con_write_cells(saved[r], kWidth * 2, kTop + r, kLeft);
        if (points) con_write_points(savedPoints[r], kWidth, kTop + r, kLeft);
    }
    con_set_cursor(cursorRow, cursorCol);
    if (setMode) emu_host().commandMode = 0;
    con_refresh();

    if (endProgram == 1 || !carryOn) end_with(text);
}
