// eucjp_to_sjis under random tables, bytes and buffer cuts.
#include "fuzz/ftp_dbcs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return dbcs_fuzz::run(eucjp_to_sjis, {TL_SJIStoCP932, TL_ZYMSEL_EUCto932, TL_ZYMSEL0212_EUCto932}, data, size);
}
