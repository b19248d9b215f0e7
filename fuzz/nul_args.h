// An argument vector from fuzzer bytes: words split on NUL, as the kernel
// hands a program its arguments, after the program's own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// At most `most` words in all; a last word without its NUL counts too.
inline std::vector<std::string> nul_args(const char* program, const uint8_t* data, size_t size, size_t most = 64) {
    std::vector<std::string> words{program};
    std::string word;
    for (size_t i = 0; i < size && words.size() < most; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty() && words.size() < most) words.push_back(word);
    return words;
}
