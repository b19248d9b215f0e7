// The state of a transfer's conversion stages. It belongs to the transfer
// (Transfer::stage_state), so that each transfer starts from a fresh line-end,
// safe-text and double-byte state and no two transfers share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ftp/dbcs/convert.h"
#include "ftp/ring.h"
#include "ftp/safetext.h"
#include "ftp/textconv.h"

// A listing on the terminal shows control bytes visibly. The visible forms
// are longer than the bytes, so each ring slot (and the end) has an output
// buffer of its own.
struct XferSafeOut {
    static constexpr size_t OUT = (Ring::BLOCK + 1) * 4 + SAFE_MAX_PER_BYTE;
    char out[Ring::NBUF + 1][OUT];
};

// Double-byte conversion (see xfer_dbcs.cpp).
struct XferDbcs {
    Converter conv = nullptr;
    const char* wire = "";         // the wire code's name, for the message
    ConversionCarry carry{};
    bool send = false;
    bool on = false;               // still converting
    int stop_rc = 0;               // why it stopped: CONV_REJECTED, CONV_NOMEM
    int64_t local_bytes = 0;       // bytes of the local file before the current block
    int64_t stop_at = 0;           // the local file's first unconverted byte
    ConvBuffer out[Ring::NBUF + 1] = {};  // per slot; NBUF for the end
    ConvBuffer mid = {};           // the converted block before it joins the slot's output
    char tail[2 * sizeof carry.bytes];
    // A receive makes the line ends LF itself, a logical block at a time.
    bool strip_cr = false;
    CrlfState crlf;
    unsigned char lf_block[Ring::BLOCK + 1];  // a logical block with its line ends made LF

    XferDbcs() = default;
    ~XferDbcs();
    XferDbcs(const XferDbcs&) = delete;
    XferDbcs& operator=(const XferDbcs&) = delete;
};

// Send: text with CRLF line ends, per slot (and the end), each with room
// for a block whose every byte is an LF.
struct XferCrlfOut {
    static constexpr size_t OUT = 2 * Ring::TEXT_BLOCK;
    char out[Ring::NBUF + 1][OUT];
};

struct XferStageState {
    std::unique_ptr<XferCrlfOut> crlf_out;  // send: allocated when that stage is used
    CrlfState crlf;                        // receive: a CR held at a block's end
    SafeText safe;                         // a listing on the terminal
    std::unique_ptr<XferSafeOut> safe_out;  // allocated when that stage is used
    XferDbcs dbcs;
};
