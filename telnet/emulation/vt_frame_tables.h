// The table rows the VT220/ANSI and VT100 rows share, and the actions they
// name (vt_frame_actions.cpp). A row's tables are these lists followed by
// its own, whose rows add to or replace these.
#pragma once

#include "telnet/emulation/vt_frame.h"

// Ground-state controls.
void vt_ignore(VtFrame& f, uint8_t b);
void vt_bell(VtFrame& f, uint8_t b);
void vt_backspace(VtFrame& f, uint8_t b);
void vt_tab(VtFrame& f, uint8_t b);
void vt_line_feed(VtFrame& f, uint8_t b);          // LF, VT, FF: new-line mode returns
void vt_carriage_return(VtFrame& f, uint8_t b);
void vt_shift(VtFrame& f, uint8_t b);              // SO, SI
void vt_substitute(VtFrame& f, uint8_t b);         // SUB: the error character
void vt_escape(VtFrame& f, uint8_t b);
void vt_index_control(VtFrame& f, uint8_t b);      // IND, ESC D
void vt_next_line(VtFrame& f, uint8_t b);          // NEL, ESC E
void vt_tab_set(VtFrame& f, uint8_t b);            // HTS, ESC H
void vt_tab_set_logged(VtFrame& f, uint8_t b);     // HTS written to the log too
void vt_reverse_index_control(VtFrame& f, uint8_t b);  // RI, ESC M
void vt_csi(VtFrame& f, uint8_t b);                // CSI, ESC [

// Escape finals.
void vt_esc_device_attributes(VtFrame& f, uint8_t b);  // ESC Z
void vt_esc_save(VtFrame& f, uint8_t b);               // ESC 7
void vt_esc_restore(VtFrame& f, uint8_t b);            // ESC 8
void vt_esc_keypad(VtFrame& f, uint8_t b);             // ESC = / ESC >
void vt_esc_alignment(VtFrame& f, uint8_t b);          // ESC # 8

// Control-sequence finals.
bool vt_cuu(VtFrame& f, uint8_t b);
bool vt_cud(VtFrame& f, uint8_t b);
bool vt_cuf(VtFrame& f, uint8_t b);
bool vt_cub(VtFrame& f, uint8_t b);
bool vt_cup(VtFrame& f, uint8_t b);
bool vt_ed(VtFrame& f, uint8_t b);
bool vt_el(VtFrame& f, uint8_t b);
bool vt_il(VtFrame& f, uint8_t b);
bool vt_dl(VtFrame& f, uint8_t b);
bool vt_ich(VtFrame& f, uint8_t b);
bool vt_dch(VtFrame& f, uint8_t b);
bool vt_ech(VtFrame& f, uint8_t b);
bool vt_da(VtFrame& f, uint8_t b);
bool vt_tbc(VtFrame& f, uint8_t b);
bool vt_sm_rm(VtFrame& f, uint8_t b);
bool vt_dsr(VtFrame& f, uint8_t b);
bool vt_decstbm(VtFrame& f, uint8_t b);
bool vt_save_position(VtFrame& f, uint8_t b);
bool vt_restore_position(VtFrame& f, uint8_t b);
bool vt_no_action(VtFrame& f, uint8_t b);
bool vt_unknown_sequence(VtFrame& f, uint8_t b);   // traced as unknown
bool vt_private_shown(VtFrame& f, uint8_t b);      // CSI ? x: shown as it came
bool vt_decset(VtFrame& f, uint8_t b);             // CSI ? h / l
bool vt_private_dsr(VtFrame& f, uint8_t b);        // CSI ? n
bool vt_wait_for_final(VtFrame& f, uint8_t b);

inline constexpr VtControl vt_shared_controls[] = {
    {0x00, vt_ignore}, {0x05, vt_ignore}, {0x11, vt_ignore}, {0x13, vt_ignore}, {0x18, vt_ignore},
    {0x7F, vt_ignore}, {0x07, vt_bell}, {0x08, vt_backspace}, {0x09, vt_tab}, {0x0A, vt_line_feed},
    {0x0B, vt_line_feed}, {0x0C, vt_line_feed}, {0x0D, vt_carriage_return}, {0x0E, vt_shift},
    {0x0F, vt_shift}, {0x1A, vt_substitute}, {0x1B, vt_escape},
    // C1 controls (act only while translation is on: graphic otherwise).
    {0x84, vt_index_control}, {0x85, vt_next_line}, {0x88, vt_tab_set}, {0x8D, vt_reverse_index_control},
    {0x9B, vt_csi},
};

inline constexpr VtEscape vt_shared_escapes[] = {
    {0, '[', vt_csi}, {0, 'D', vt_index_control}, {0, 'E', vt_next_line}, {0, 'H', vt_tab_set},
    {0, 'M', vt_reverse_index_control}, {0, 'Z', vt_esc_device_attributes}, {0, '7', vt_esc_save},
    {0, '8', vt_esc_restore}, {0, '=', vt_esc_keypad}, {0, '>', vt_esc_keypad}, {0, '<', vt_ignore},
    {0, '\\', vt_ignore}, {'#', '8', vt_esc_alignment},
};

inline constexpr VtSequence vt_shared_sequences[] = {
    {0, 0, 'A', vt_cuu},           // CUU - ECMA-48 8.3.22
    {0, 0, 'B', vt_cud},           // CUD - 8.3.19
    {0, 0, 'C', vt_cuf},           // CUF - 8.3.20
    {0, 0, 'D', vt_cub},           // CUB - 8.3.18
    {0, 0, 'H', vt_cup},           // CUP - 8.3.21
    {0, 0, 'f', vt_cup},           // HVP - 8.3.63
    {0, 0, 'J', vt_ed},            // ED - 8.3.39
    {0, 0, 'K', vt_el},            // EL - 8.3.41
    {0, 0, 'L', vt_il},            // IL - 8.3.67
    {0, 0, 'M', vt_dl},            // DL - 8.3.32
    {0, 0, '@', vt_ich},           // ICH - 8.3.64
    {0, 0, 'P', vt_dch},           // DCH - 8.3.26
    {0, 0, 'X', vt_ech},           // ECH - 8.3.38
    {0, 0, 'c', vt_da},            // DA - 8.3.24
    {0, 0, 'g', vt_tbc},           // TBC - 8.3.154
    {0, 0, 'h', vt_sm_rm},         // SM - 8.3.125
    {0, 0, 'l', vt_sm_rm},         // RM - 8.3.106
    {0, 0, 'n', vt_dsr},           // DSR - 8.3.35
    {0, 0, 'r', vt_decstbm},       // DECSTBM
    {0, 0, 's', vt_save_position},
    {0, 0, 'u', vt_restore_position},
    {0, 0, 'y', vt_no_action},     // DECTST: no tests to run
    {0, 0, 0, vt_unknown_sequence},
    {'?', 0, 'h', vt_decset},      // DECSET
    {'?', 0, 'l', vt_decset},      // DECRST
    {'?', 0, 'n', vt_private_dsr}, // DSR, DEC private
    {'?', 0, 0, vt_private_shown},
    // DECSCL reads to its own final: other bytes after the '"' are ignored.
    {0, '"', 'q', vt_no_action},   // DECSCA: accepted
    {0, '"', 0, vt_wait_for_final},
};
