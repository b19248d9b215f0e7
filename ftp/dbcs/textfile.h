// Reading a text file the way the original host's text mode did: CR before
// LF is dropped and the text ends at the first 0x1A (end-of-file mark).
#pragma once

#include <cstddef>
#include <string>

namespace dbcs {

// Whole file `path` in text mode, at most `limit` bytes of it. False when
// it cannot be opened or read.
bool read_text_file(const std::string& path, std::string& out, size_t limit);

// The same conversion on text already in memory.
std::string text_mode(const char* data, size_t size);

// Next line of `text` from `pos` (without its LF) into `line`, keeping at
// most `cap` - 1 characters (the rest of an over-long line is skipped, not
// taken as a line of its own). False at the end.
bool next_line(const std::string& text, size_t& pos, std::string& line, size_t cap);

}  // namespace dbcs
