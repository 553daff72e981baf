#pragma once

// Unbounded whole numbers, just enough of them for exact conversions between decimal text
// and binary values.

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

struct LongWhole {
    std::vector<std::uint32_t> limbs; // least significant first, no leading zero limbs
};

LongWhole LongWholeFromDigits(const std::string& digits);
void MultiplyAdd(LongWhole& number, std::uint32_t factor, std::uint32_t addend);
void MultiplyByPower(LongWhole& number, std::uint32_t base, long long exponent);
void ShiftLeft(LongWhole& number, long long bits);
long long BitLength(const LongWhole& number);
// The remainder; the number becomes the quotient.
std::uint32_t DivideSmall(LongWhole& number, std::uint32_t divisor);
// The quotient; `inexact` tells whether a remainder was left.
LongWhole Divide(const LongWhole& dividend, const LongWhole& divisor, bool& inexact);
// The top 128 bits, shifted so that the highest set bit is bit 127; any set bit below them
// is folded into the lowest one. The number must not be zero.
void LeadingBits(const LongWhole& number, std::uint64_t& high, std::uint64_t& low);
std::string DecimalDigits(LongWhole number);

} // namespace kel
