// Double-byte code conversion as a stage of the transfer engine: the
// worker converts every block of a type ascii transfer with the converter
// of the conversion in force (texttype).
#pragma once

#include "ftp/transfer.h"

// Adds the conversion stage when texttype asks for one (11, 12, 15, 16)
// and the transfer is of type ascii; false when none was added. The stage
// makes the line ends too (CRLF on a send; LF on a receive when t.strip_cr),
// so no line-end stage goes with it.
bool xfer_add_dbcs_stage(Transfer& t);

// After transfer t: when its conversion stopped (a rejected byte sequence,
// or no memory for the output), says so once on standard output, "conversion
// stopped: ...", and returns true.
bool xfer_dbcs_report(Transfer& t);
