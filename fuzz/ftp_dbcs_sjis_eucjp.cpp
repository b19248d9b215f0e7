// sjis_to_eucjp under random tables, bytes and buffer cuts.
#include "fuzz/ftp_dbcs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return dbcs_fuzz::run(sjis_to_eucjp, {TL_CP932toSJIS, TL_ZYMSEL_932toEUC}, data, size);
}
