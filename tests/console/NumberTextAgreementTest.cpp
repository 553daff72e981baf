// The number printer works on the exact decimal expansion of the stored value with whole
// numbers only; the C library's printf, which rounds the same expansion, is the reference.

#include "console/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kel {
namespace {

// How the text was made with the library: the positional form below 1E15, an exponent
// beyond, 16 significant digits.
std::string LibraryNumberText(Single x) {
    const double value = x;
    if (value == 0) {
        return "0";
    }
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "Undefined" : value < 0 ? "-Overflow" : "Overflow";
    }
    const double magnitude = std::fabs(value);
    char text[64];
    if (magnitude < 1e15 && value == std::floor(value)) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.15e", value);
    const bool negative = text[0] == '-';
    const char* p = text + (negative ? 1 : 0);
    std::string digits;
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    const int exponent = std::atoi(p + 1);
    digits.erase(digits.find_last_not_of('0') + 1);
    std::string result = negative ? "-" : "";
    if (magnitude >= 0.1 && magnitude < 1e15) {
        std::string integerPart;
        std::string fraction;
        for (int i = 0; i < static_cast<int>(digits.size()); ++i) {
            (i <= exponent ? integerPart : fraction) += digits[static_cast<std::size_t>(i)];
        }
        for (int i = static_cast<int>(digits.size()); i <= exponent; ++i) {
            integerPart += '0';
        }
        for (int i = exponent + 1; i < 0; ++i) {
            fraction.insert(fraction.begin(), '0');
        }
        return result + integerPart + (fraction.empty() ? "" : "." + fraction);
    }
    result += digits.substr(0, 1);
    if (digits.size() > 1) {
        result += "." + digits.substr(1);
    }
    std::snprintf(text, sizeof text, "E%+03d", exponent);
    return result + text;
}

Single FromBits(std::uint32_t bits) {
    Single x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

TEST(NumberText, AgreesWithTheLibraryOnEveryKindOfValue) {
    std::vector<std::uint32_t> patterns = {0x00000000, 0x80000000, 0x3DCCCCCD, 0x5A635FA9,
                                           0x7F7FFFFF, 0x00800000, 0x00000001, 0x80000001,
                                           0x7F800000, 0xFF800000, 0x7FC00000, 0x3F000000};
    // Every power of two and its neighbours: where runs of digits carry and exponents change.
    for (std::uint32_t field = 0; field < 256; ++field) {
        for (const std::uint32_t fraction : {0u, 1u, 2u, 0x7FFFFEu, 0x7FFFFFu}) {
            patterns.push_back(field << 23 | fraction);
            patterns.push_back(0x80000000u | field << 23 | fraction);
        }
    }
    std::mt19937 random(7);
#ifdef KEL_FEWER_CASES
    long long count = 200'000;
#else
    long long count = 2'000'000;
#endif
    // As in the differential tests, KEL_CASE_FACTOR multiplies the cases for a run by hand.
    if (const char* factor = std::getenv("KEL_CASE_FACTOR")) {
        count *= std::max(1LL, std::atoll(factor));
    }
    for (long long i = 0; i < count; ++i) {
        patterns.push_back(static_cast<std::uint32_t>(random()));
    }
    int failures = 0;
    for (const std::uint32_t bits : patterns) {
        const Single x = FromBits(bits);
        const std::string expected = LibraryNumberText(x);
        if (NumberText(x) != expected && ++failures <= 10) {
            ADD_FAILURE() << "bits " << std::hex << bits << ": " << NumberText(x) << " instead of "
                          << expected;
        }
    }
}

} // namespace
} // namespace kel
