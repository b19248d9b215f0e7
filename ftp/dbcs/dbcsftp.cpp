// Choosing the double-byte conversion: DBCSCONV.INI at start, the euc and
// jis commands later.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/textfile.h"
#include "platform/etc_path.h"

// Chooses the double-byte conversion of the ftp program and keeps its parameters in the
// process-wide arrays below. At start, StartCodeConversion resets the parameters, reads
// DBCSCONV.INI and hands the resulting texttype to SetupConversionTable, which loads the tables.
// Later the euc and jis commands reach SetupCodeConversion, which takes euctype or jistype when no
// argument is given and updates it with the choice made. The parameters must be reset before
// profile text is applied, because an absent or invalid line leaves its array as it was.
char euctype[3];
char jistype[3];
char twcode[5];
char kanjiin[6];
char kanjiout[6];
char kanain[6];
char shiftin[2][3] = {"(J", "(B"};
char shiftout[2][3] = {"$B", "$@"};

namespace {

constexpr size_t kLineBuffer = 256;  // DBCSCONV.INI line buffer
// DBCSCONV.INI is a few dozen lines; anything past this is not read.
constexpr size_t kProfileLimit = 64 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Skips any mix of blanks and equals signs, so "euc = TW", "euc=TW" and "euc TW" all lead to TW.
const char* skip_value_lead(const char* p) {
    while (is_blank(*p) || *p == '=') ++p;
    return p;
}

// Compares only as many characters as word has, ignoring case, so longer text matches too: the
// value "eucjp" counts as "euc".
bool keyword(const char* line, const char* word) {
    return strncasecmp(line, word, std::strlen(word)) == 0;
}

// Does section header text (after '[' and blanks) name program `kind`?
bool is_own_section(const char* name, int kind) {
    switch (kind) {
    case PROG_TELNET: return keyword(name, "telnet");
    // The name ftpd also starts with ftp, so the fourth character decides. It can be read because
    // the first three matched; at worst it is the terminating NUL.
    case PROG_FTP: return keyword(name, "ftp") && std::toupper(static_cast<unsigned char>(name[3])) != 'D';
    case PROG_FTPD: return keyword(name, "ftpd");
    case PROG_LPR: return keyword(name, "lpr");
    case PROG_LPD: return keyword(name, "lpd");
    default: return false;
    }
}

// The value of a "default" line for program `kind`; -1 when not valid.
int default_value(const char* v, int kind) {
    if (keyword(v, "ascii")) return TT_NONE;
    if (kind == PROG_TELNET && keyword(v, "rq62code")) return TT_RQ62;
    // Stands for EUC of any region at this point; ParseProfileCnv narrows it by euctype once the
    // whole text is read.
    if (keyword(v, "euc")) return TT_EUC_JP;
    if (keyword(v, "jis") && kind != PROG_TELNET && kind != PROG_LPR) return TT_JIS83;
    return -1;
}

void apply_global(char* line) {
    if (keyword(line, "jisedition")) {
        const char* v = skip_value_lead(line + 10);
        // Only the first character of the value counts; anything but 7 or 8 keeps the edition
        // already set.
        if (*v == '7') std::strcpy(jistype, "78");
        if (*v == '8') std::strcpy(jistype, "83");
    } else if (keyword(line, "jiskanjiin")) {
        GetJISControl(kanjiin, line + 10);
    } else if (keyword(line, "jiskanain")) {
        GetJISControl(kanain, line + 9);
    } else if (keyword(line, "jisshiftout")) {
        GetJISControl(kanjiout, line + 11);
    } else if (keyword(line, "taiwancode")) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*skip_value_lead(line + 10))));
        if (c == '6') std::strcpy(twcode, "6620");
        if (c == 'B') std::strcpy(twcode, "BIG5");
    } else if (keyword(line, "euc")) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*skip_value_lead(line + 3))));
        if (c == 'J') std::strcpy(euctype, "JP");
        if (c == 'T') std::strcpy(euctype, "TW");
        if (c == 'K') std::strcpy(euctype, "KR");
    }
}

// fmt goes to printf as the format, so it must hold exactly one %s to match arg.
void say(const char* fmt, const char* arg) {
    std::printf(fmt, arg);
    std::fflush(stdout);
}

}  // namespace

void ResetCnvParameters() {
    std::strcpy(euctype, "KR");
    std::strcpy(jistype, "83");
    std::strcpy(twcode, "6620");
    // Four bytes each: the three-byte escape sequence and its NUL.
    std::memcpy(kanjiin, "\x1b$B", 4);
    std::memcpy(kanjiout, "\x1b(B", 4);
    std::memcpy(kanain, "\x1b(I", 4);
}

void GetJISControl(char* target, char* text) {
    char* p = text;
    while (is_blank(*p) || *p == '=') ++p;
    size_t digits = 0;
    while (std::isxdigit(static_cast<unsigned char>(p[digits]))) {
        p[digits] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[digits])));
        ++digits;
    }
    // Ten digits is the longest form accepted: five bytes and the NUL exactly fill a six-byte
    // target.
    if (digits != 6 && digits != 8 && digits != 10) return;
    // Relies on the upper-casing above. For the digits 1B it gives 1 and 11, joined below as 1 <<
    // 4 | 11 = 0x1B.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    size_t i = 0;
    for (; i < digits / 2; ++i) target[i] = static_cast<char>(nibble(p[2 * i]) << 4 | nibble(p[2 * i + 1]));
    target[i] = '\0';
}

