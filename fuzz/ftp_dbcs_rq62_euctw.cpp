// rq62_to_euctw under random tables, bytes and buffer cuts.
#include "fuzz/ftp_dbcs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return dbcs_fuzz::run(rq62_to_euctw, {TL_RQtoEUC, TL_RQtoEP1, TL_RQtoEP2}, data, size);
}
