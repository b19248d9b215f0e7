// euctw_to_rq62 under random tables, bytes and buffer cuts.
#include "fuzz/ftp_dbcs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return dbcs_fuzz::run(euctw_to_rq62, {TL_EUCtoRQ, TL_EtoRQP1, TL_EtoRQP2, TL_EtoRQSBD}, data, size);
}
