#include "platform/cell_grid.h"

#include <algorithm>
#include <cstring>

namespace ntk {

namespace {
size_t index_of(const GridRef& g, int row, int col) { return (static_cast<size_t>(row) * g.columns + col) * 2; }
size_t total(const GridRef& g) { return static_cast<size_t>(g.rows) * g.columns; }
bool outside(const GridRef& g, uint16_t row, uint16_t col) { return row >= g.rows || col >= g.columns; }

// n cells from p, each cell: four cells to a store.
void fill_run(uint8_t* p, size_t n, const uint8_t cell[2]) {
    uint8_t four[8];
    for (int k = 0; k < 8; k += 2) {
        four[k] = cell[0];
        four[k + 1] = cell[1];
    }
    size_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i * 2, four, 8);
    for (; i < n; ++i) std::memcpy(p + i * 2, four, 2);
}

void mend_boundary(GridRef& g, size_t i);

// Points of n cells from linear cell i, a row at a time (f(row points,
// count) over each row's part).
template <typename F>
void each_row_part(const GridRef& g, size_t i, size_t n, F f) {
    const size_t cols = static_cast<size_t>(g.columns);
    while (n > 0) {
        const size_t col = i % cols, k = std::min(n, cols - col);
        f(grid_points_row(g, static_cast<int>(i / cols)) + col, k);
        i += k;
        n -= k;
    }
}

// The points move with their cells; the vacated rows have none, and a
// rectangle narrower than the screen blanks the wide characters it cuts.
// A scroll of the whole screen turns the ring instead of moving points.
void scroll_points(GridRef& g, int top, int left, int bottom, int right, int n, bool up) {
    const size_t cols = static_cast<size_t>(g.columns), w = static_cast<size_t>(right - left + 1);
    auto at = [&](int r) { return grid_points_row(g, r) + left; };
    const bool whole = top == 0 && bottom == g.rows - 1 && w == cols;
    if (whole && g.pointsTop && n < g.rows) {
        *g.pointsTop = (*g.pointsTop + (up ? n : g.rows - n)) % g.rows;
        for (int k = 0; k < n; ++k) std::fill_n(at(up ? bottom - k : top + k), w, CellPoints{});
        return;
    }
    if (up) {
        for (int r = top; r + n <= bottom; ++r) std::copy_n(at(r + n), w, at(r));
        for (int r = bottom - n + 1; r <= bottom; ++r) std::fill_n(at(r), w, CellPoints{});
    } else {
        for (int r = bottom; r - n >= top; --r) std::copy_n(at(r - n), w, at(r));
        for (int r = top; r < top + n; ++r) std::fill_n(at(r), w, CellPoints{});
    }
    if (w == cols) return;
    for (int r = top; r <= bottom; ++r) {
        mend_boundary(g, r * cols + left);
        mend_boundary(g, r * cols + right + 1);
    }
}

bool is_tail(const CellPoints& p) { return p.base == kWideTail; }

// Cell col of a row (its cells and points) becomes a blank of its own
// attribute, without points.
void blank_cell(uint8_t* cells, CellPoints* points, int col) {
    cells[col * 2] = ' ';
    points[col] = CellPoints{};
}

// The boundaries before columns from..to (to may be the row's width) of
// one row: a wide character's halves either both stand there or neither
// does. A row's first cell cannot be a right half, nor its last a left one.
void mend_row(GridRef& g, int row, int from, int to) {
    CellPoints* p = grid_points_row(g, row);
    uint8_t* cells = g.cells + index_of(g, row, 0);
    bool head = from > 0 && grid_wide_head(p[from - 1]);
    for (int c = from; c <= to; ++c) {
        const bool tail = c < g.columns && is_tail(p[c]);
        if (head != tail) blank_cell(cells, p, head ? c - 1 : c);
        head = c < g.columns && grid_wide_head(p[c]);
    }
}

// The boundary before linear cell i (i may be the screen's size).
void mend_boundary(GridRef& g, size_t i) {
    const int row = static_cast<int>(i / g.columns), col = static_cast<int>(i % g.columns);
    if (col == 0 && row > 0) mend_row(g, row - 1, g.columns, g.columns);
    if (row < g.rows) mend_row(g, row, col, col);
}

// Cells [from, to) were written as bytes alone: their points go, and a
// wide character cut at either end is blanked.
void drop_points(GridRef& g, size_t from, size_t to) {
    if (g.points == nullptr || from >= to) return;
    each_row_part(g, from, to - from, [](CellPoints* p, size_t k) { std::fill_n(p, k, CellPoints{}); });
    mend_boundary(g, from);
    mend_boundary(g, to);
}

}  // namespace

void grid_mend_row(uint8_t* cells, CellPoints* points, int columns) {
    bool head = false;
    for (int c = 0; c <= columns; ++c) {
        const bool tail = c < columns && is_tail(points[c]);
        if (head != tail) blank_cell(cells, points, head ? c - 1 : c);
        head = c < columns && grid_wide_head(points[c]);
    }
}

