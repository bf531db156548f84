// One libFuzzer entry point per target; QUIRE_FUZZ_CHECK names the check it runs.
#include <cstdio>
#include <cstdlib>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string failure =
        quire_fuzz::QUIRE_FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "quire fuzz: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
