// libFuzzer target for one engine entry point (LUMORA_FUZZ_ENTRY).
#include "entrypoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumora::fuzz::runEntry(LUMORA_FUZZ_ENTRY, data, size);
    return 0;
}
