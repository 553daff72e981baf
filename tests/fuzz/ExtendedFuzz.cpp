// The software Extended type against the x87 long double on arbitrary bytes: the whole input
// read as a line of text, and its first twenty bytes as two operands of every operation.

#include "console/Console.h"
#include "tests/support/HardwareExtended.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef KEL_HARDWARE_EXTENDED

namespace {

using namespace kel;
using namespace kel::hardware;

// Prints both operands as raw hexadecimal fields, so that a failing pair can be rebuilt exactly,
// then aborts to make the fuzzer report the input.
void Expect(bool same, const char* what, Extended a, Extended b) {
    if (!same) {
        std::fprintf(stderr, "%s differs for %04x:%016llx and %04x:%016llx\n", what, a.signExponent,
                     static_cast<unsigned long long>(a.significand), b.signExponent,
                     static_cast<unsigned long long>(b.significand));
        std::abort();
    }
}

// Results are compared as bits because == would let a wrong sign on zero pass. For operations on
// one operand, b is only printed.
void CompareOperations(Extended a, Extended b) {
    const long double x = ToHardware(a);
    const long double y = ToHardware(b);
    Expect(SameBits(a + b, FromHardware(x + y)), "sum", a, b);
    Expect(SameBits(a - b, FromHardware(x - y)), "difference", a, b);
    Expect(SameBits(a * b, FromHardware(x * y)), "product", a, b);
    Expect(SameBits(a / b, FromHardware(x / y)), "quotient", a, b);
    // With a NaN on either side the hardware answers false to all three comparisons, and the
    // software type has to do the same.
    Expect((a == b) == (x == y) && (a < b) == (x < y) && (a <= b) == (x <= y), "comparison", a, b);
    Expect(BitsOf(ToSingle(a)) == BitsOf(static_cast<float>(x)), "single", a, b);
    Expect(BitsOf(ToDouble(a)) == BitsOf(static_cast<double>(x)), "double", a, b);
    Expect(SameBits(Floor(a), FromHardware(std::floor(x))), "floor", a, b);
    // In the default rounding mode nearbyint takes ties to the even neighbour, so 2.5 must become
    // 2 and 3.5 must become 4.
    Expect(SameBits(RoundToInteger(a), FromHardware(std::nearbyint(x))), "rounding", a, b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t start = text.find_first_not_of(" \t\n");
    // Text whose first character after blanks is an ampersand is left out, as the library's
    // decimal reading is no measure for it.
    if (start == std::string::npos || text[start] != '&') {
        const Extended read = NumericValue(text);
        const Extended expected = FromHardware(LibraryDecimalValue(text));
        if (!SameBits(read, expected)) {
            std::fprintf(stderr, "reading \"%s\" differs from the library\n", text.c_str());
            std::abort();
        }
    }
    if (size >= 20) {
        Extended a;
        Extended b;
        // Bytes 0 to 9 make a and bytes 10 to 19 make b, eight for the significand and two for
        // sign and exponent. Copying field by field keeps padding in the struct out of the layout.
        std::memcpy(&a.significand, data, 8);
        std::memcpy(&a.signExponent, data + 8, 2);
        std::memcpy(&b.significand, data + 10, 8);
        std::memcpy(&b.signExponent, data + 18, 2);
        CompareOperations(a, b);
    }
    return 0;
}

#else

// Without a hardware type to compare with, the entry point still exists, so the target links and
// accepts any input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) {
    return 0;
}

#endif
