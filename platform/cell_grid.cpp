#include "platform/cell_grid.h"

#include <algorithm>
#include <cstring>

namespace ntk {

namespace {
size_t index_of(const GridRef& g, int row, int col) { return (static_cast<size_t>(row) * g.columns + col) * 2; }
size_t total(const GridRef& g) { return static_cast<size_t>(g.rows) * g.columns; }
bool outside(const GridRef& g, uint16_t row, uint16_t col) { return row >= g.rows || col >= g.columns; }
void set_cell(GridRef& g, int row, int col, const uint8_t cell[2]) {
    g.cells[index_of(g, row, col)] = cell[0];
    g.cells[index_of(g, row, col) + 1] = cell[1];
}
}  // namespace

void grid_clear(GridRef g) {
    for (size_t i = 0; i < total(g); ++i) {
        g.cells[i * 2] = ' ';
        g.cells[i * 2 + 1] = 7;
    }
}

int grid_write(GridRef g, const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col) {
    if (outside(g, row, col)) return CON_ERROR_INVALID;
    size_t start = index_of(g, row, col);
    size_t n = std::min<size_t>(bytes & ~1u, total(g) * 2 - start);
    std::memcpy(g.cells + start, cells, n);
    return 0;
}

int grid_read(GridRef g, uint8_t* buffer, uint16_t* bytes, uint16_t row, uint16_t col) {
    if (outside(g, row, col)) { *bytes = 0; return CON_ERROR_INVALID; }
    size_t start = index_of(g, row, col);
    size_t n = std::min<size_t>(*bytes & ~1u, total(g) * 2 - start);
    std::memcpy(buffer, g.cells + start, n);
    *bytes = static_cast<uint16_t>(n);
    return 0;
}

int grid_read_chars(GridRef g, char* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    if (outside(g, row, col)) { *count = 0; return CON_ERROR_INVALID; }
    size_t start = static_cast<size_t>(row) * g.columns + col;
    size_t n = std::min<size_t>(*count, total(g) - start);
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(g.cells[(start + i) * 2]);
    *count = static_cast<uint16_t>(n);
    return 0;
}

int grid_fill(GridRef g, const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    if (outside(g, row, col)) return CON_ERROR_INVALID;
    size_t start = static_cast<size_t>(row) * g.columns + col;
    size_t n = std::min<size_t>(count, total(g) - start);
    for (size_t i = 0; i < n; ++i) {
        g.cells[(start + i) * 2] = cell[0];
        g.cells[(start + i) * 2 + 1] = cell[1];
    }
    return 0;
}

int grid_scroll(GridRef g, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                const uint8_t cell[2], bool up) {
    bottom = std::min<uint16_t>(bottom, static_cast<uint16_t>(g.rows - 1));
    right = std::min<uint16_t>(right, static_cast<uint16_t>(g.columns - 1));
    if (top > bottom || left > right) return CON_ERROR_INVALID;
    int height = bottom - top + 1;
    int n = lines >= height ? height : lines;
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    if (up) {
        for (int r = top; r + n <= bottom; ++r)
            std::memmove(g.cells + index_of(g, r, left), g.cells + index_of(g, r + n, left), width);
        for (int r = bottom - n + 1; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) set_cell(g, r, c, cell);
    } else {
        for (int r = bottom; r - n >= top; --r)
            std::memmove(g.cells + index_of(g, r, left), g.cells + index_of(g, r - n, left), width);
        for (int r = top; r < top + n; ++r)
            for (int c = left; c <= right; ++c) set_cell(g, r, c, cell);
    }
    return 0;
}

void grid_write_tty(GridRef g, uint16_t& row, uint16_t& col, const char* text, uint16_t length, int* bells) {
    static constexpr uint8_t kBlank[2] = {' ', 7};
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t ch = static_cast<uint8_t>(text[i]);
        switch (ch) {
        case '\r': col = 0; break;
        case '\n': col = 0; ++row; break;  // a new line, as a text stream writes it
        case '\b': if (col > 0) --col; break;
        case 7: if (bells) ++*bells; break;
        case '\t': {
            // Blanks up to the next stop of eight, as a teletype spaces;
            // a tab never wraps, it stops at the last column.
            const int stop = std::min((col / 8 + 1) * 8, g.columns - 1);
            for (; col < stop; ++col)
                if (row < g.rows) g.cells[index_of(g, row, col)] = ' ';
            break;
        }
        default:
            if (row < g.rows && col < g.columns) g.cells[index_of(g, row, col)] = ch;
            if (++col >= g.columns) { col = 0; ++row; }
        }
        if (row >= g.rows) {
            grid_scroll(g, 0, 0, static_cast<uint16_t>(g.rows - 1), static_cast<uint16_t>(g.columns - 1), 1, kBlank, true);
            row = static_cast<uint16_t>(g.rows - 1);
        }
    }
}

}  // namespace ntk
