/*
 * Writes session messages to the console, where each line feed needs a carriage return before it.
 * Formatted and plain text both end in session_write, which cuts the text at bare line feeds, and
 * write_raw passes the pieces on in blocks of at most 0x7FFF bytes. The printable form of a
 * character is only returned to the caller, not written.
 */
#include "telnet/session/session_print.h"

#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void write_raw(const char* text, size_t length) {
    // write_tty takes 16-bit lengths.
    while (length > 0) {
        auto n = static_cast<uint16_t>(length > 0x7FFF ? 0x7FFF : length);
        con_write_tty(text, n);
        text += n;
        length -= n;
    }
}

}  // namespace

void session_write(const char* text, size_t length) {
    // Text-mode standard output: a line feed also returns the carriage.
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        // A feed that already follows a return stays in the pending piece: "a\nb\r\nc" goes out as
        // "a", CR LF, "b\r\nc".
        if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
        write_raw(text + start, i - start);
        write_raw("\r\n", 2);
        start = i + 1;
    }
    write_raw(text + start, length - start);
}

void session_puts(const char* text) { session_write(text, std::strlen(text)); }

void session_printf(const char* format, ...) {
    char small[512];
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first vsnprintf uses up ap, so formatting again for 512 bytes or more needs this copy.
    va_copy(again, ap);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        session_write(small, static_cast<size_t>(n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        session_write(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

const char* printable_char(unsigned char c) {
    // The next call on the same thread may overwrite the returned text.
    thread_local char text[4];
    if (c == 0x7F) return "^?";
    if (c == 0xFF) return "off";
    if (c < 0x20) {
        text[0] = '^';
        text[1] = static_cast<char>(c + 64);
        text[2] = 0;
    } else {
        text[0] = static_cast<char>(c);
        text[1] = 0;
    }
    return text;
}
