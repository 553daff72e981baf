// Any text has a value: reading never crashes, and the ampersand forms stay within 32 bits.

#include "console/Console.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kel::Extended value = kel::NumericValue(text);
    const std::size_t start = text.find_first_not_of(" \t\n");
    const bool ampersand = start != std::string::npos && text[start] == '&';
    if (ampersand && !(value >= 0 && value <= 4294967295.0)) {
        std::abort();
    }
    if (kel::IsNaN(value)) {
        std::abort();
    }
    (void)kel::RoundToWhole(value, 0);
    return 0;
}
