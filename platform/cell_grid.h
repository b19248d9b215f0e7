// Cell-array operations shared by the console back ends: a screen of
// rows x columns cells, two bytes each (character, attribute). Positions
// past the screen are refused or clipped as the console verbs say.
#pragma once

#include "platform/console.h"

#include <cstddef>
#include <cstdint>

namespace ntk {

struct GridRef {
    uint8_t* cells;  // rows * columns * 2 bytes
    int rows;
    int columns;
    // rows * columns code points beside the cells, or null: then nothing
    // below costs more than the cells themselves.
    CellPoints* points = nullptr;
    // The points are a ring of rows: row r is kept at (r + *pointsTop) %
    // rows, so that a scroll of the whole screen moves none of them. Null:
    // row r at r, and scrolls move the rows.
    int* pointsTop = nullptr;
};

// Row r's points (columns of them, one after another), null without any.
inline CellPoints* grid_points_row(const GridRef& g, int row) {
    if (g.points == nullptr) return nullptr;
    const int top = g.pointsTop ? *g.pointsTop : 0;
    return g.points + static_cast<size_t>((row + top) % g.rows) * g.columns;
}

// Blank screen: spaces with attribute 7.
void grid_clear(GridRef g);
int grid_write(GridRef g, const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col);
int grid_read(GridRef g, uint8_t* buffer, uint16_t* bytes, uint16_t row, uint16_t col);
int grid_read_chars(GridRef g, char* buffer, uint16_t* count, uint16_t row, uint16_t col);
int grid_fill(GridRef g, const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col);
// Moves the rectangle by lines (up or down); lines at least its height
// (0xFFFF) clear it.
int grid_scroll(GridRef g, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                const uint8_t cell[2], bool up);
// Teletype output at the cursor: CR, LF (to the start of the next line,
// like a text-mode stream) and BS move it, BEL counts in
// *bells; other bytes are written with the attribute already there. The
// screen scrolls up at the bottom.
void grid_write_tty(GridRef g, uint16_t& row, uint16_t& col, const char* text, uint16_t length, int* bells);
// The points of count cells from (row, col), clipped at the screen's end
// (g.points must be set). A wide character cut at either end of the write
// becomes a blank, as a write over either half blanks it; within the write
// the points must keep the halves together (grid_mend_row).
int grid_write_points(GridRef g, const CellPoints* points, uint16_t count, uint16_t row, uint16_t col);
// Blanks (byte ' ', no points) every wide character of a row's columns
// cells and points that lacks one of its halves.
void grid_mend_row(uint8_t* cells, CellPoints* points, int columns);
// Without a plane every cell reads as having no points.
int grid_read_points(GridRef g, CellPoints* buffer, uint16_t* count, uint16_t row, uint16_t col);
// True when p starts a character two cells wide (kWideHead).
inline bool grid_wide_head(const CellPoints& p) { return (p.base & kWideHead) != 0 && p.base != kWideTail; }

}  // namespace ntk
