// Fixed byte tables: display sets (received code -> console code, 128
// entries, GL index b, GR index b - 0x80) and outgoing tables (typed console
// code -> code sent, 256 entries). A code page module may replace the DEC
// supplemental display set and the upper half of the default outgoing table.
#pragma once

#include <cstdint>

// National replacement sets, in this order wherever a table is indexed.
enum NationalSet : int {
    NRC_BRITISH = 0,
    NRC_DUTCH,
    NRC_FINNISH,
    NRC_FRENCH,
    NRC_FRENCH_CANADIAN,
    NRC_GERMAN,
    NRC_ITALIAN,
    NRC_NORWEGIAN_DANISH,
    NRC_SPANISH,
    NRC_SWEDISH,
    NRC_SWISS,
    NRC_COUNT
};

extern const uint8_t charset_ascii[128];
extern const uint8_t charset_dec_graphics[128];
extern uint8_t charset_dec_supplemental[128];       // default G2 and G3; module resource 301
extern const uint8_t* const charset_national[NRC_COUNT];      // display sets
extern uint8_t outgoing_default[256];                // module resource 302 fills 0x80-0xFF
extern const uint8_t* const outgoing_national[NRC_COUNT];     // national keyboard tables

// Loads code page module `name` (cut at its first '.' unless the second
// character is ':') and copies its resources 301 and 302 into the tables.
// 0 success, -1 module not loadable, -2 resource 301 missing, -3 resource
// 302 missing.
int codepage_load(const char* name);
