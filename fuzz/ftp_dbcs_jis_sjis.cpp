// jis_to_sjis under random tables, bytes and buffer cuts.
#include "fuzz/ftp_dbcs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return dbcs_fuzz::run(jis_to_sjis, {TL_SJIStoCP932, TL_ZYMSEL_UDCtoPC}, data, size);
}
