// The socket service's view of the BSD error numbers, and their texts.
#include "platform/sock.h"

#include "platform/bsd_errno.h"

#include <array>
#include <cerrno>
#include <cstdio>

namespace sockcore {

namespace {

// "0", "2", ... for the unnamed entries, built once.
struct NumberTexts {
    std::array<std::array<char, 4>, 101> text{};
    NumberTexts() {
        for (int i = 0; i < 101; ++i) std::snprintf(text[i].data(), text[i].size(), "%d", i);
    }
};

}  // namespace

int bsd_errno_from_linux(int linux_errno) { return ntk::bsd_errno::from_linux(linux_errno); }

int linux_errno_from_bsd(int bsd_errno) { return ntk::bsd_errno::to_linux(bsd_errno); }

const char* sock_strerror(int err) {
    static const NumberTexts numbers;
    // Numbers outside the table have no text of their own: show the number
    // rather than read past the table. Unnamed ones in it keep a text each,
    // so that two of them can be shown at once.
    thread_local char other[16];
    const int index = err - 10000;
    if (index >= 0 && index <= 100 && !ntk::bsd_errno::kText[index]) return numbers.text[index].data();
    return ntk::bsd_errno::socket_error_text(err, other);
}

}  // namespace sockcore
