// The cell grid's scroll and fill against the rule cell by cell: a scroll
// moves each cell of the rectangle by lines rows and blanks the rows it
// leaves; a fill writes count cells from a position, clipped at the end of
// the screen. Nothing outside the rectangle or the run changes.
#include "platform/cell_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every cell different: character and attribute from its position.
std::vector<uint8_t> numbered(int rows, int columns) {
    std::vector<uint8_t> cells(static_cast<size_t>(rows) * columns * 2);
    for (size_t i = 0; i < cells.size() / 2; ++i) {
        cells[i * 2] = static_cast<uint8_t>(0x21 + i % 94);
        cells[i * 2 + 1] = static_cast<uint8_t>(i / 94);
    }
    return cells;
}

struct Rect {
    int top, left, bottom, right;  // as given (bottom and right may lie past the screen)
};

std::vector<uint8_t> scrolled_by_rule(std::vector<uint8_t> before, int rows, int columns, Rect r, int lines,
                                      const uint8_t blank[2], bool up) {
    const int bottom = std::min(r.bottom, rows - 1), right = std::min(r.right, columns - 1);
    std::vector<uint8_t> after = before;
    for (int row = r.top; row <= bottom; ++row) {
        const int from = up ? row + lines : row - lines;
        for (int c = r.left; c <= right; ++c) {
            const size_t to = (static_cast<size_t>(row) * columns + c) * 2;
            if (from >= r.top && from <= bottom) {
                const size_t src = (static_cast<size_t>(from) * columns + c) * 2;
                after[to] = before[src];
                after[to + 1] = before[src + 1];
            } else {
                after[to] = blank[0];
                after[to + 1] = blank[1];
            }
        }
    }
    return after;
}

TEST(CellGrid, ScrollMovesTheRectangleAsTheRuleSays) {
    const uint8_t blank[2] = {' ', 0x1E};
    struct Size {
        int rows, columns;
    };
    const std::vector<Rect> rects = {
        {0, 0, 24, 79},    // the whole screen
        {4, 0, 19, 79},    // a region of whole rows
        {4, 0, 19, 200},   // right past the screen: clipped to whole rows
        {0, 0, 99, 79},    // bottom past the screen
        {7, 0, 7, 79},     // one row
        {4, 10, 19, 79},   // a left margin
        {4, 0, 19, 40},    // a right margin
        {3, 5, 9, 6},      // a narrow column
    };
    std::vector<std::string> failures;
    for (Size size : {Size{25, 80}, Size{50, 132}, Size{5, 20}}) {
        for (Rect r : rects) {
            if (r.top >= size.rows || r.left >= size.columns) continue;
            for (int lines : {0, 1, 2, 3, 15, 16, 17, 99, 0xFFFF}) {
                for (bool up : {true, false}) {
                    std::vector<uint8_t> cells = numbered(size.rows, size.columns);
                    const int height = std::min(r.bottom, size.rows - 1) - r.top + 1;
                    const std::vector<uint8_t> want =
                        scrolled_by_rule(cells, size.rows, size.columns, r, std::min(lines, height), blank, up);
                    ntk::GridRef g{cells.data(), size.rows, size.columns};
                    const int rc = ntk::grid_scroll(g, static_cast<uint16_t>(r.top), static_cast<uint16_t>(r.left),
                                                    static_cast<uint16_t>(r.bottom), static_cast<uint16_t>(r.right),
                                                    static_cast<uint16_t>(lines), blank, up);
                    if (rc != 0 || cells != want)
                        failures.push_back(std::to_string(size.rows) + "x" + std::to_string(size.columns) + " rect " +
                                           std::to_string(r.top) + "," + std::to_string(r.left) + "-" +
                                           std::to_string(r.bottom) + "," + std::to_string(r.right) + " lines " +
                                           std::to_string(lines) + (up ? " up" : " down") + " rc " +
                                           std::to_string(rc));
                }
            }
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " cases differ, first: " << failures.front();
}

TEST(CellGrid, FillWritesItsRunAndNothingElse) {
    const uint8_t cell[2] = {'#', 0x4F};
    const int rows = 25, columns = 80;
    std::vector<std::string> failures;
    for (int start : {0, 1, 3, 79, 80, 1000, 1997, 1999}) {
        for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 79, 80, 81, 2000, 0xFFFF}) {
            std::vector<uint8_t> cells = numbered(rows, columns);
            std::vector<uint8_t> want = cells;
            for (int i = start; i < std::min(start + count, rows * columns); ++i) {
                want[static_cast<size_t>(i) * 2] = cell[0];
                want[static_cast<size_t>(i) * 2 + 1] = cell[1];
            }
            ntk::GridRef g{cells.data(), rows, columns};
            const int rc = ntk::grid_fill(g, cell, static_cast<uint16_t>(count), static_cast<uint16_t>(start / columns),
                                          static_cast<uint16_t>(start % columns));
            if (rc != 0 || cells != want)
                failures.push_back("start " + std::to_string(start) + " count " + std::to_string(count));
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " cases differ, first: " << failures.front();
}

}  // namespace
