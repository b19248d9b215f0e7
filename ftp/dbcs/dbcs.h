// Double-byte code conversion set-up: which conversion is in force
// (`texttype`), its parameters from DBCSCONV.INI, and the .CNV tables the
// converters consult. All of it is process-wide state of the ftp program.
#pragma once

#include <cstddef>
#include <cstdint>

// --- the conversion in force ------------------------------------------------
enum : int {
    TT_NONE = 10,       // no conversion
    TT_EUC_JP = 11,     // EUC Japanese <-> Shift-JIS (932)
    TT_EUC_TW = 12,     // EUC Taiwanese <-> host code 6620 (RQ62)
    TT_EUC_TW_BIG5 = 13,  // not supported: selecting it gives TT_NONE
    TT_EUC_KR = 14,     // EUC Korean: passes unchanged, no tables
    TT_JIS83 = 15,      // 7-bit JIS, 1983 edition <-> Shift-JIS
    TT_JIS78 = 16,      // 7-bit JIS, 1978 edition <-> Shift-JIS
    TT_RQ62 = 17,       // telnet section value only; ftp treats it as TT_NONE
};

// `texttype` and `htable` are ftp globals (declared in ftp_var.h as well).
// ftp_dbcs defines both in an archive member of their own, which the linker
// takes only when the program does not define them itself.
extern int texttype;  // TT_NONE .. TT_JIS78
extern int htable;    // while 0, SetupCodeConversion does nothing

// Conversion parameters (NUL-terminated).
extern char euctype[3];    // "JP", "TW" or "KR"
extern char jistype[3];    // "78" or "83"
extern char twcode[5];     // "6620" or "BIG5"
extern char kanjiin[6];    // JIS: start kanji (ESC $ B)
extern char kanjiout[6];   // JIS: back to ASCII (ESC ( B)
extern char kanain[6];     // JIS: start half-width katakana (ESC ( I)
extern char shiftin[2][3];   // designations read after ESC as a return to ASCII
extern char shiftout[2][3];  // designations read after ESC as a start of kanji

// --- conversion tables ----------------------------------------------------------
// One slot per table name; the data are the table's 16-bit words in host
// order. A pair table holds count/2 (source, target) pairs sorted by source.
struct TableSlot {
    const char* name;   // as stored in the .CNV block header
    uint16_t* data;     // null when not loaded
    size_t count;       // number of 16-bit words
};
enum : int {
    TL_ZYMSEL_932toEUC,
    TL_CP932toSJIS,
    TL_ZYMSEL_PCtoUDC,
    TL_ZYMSEL_EUCto932,
    TL_ZYMSEL0212_EUCto932,
    TL_SJIStoCP932,
    TL_ZYMSEL_UDCtoPC,
    TL_RQtoEUC,
    TL_RQtoEP1,
    TL_RQtoEP2,
    TL_EUCtoRQ,
    TL_EtoRQP1,
    TL_EtoRQP2,
    TL_EtoRQSBD,
    TL_ENDOFTABLE,
    TL_SLOTS
};
extern TableSlot tl[TL_SLOTS];
// Changes whenever a slot is loaded or released, so that indexes built
// over the tables know when to be rebuilt.
extern unsigned tl_generation;
// Bit 1: the first file of the current kind is loaded; bit 2: the second.
extern int tableflag;

// LoadTable results (also returned by SetupConversionTable and
// SetupCodeConversion).
enum : int {
    CNV_OK = 0,
    CNV_NOT_FOUND = 2,     // file cannot be opened
    CNV_BAD_KIND = 3,      // a block whose kind is not 1 or 2
    CNV_BAD_TABLE = 4,     // unknown table name or data shorter than announced
    CNV_NO_MEMORY = 5,
};

// Program sections of DBCSCONV.INI.
enum : int { PROG_TELNET = 0, PROG_FTP = 1, PROG_FTPD = 2, PROG_LPR = 3, PROG_LPD = 4 };

// Resets the parameters to their defaults and reads DBCSCONV.INI ($ETC).
// Returns 1 when the file is not found (ETC unset included), else the
// texttype selected for program `kind` (TT_NONE when nothing selects one).
int OpenProfileCnv(int kind);

// Sets texttype to `kind` and loads its two tables. Kinds without tables
// (or unsupported: 13, 17, anything else) give TT_NONE and 0. On failure
// no conversion is left in force and the LoadTable code is returned.
int SetupConversionTable(int kind);

// The euc and jis commands: argv[1] "euc" or "jis" (anything else turns
// conversion off), argv[2] the optional region (jp, tw, kr) or edition (78,
// 83). Prints the command's messages on standard output. An invalid
// parameter changes nothing. Returns 0 or the LoadTable failure code.
int SetupCodeConversion(int argc, char* argv[]);

// Loads table file `name` from the DBCSCONV directory beside DBCSCONV.INI
// ($ETC/DBCSCONV/; without ETC, that of the installed configuration, then
// <datadir>/ntkit/etc/DBCSCONV/ where the install puts the tables) and ORs
// `bit` into tableflag.
int LoadTable(const char* name, int bit);
// Parses a .CNV file image already read into memory (the loader's core,
// also the fuzz entry point); same results as LoadTable.
int LoadTableData(const unsigned char* data, size_t size, int bit);

// Storage for a table of `words` 16-bit words (released with delete[]);
// null when there is no memory. Replaceable so tests can run out.
extern uint16_t* (*cnv_alloc)(size_t words);

// Releases every loaded table and clears tableflag.
void CloseOldTable(int kind);

// Parses "= 1B2440"-style hexadecimal text: 6, 8 or 10 digits become 3, 4
// or 5 bytes in `target` (NUL-terminated, 6 bytes); any other count leaves
// `target` unchanged. Upper-cases the digits in `text` in place.
void GetJISControl(char* target, char* text);

// Applies DBCSCONV.INI text (the file's contents) for program `kind`, as
// OpenProfileCnv does after opening the file; the parameters must have
// been reset first (ResetCnvParameters). Returns the texttype selected.
int ParseProfileCnv(const char* text, size_t size, int kind);
void ResetCnvParameters();

// Start-up as the ftp program does it: OpenProfileCnv(PROG_FTP), the
// message "DBCSCONV.INI file not found.\n" when the file is missing, then
// SetupConversionTable. Returns the texttype in force afterwards.
int StartCodeConversion();
