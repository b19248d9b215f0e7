// Differential run of a telnet emulator against libvterm on the subset of
// the VT100/VT220 data stream where both must draw the same screen.
//
// A stream is a sequence of tokens (text runs, C0 controls, cursor, erase,
// insert/delete, scrolling region, tab stops, modes, basic SGR). Each
// token is chosen from a source of numbers (a seeded generator in the
// ctest, the fuzzer's bytes in the fuzz target), fed to both emulators, and
// the cursor is compared after every token; cells, text and rendition are
// compared at the end of the stream.
//
// Where this emulator is defined to differ from libvterm, the stream is
// built so that the difference never shows: a token is left out or cut
// short, or libvterm is given the equivalent bytes. Every such rule is one
// row of kDifferences in vterm_diff.cpp, with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vdiff {

enum class Row { vt220, ansi, vt100 };

// A source of choices: next(bound) returns a number below bound.
class Choices {
public:
    virtual ~Choices() = default;
    virtual uint32_t next(uint32_t bound) = 0;
    virtual bool exhausted() const = 0;
};

// Splitmix64 over a seed: the ctest's streams.
class SeededChoices : public Choices {
public:
    explicit SeededChoices(uint64_t seed) : state_(seed) {}
    uint32_t next(uint32_t bound) override;
    bool exhausted() const override { return false; }

private:
    uint64_t state_;
};

// The fuzzer's input, a byte or two per choice; exhausted at its end.
class ByteChoices : public Choices {
public:
    ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t next(uint32_t bound) override;
    bool exhausted() const override { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Where this emulator is defined to draw differently from libvterm, and how
// the streams keep that from showing. The guards in vterm_diff.cpp name
// their row in a comment.
struct Difference {
    const char* name;
    const char* reason;
};
extern const Difference kDifferences[];
extern const size_t kDifferenceCount;

// One token as each emulator was given it.
struct Token {
    std::string subject, reference;
};

struct Result {
    std::vector<Token> tokens;  // the stream as built
    bool equal = true;
    std::string difference;  // what differed, where, and the stream so far
    std::string stream;      // host bytes given to the emulator under test (escaped)
};

// One stream of at most maxTokens tokens on a rows x columns screen.
Result run_stream(Row row, int rows, int columns, Choices& choices, int maxTokens);

// Feeds a stream built earlier to fresh emulators and compares as
// run_stream does (cursor after each token, cells at the end).
Result replay(Row row, int rows, int columns, const std::vector<Token>& tokens);

// The shortest stream found by leaving tokens out one at a time that still
// shows a difference (for the failure message).
std::vector<Token> minimise(Row row, int rows, int columns, std::vector<Token> tokens);

// Stream bytes made readable: ESC as "\e", other controls as "\xNN".
std::string escaped(const std::string& bytes);

}  // namespace vdiff
