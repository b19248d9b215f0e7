// A private ETC directory with DBCSCONV.INI and DBCSCONV/*.CNV files, and a
// builder for .CNV blocks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftp/dbcs/dbcs.h"

namespace fs = std::filesystem;

// One block: kind, 20-byte name, word count, words (all little-endian).
inline std::string cnv_block(unsigned kind, const std::string& name, const std::vector<uint16_t>& words,
                             int claimed = -1) {
    std::string b;
    b.push_back(static_cast<char>(kind & 0xFF));
    b.push_back(static_cast<char>(kind >> 8));
    std::string field = name;
    field.resize(20, '\0');
    b += field;
    unsigned n = claimed < 0 ? static_cast<unsigned>(words.size()) : static_cast<unsigned>(claimed);
    b.push_back(static_cast<char>(n & 0xFF));
    b.push_back(static_cast<char>(n >> 8));
    for (uint16_t w : words) {
        b.push_back(static_cast<char>(w & 0xFF));
        b.push_back(static_cast<char>(w >> 8));
    }
    return b;
}

struct EtcDir : testing::Test {
    fs::path dir;

    void SetUp() override {
        char tmpl[] = "/tmp/ftpdbcs.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "DBCSCONV");
        setenv("ETC", dir.c_str(), 1);
        CloseOldTable(texttype);
        texttype = TT_NONE;
        htable = 1;
        ResetCnvParameters();
    }
    void TearDown() override {
        CloseOldTable(texttype);
        unsetenv("ETC");
        fs::remove_all(dir);
    }
    void write(const fs::path& rel, const std::string& bytes) {
        std::ofstream(dir / rel, std::ios::binary) << bytes;
    }
    void ini(const std::string& text) { write("DBCSCONV.INI", text); }
    // Both tables of a kind, with one small pair table each.
    void tables(const char* first, const char* second) {
        write(fs::path("DBCSCONV") / first, cnv_block(1, "CP932toSJIS", {0x8140, 0xA1A1}));
        write(fs::path("DBCSCONV") / second, cnv_block(2, "SJIStoCP932", {0xA1A1, 0x8140}));
    }
};

// Runs f with standard output captured; returns what it printed.
template <typename F>
std::string printed(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}
