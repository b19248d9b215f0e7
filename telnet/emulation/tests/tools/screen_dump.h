// The screen dump both replay tools write, so that two emulators' screens
// can be compared with diff: per row a text line (UTF-8) and an attribute
// line (the monochrome attribute of each cell as two hex digits: 07 plain,
// 0F bold, 01 underline, 09 bold underline, 10 reverse, 1F reverse bold,
// 00 invisible, 17 invisible reverse, +80 blink).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct DumpCell {
    std::string text;       // UTF-8 of one character
    uint8_t mono;           // monochrome attribute class (or console colour attribute)
    bool wildcard = false;  // attribute not comparable: written as "--"
};

inline uint8_t dump_mono(bool bold, bool underline, bool blink, bool reverse, bool invisible) {
    uint8_t a;
    if (invisible) a = reverse ? 0x17 : 0x00;
    else if (reverse) a = bold ? 0x1F : 0x10;
    else if (bold) a = underline ? 0x09 : 0x0F;
    else if (underline) a = 0x01;
    else a = 0x07;
    return static_cast<uint8_t>(blink ? a | 0x80 : a);
}

inline void dump_screen(FILE* out, const std::string& label, long offset, int rows, int cols,
                        const std::vector<DumpCell>& cells, int cursorRow, int cursorCol) {
    std::fprintf(out, "=== %s @%ld\ncursor %d %d\n", label.c_str(), offset, cursorRow, cursorCol);
    for (int r = 0; r < rows; ++r) {
        std::string text, attrs;
        for (int c = 0; c < cols; ++c) {
            const DumpCell& cell = cells[static_cast<size_t>(r * cols + c)];
            text += cell.text;
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", cell.mono);
            attrs += cell.wildcard ? "--" : hex;
        }
        std::fprintf(out, "t|%s|\na|%s|\n", text.c_str(), attrs.c_str());
    }
}

// Marks file: one "offset label" per line.
struct Mark {
    long offset;
    std::string label;
};

inline std::vector<Mark> read_marks(const char* path) {
    std::vector<Mark> marks;
    FILE* f = std::fopen(path, "r");
    if (!f) return marks;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        char label[480] = "";
        long offset = 0;
        if (std::sscanf(line, "%ld %479[^\n]", &offset, label) >= 1) marks.push_back({offset, label});
    }
    std::fclose(f);
    return marks;
}

inline std::vector<unsigned char> read_bytes(const char* path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}
