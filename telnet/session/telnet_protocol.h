// The telnet protocol engine (RFC 854/855): commands split from data,
// option negotiation, subnegotiations. Runs on the receive thread.
#pragma once

#include <cstdint>

// RFC 854 command bytes.
enum : uint8_t {
    TN_IAC = 255,
    TN_DONT = 254,
    TN_DO = 253,
    TN_WONT = 252,
    TN_WILL = 251,
    TN_SB = 250,
    TN_GA = 249,
    TN_EL = 248,
    TN_EC = 247,
    TN_AYT = 246,
    TN_AO = 245,
    TN_IP = 244,
    TN_BRK = 243,
    TN_DM = 242,
    TN_NOP = 241,
    TN_SE = 240,
    TN_EOR = 239,  // RFC 885
};

// Options.
enum : uint8_t {
    OPT_BINARY = 0,        // RFC 856 TRANSMIT-BINARY
    OPT_ECHO = 1,          // RFC 857
    OPT_SGA = 3,           // RFC 858
    OPT_TIMING_MARK = 6,   // RFC 860
    OPT_TTYPE = 24,        // RFC 1091
    OPT_EOR = 25,          // RFC 885
    OPT_NAWS = 31,         // RFC 1073
    OPT_ENVIRON = 36,      // RFC 1408
    OPT_AUTH = 37,         // RFC 2941
    OPT_NEW_ENVIRON = 39,  // RFC 1572
};

// One bit per supported option in optionsRequested/Enabled/Refused.
enum : uint32_t {
    OPTBIT_BINARY = 0x0001,
    OPTBIT_ECHO = 0x0002,
    OPTBIT_SGA = 0x0004,
    OPTBIT_TTYPE = 0x0010,
    OPTBIT_EOR = 0x0020,
    OPTBIT_NAWS = 0x0080,
    OPTBIT_ENVIRON = 0x0200,
    OPTBIT_NEW_ENVIRON = 0x0400,
    OPTBIT_AUTH = 0x1000,
};

// Parser states (TelnetSession::parserState).
enum : uint16_t {
    PS_DATA = 0,
    PS_IAC = 1,
    PS_OPTION = 2,
    PS_CR = 3,
    PS_SB = 4,
    PS_SB_IAC = 5,
    PS_SB_DISCARD = 6,      // skipping an oversized subnegotiation
    PS_SB_DISCARD_IAC = 7,
};

constexpr int kSubnegMax = 2048;

// Feed one received block. 0, or -1 when the rest of the block was dropped.
int telnet_input(const uint8_t* bytes, int count);

// Bit of a supported option (0: not supported now).
uint32_t option_bit(int option);
// IAC WILL option, and the option marked requested.
int offer_option(int option);
// IAC SB option byte, data (sent as it is), IAC SE. -1 on a short send.
int send_subneg(int option, int byte, const uint8_t* data, int length);
int negotiate_option(int option, int command);
void apply_option(int option, int command);
int handle_subneg(const uint8_t* buffer, int length);

// Sends the window size (NAWS IS) when NAWS is enabled; 255 doubled.
int naws_send_size();
// Called when the user's terminal changed size.
void naws_window_changed(int rows, int columns);

// ENVIRON / NEW-ENVIRON SEND handling and IS replies.
int environ_subneg(int option, const uint8_t* data, int length);
// Sends one variable as an IS message on the enabled environment option.
int environ_send_variable(const char* name);

// Clears the per-connection engine state (at close).
void protocol_reset();
// Back to the first VAR/VALUE convention (at close).
void environ_reset();