void grid_clear(GridRef g) {
    for (size_t i = 0; i < total(g); ++i) {
        g.cells[i * 2] = ' ';
        g.cells[i * 2 + 1] = 7;
    }
    if (g.points) std::fill(g.points, g.points + total(g), CellPoints{});
}

int grid_write_points(GridRef g, const CellPoints* points, uint16_t count, uint16_t row, uint16_t col) {
    if (outside(g, row, col) || g.points == nullptr) return CON_ERROR_INVALID;
    const size_t start = static_cast<size_t>(row) * g.columns + col;
    const size_t n = std::min<size_t>(count, total(g) - start);
    each_row_part(g, start, n, [&points](CellPoints* p, size_t k) {
        std::copy_n(points, k, p);
        points += k;
    });
    mend_boundary(g, start);
    mend_boundary(g, start + n);
    return 0;
}

int grid_read_points(GridRef g, CellPoints* buffer, uint16_t* count, uint16_t row, uint16_t col) {
    if (outside(g, row, col)) { *count = 0; return CON_ERROR_INVALID; }
    const size_t start = static_cast<size_t>(row) * g.columns + col;
    const size_t n = std::min<size_t>(*count, total(g) - start);
    if (g.points)
        each_row_part(g, start, n, [&buffer](CellPoints* p, size_t k) {
            std::copy_n(p, k, buffer);
            buffer += k;
        });
    else
        std::fill_n(buffer, n, CellPoints{});
    *count = static_cast<uint16_t>(n);
    return 0;
}

int grid_write(GridRef g, const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col) {
    if (outside(g, row, col)) return CON_ERROR_INVALID;
    size_t start = index_of(g, row, col);
    size_t n = std::min<size_t>(bytes & ~1u, total(g) * 2 - start);
    std::memcpy(g.cells + start, cells, n);
    drop_points(g, start / 2, (start + n) / 2);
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
    // Counts cells here, not bytes as grid_read does.
    size_t n = std::min<size_t>(*count, total(g) - start);
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(g.cells[(start + i) * 2]);
    *count = static_cast<uint16_t>(n);
    return 0;
}

int grid_fill(GridRef g, const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    if (outside(g, row, col)) return CON_ERROR_INVALID;
    size_t start = static_cast<size_t>(row) * g.columns + col;
    size_t n = std::min<size_t>(count, total(g) - start);
    fill_run(g.cells + start * 2, n, cell);
    drop_points(g, start, start + n);
    return 0;
}

int grid_scroll(GridRef g, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                const uint8_t cell[2], bool up) {
    bottom = std::min<uint16_t>(bottom, static_cast<uint16_t>(g.rows - 1));
    right = std::min<uint16_t>(right, static_cast<uint16_t>(g.columns - 1));
    if (top > bottom || left > right) return CON_ERROR_INVALID;
    int height = bottom - top + 1;
    int n = lines >= height ? height : lines;
    const size_t cells = static_cast<size_t>(right - left + 1), width = cells * 2;
    // The vacated rows: top's side when scrolling down.
    const int vacated = up ? bottom - n + 1 : top;
    if (left == 0 && cells == static_cast<size_t>(g.columns)) {
        // Whole rows lie end to end: the kept ones move as one block.
        const size_t kept = static_cast<size_t>(height - n) * width;
        if (kept > 0)
            std::memmove(g.cells + index_of(g, up ? top : top + n, 0), g.cells + index_of(g, up ? top + n : top, 0),
                         kept);
        fill_run(g.cells + index_of(g, vacated, 0), static_cast<size_t>(n) * cells, cell);
    } else {
        if (up) {
            for (int r = top; r + n <= bottom; ++r)
                std::memmove(g.cells + index_of(g, r, left), g.cells + index_of(g, r + n, left), width);
        } else {
            for (int r = bottom; r - n >= top; --r)
                std::memmove(g.cells + index_of(g, r, left), g.cells + index_of(g, r - n, left), width);
        }
        for (int r = vacated; r < vacated + n; ++r) fill_run(g.cells + index_of(g, r, left), cells, cell);
    }
    if (g.points) scroll_points(g, top, left, bottom, right, n, up);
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
                if (row < g.rows) {
                    g.cells[index_of(g, row, col)] = ' ';
                    drop_points(g, index_of(g, row, col) / 2, index_of(g, row, col) / 2 + 1);
                }
            break;
        }
        default:
            if (row < g.rows && col < g.columns) {
                g.cells[index_of(g, row, col)] = ch;
                drop_points(g, index_of(g, row, col) / 2, index_of(g, row, col) / 2 + 1);
            }
            if (++col >= g.columns) { col = 0; ++row; }
        }
        if (row >= g.rows) {
            grid_scroll(g, 0, 0, static_cast<uint16_t>(g.rows - 1), static_cast<uint16_t>(g.columns - 1), 1, kBlank, true);
            row = static_cast<uint16_t>(g.rows - 1);
        }
    }
}

}  // namespace ntk
