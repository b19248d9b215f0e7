// A fresh VT220 (or ANSI, or VT100) emulator on a 25 x 80 in-memory console with a
// recording host table. Helpers feed bytes whole or split, and take a
// snapshot of everything the host's bytes can change.
#pragma once

#include "platform/console_memory.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/tests/screen_fixture.h"
#include "telnet/emulation/vt100.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/tests/recording_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct EmulatorSnapshot {
    std::vector<uint8_t> cells;
    uint16_t row = 0, col = 0;
    uint32_t modes = 0;
    uint16_t attribute = 0;
    bool pendingWrap = false;
    std::string sent, sentProtocol;
    int32_t top = 0, bottom = 0, lastColumn = 0;

    bool operator==(const EmulatorSnapshot&) const = default;
};

inline void vt220_fixture_install(int row = EMU_VT220, int rows = 25, int columns = 80) {
    screen_fixture_install(rows, columns);
    printer_reset();
    vt220_state_clear();
    vt100_state_clear();
    keymap_release();
    g_host.emulatorIndex = row;
    g_host.terminalModes = MODE_COLOR_DISPLAY;
    emulator_table[row].output(nullptr, 0);  // runs the initialisation
}

// The parser record of the row in use.
inline const VtFrame& frame() {
    return g_host.emulatorIndex == EMU_VT100 ? static_cast<const VtFrame&>(g_vt100) : g_vt220;
}

inline void feed(const std::string& bytes) {
    emulator_table[g_host.emulatorIndex].output(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                static_cast<int>(bytes.size()));
}

inline EmulatorSnapshot snapshot() {
    EmulatorSnapshot s;
    s.cells = g_memory_console.cells;
    s.row = g_memory_console.cursorRow;
    s.col = g_memory_console.cursorCol;
    s.modes = g_host.terminalModes;
    s.attribute = g_screen.attribute;
    s.pendingWrap = g_screen.pendingWrap;
    s.sent = g_sent;
    s.sentProtocol = g_sent_protocol;
    s.top = frame().scrollTop;
    s.bottom = frame().scrollBottom;
    s.lastColumn = frame().lastColumn;
    return s;
}

inline std::pair<int, int> cursor() { return {g_memory_console.cursorRow, g_memory_console.cursorCol}; }
inline std::string row_text(int r) { return memory_console_row_text(r); }
inline uint8_t cell_char(int r, int c) { return g_memory_console.cells[(r * g_memory_console.columns + c) * 2]; }
inline uint8_t cell_attr(int r, int c) { return memory_console_attr(r, c); }

// Fills every row with its own letter (row 0 'a', row 1 'b', ...), cursor home.
inline void fill_letters() {
    for (int r = 0; r < g_memory_console.rows; ++r) {
        uint8_t cell[2] = {static_cast<uint8_t>('a' + r % 26), 7};
        con_fill_cells(cell, static_cast<uint16_t>(g_memory_console.columns), static_cast<uint16_t>(r), 0);
    }
}

// Feeds prefix, then input whole; then again from a fresh emulator for
// every split point of input and one byte at a time. Every run must leave
// the same snapshot; returns it (with the emulator left in that state).
inline EmulatorSnapshot feed_all_splits(const std::string& prefix, const std::string& input, int row = EMU_VT220,
                                        void (*setup)() = nullptr) {
    auto start = [&] {
        vt220_fixture_install(row);
        if (setup) setup();
        feed(prefix);
    };
    start();
    feed(input);
    const EmulatorSnapshot whole = snapshot();
    for (size_t k = 1; k < input.size(); ++k) {
        start();
        feed(input.substr(0, k));
        feed(input.substr(k));
        EXPECT_TRUE(snapshot() == whole) << "split at byte " << k;
    }
    if (input.size() > 2) {
        start();
        for (char c : input) feed(std::string(1, c));
        EXPECT_TRUE(snapshot() == whole) << "one byte at a time";
    }
    start();
    feed(input);
    return whole;
}

class Vt220Test : public ::testing::Test {
protected:
    void SetUp() override { vt220_fixture_install(); }
    void TearDown() override {
        printer_reset();
        EXPECT_EQ(g_console_violations, "");
    }
};
