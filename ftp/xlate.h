// Single-byte translation tables for the upper half of the character set,
// from the same code page module the terminal client uses.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t XTBL_SIZE = 128;
extern uint8_t InXlateTbl[XTBL_SIZE];   // entry i stands for received byte 128 + i
extern uint8_t OutXlateTbl[XTBL_SIZE];  // entry i is sent for local byte 128 + i
constexpr size_t XTBL_NAME_SIZE = 256;  // module name, up to 255 characters

// The profile's module name (NTKIT.INI, [BASE] TCPCODEP) into buf, or "".
void xtbl_name(char* buf, size_t size);
// Load both tables from module name and set xlate; "", "none" and "NONE"
// mean no translation. Failures are reported and leave xlate 0.
void load_xtbls(const char* name);
// tbl when file data of the current transfer is to pass through it: text
// (type ASCII) while no double-byte conversion is in force, which takes its
// place. Null otherwise.
const uint8_t* xlate_data_table(const uint8_t* tbl);
// Bytes with bit 7 set replaced through tbl; bytes 0-127 never change.
void xlate_bytes(uint8_t* p, size_t n, const uint8_t* tbl);
