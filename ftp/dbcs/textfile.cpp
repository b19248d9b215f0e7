/*
 * Loads a file into memory as text and cuts text into lines. read_text_file gathers the raw bytes
 * and passes them through text_mode, while next_line walks a string from a position the caller
 * keeps between calls. The functions share no state.
 */
#include "ftp/dbcs/textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys.h"

namespace dbcs {

std::string text_mode(const char* data, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\x1a') break;
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        out.push_back(c);
    }
    return out;
}

bool read_text_file(const std::string& path, std::string& out, size_t limit) {
    int fd = ntk::sys_ops.open(path.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    std::string raw;
    char buf[4096];
    bool ok = true;
    while (raw.size() < limit) {
        ssize_t n = ntk::sys_retry([&] { return ntk::sys_ops.read(fd, buf, sizeof buf); });
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        raw.append(buf, static_cast<size_t>(n));
    }
    ntk::sys_ops.close(fd);
    if (!ok) return false;
    // The last read can pass the limit by up to 4095 bytes. The cut counts raw bytes, before any
    // CR is dropped.
    if (raw.size() > limit) raw.resize(limit);
    out = text_mode(raw.data(), raw.size());
    return true;
}

bool next_line(const std::string& text, size_t& pos, std::string& line, size_t cap) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    size_t len = end - pos;
    if (cap > 0 && len > cap - 1) len = cap - 1;
    line.assign(text, pos, len);
    // Without a final LF this leaves pos at size + 1, hence the >= test above.
    pos = end + 1;
    return true;
}

}  // namespace dbcs
