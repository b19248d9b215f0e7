// .CNV table images: every result is one of the loader's codes, and a
// failed load leaves no table behind.
#include <cstdint>
#include <cstdlib>

#include "ftp/dbcs/dbcs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    texttype = TT_EUC_JP;
    int r = LoadTableData(data, size, 1);
    if (r != CNV_OK && r != CNV_BAD_KIND && r != CNV_BAD_TABLE && r != CNV_NO_MEMORY) std::abort();
    for (const auto& slot : tl) {
        if (r != CNV_OK && slot.data != nullptr) std::abort();
        if (slot.data == nullptr && slot.count != 0) std::abort();
        for (size_t i = 0; i < slot.count; ++i) (void)slot.data[i];  // within the allocation
    }
    CloseOldTable(texttype);
    return 0;
}
