// libFuzzer's entry for one harness; FUZZ_ENTRY names the harness function.
#include "fuzz/harness/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FUZZ_ENTRY(data, size);
}
