// Fuzz target: the libvterm comparison of the VT220, ANSI and VT100 rows
// on fuzzer input. The first byte picks the row and the screen width; the
// rest chooses the tokens of one stream (text, controls, cursor, erase,
// insert/delete, region, tab stops, modes, SGR). Any difference outside
// the table of defined ones aborts with the stream that showed it.
#include "telnet/emulation/tests/differential/vterm_diff.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const vdiff::Row row = data[0] & 1 ? vdiff::Row::ansi : data[0] & 4 ? vdiff::Row::vt100 : vdiff::Row::vt220;
    const int columns = data[0] & 2 ? 132 : 80;
    vdiff::ByteChoices choices(data + 1, size - 1);
    const vdiff::Result r = vdiff::run_stream(row, 24, columns, choices, 400);
    if (!r.equal) {
        std::fprintf(stderr, "%s, %d columns: %s\nstream: \"%s\"\n", row == vdiff::Row::ansi ? "ansi" : row == vdiff::Row::vt100 ? "vt100" : "vt220",
                     columns, r.difference.c_str(), r.stream.c_str());
        std::abort();
    }
    return 0;
}