// One pass does two jobs: each line is offered to apply_global whatever section it stands in,
// while the search for the default runs only until it is found or the program's section ends.
int ParseProfileCnv(const char* data, size_t size, int kind) {
    const std::string text(data, size);
    int result = TT_NONE;
    bool in_section = false;  // inside the program's own section
    bool searching = true;    // still looking for the section or its default
    size_t pos = 0;
    std::string raw;
    while (dbcs::next_line(text, pos, raw, kLineBuffer)) {
        char buf[kLineBuffer];
        // A writable copy, since GetJISControl changes its text in place; at most 255 characters
        // of the line are kept.
        std::snprintf(buf, sizeof buf, "%s", raw.c_str());
        char* line = buf;
        while (is_blank(*line)) ++line;
        apply_global(line);
        if (!searching) continue;
        if (*line == '[') {
            if (in_section) {
                searching = false;  // the program's section has ended
                continue;
            }
            const char* name = line + 1;
            while (is_blank(*name)) ++name;
            in_section = is_own_section(name, kind);
        } else if (in_section && keyword(line, "default")) {
            int v = default_value(skip_value_lead(line + 7), kind);
            if (v >= 0) result = v;
            // The first default line ends the search even when its value is not valid; result then
            // stays TT_NONE.
            searching = false;
        }
    }
    // Done after the loop because euc, taiwancode and jisedition lines may follow the default
    // line. For "default = euc", euctype TW gives 12 with twcode 6620 and 13 with BIG5, KR gives
    // 14, and JP keeps 11.
    if (result == TT_EUC_JP) {
        if (std::strcmp(euctype, "TW") == 0)
            result = std::strcmp(twcode, "BIG5") == 0 ? TT_EUC_TW_BIG5 : TT_EUC_TW;
        else if (std::strcmp(euctype, "KR") == 0)
            result = TT_EUC_KR;
    } else if (result == TT_JIS83 && std::strcmp(jistype, "78") == 0) {
        result = TT_JIS78;
    }
    return result;
}

int OpenProfileCnv(int kind) {
    ResetCnvParameters();
    const std::string path = ntk::etc_path("DBCSCONV.INI");
    std::string text;
    // The value 1 cannot be mistaken for a texttype, as those start at 10.
    if (path.empty() || !dbcs::read_text_file(path, text, kProfileLimit)) return 1;
    return ParseProfileCnv(text.data(), text.size(), kind);
}

int StartCodeConversion() {
    texttype = TT_NONE;
    int r = OpenProfileCnv(PROG_FTP);
    if (r == 1) {
        std::printf("DBCSCONV.INI file not found.\n");
        std::fflush(stdout);
    } else {
        texttype = r;
    }
    // The result code can be dropped: after a failed load texttype is back at TT_NONE, and that is
    // what the caller gets.
    SetupConversionTable(texttype);
    return texttype;
}

int SetupCodeConversion(int argc, char* argv[]) {
    if (htable == 0) return 0;
    const char* word = argc > 1 ? argv[1] : "";
    const char* given = argc > 2 ? argv[2] : nullptr;
    int selection = TT_NONE;
    if (std::strcmp(word, "euc") == 0) {
        const char* region = given ? given : euctype;
        bool euc_on = texttype != TT_NONE && texttype != TT_JIS83 && texttype != TT_JIS78;
        // While EUC is on, a missing region or the current one changes nothing. Only a different
        // region goes on, such as "euc kr" while JP is in force.
        if (euc_on && (!given || strncasecmp(given, euctype, 2) == 0)) {
            say("conversion type is already euc %s.\n", region);
            return 0;
        }
        if (strncasecmp(region, "jp", 2) == 0) {
            selection = TT_EUC_JP;
            std::strcpy(euctype, "JP");
        } else if (strncasecmp(region, "tw", 2) == 0) {
            selection = TT_EUC_TW;
            std::strcpy(euctype, "TW");
        } else if (strncasecmp(region, "kr", 2) == 0) {
            selection = TT_EUC_KR;
            std::strcpy(euctype, "KR");
        } else {
            say("Invalid parameter - %s (jp, kr or tw)\n", region);
            return 0;
        }
    } else if (std::strcmp(word, "jis") == 0) {
        const char* edition = given ? given : jistype;
        bool jis_on = texttype == TT_JIS83 || texttype == TT_JIS78;
        if (jis_on && (!given || strncasecmp(given, jistype, 2) == 0)) {
            say("conversion type is already jis %s.\n", edition);
            return 0;
        }
        if (std::strncmp(edition, "78", 2) == 0) {
            selection = TT_JIS78;
            std::strcpy(jistype, "78");
        } else if (std::strncmp(edition, "83", 2) == 0) {
            selection = TT_JIS83;
            std::strcpy(jistype, "83");
        } else {
            say("Invalid parameter - %s\n", edition);
            return 0;
        }
    }

    // Reached only once the arguments are accepted, so a mistyped region leaves the running
    // conversion alone. Loading replaces just the slots a file names, so without this call tables
    // and tableflag bits of the previous kind would remain.
    CloseOldTable(texttype);
    if (selection == TT_NONE) {
        texttype = TT_NONE;
        return 0;
    }
    int r = SetupConversionTable(selection);
    // A failed load has already released all tables and set texttype to TT_NONE, so the conversion
    // in force before the command does not come back.
    switch (r) {
    case CNV_OK:
        if (texttype == TT_JIS83 || texttype == TT_JIS78)
            say("Code conversion on (jis %s)\n", jistype);
        else
            say("Code conversion on (euc %s)\n", euctype);
        break;
    case CNV_NOT_FOUND: say("%s", "conversion table not found\n"); break;
    case CNV_BAD_KIND: say("%s", "invalid data in conversion table\n"); break;
    case CNV_BAD_TABLE: say("%s", "unable to load conversion table\n"); break;
    case CNV_NO_MEMORY: say("%s", "unable to allocate enough memory\n"); break;
    }
    return r;
}
