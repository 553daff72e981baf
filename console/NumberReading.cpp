#include "console/Console.h"
#include "console/LongWhole.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kel {

namespace {

// Far beyond any exponent the extended format can hold, and far from overflowing the
// arithmetic below.
constexpr long long ExponentClamp = 1'000'000'000;

struct Reader {
    const std::string& text;
    std::size_t at = 0;

    int Peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
    bool Take(char wanted) {
        if (Peek() == static_cast<unsigned char>(wanted)) {
            ++at;
            return true;
        }
        return false;
    }
    bool TakeEither(char lower, char upper) { return Take(lower) || Take(upper); }
};

int DigitValue(int character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'z') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'Z') {
        return character - 'A' + 10;
    }
    return 99;
}

// Numbers written with an ampersand are unsigned and hold at most 32 bits: digits are taken
// while the value still fits, so &HFFFFFFFF is 4294967295 and a further digit ends the number
// like any character that is not a digit. Nothing wraps into a negative value.
Extended BasedValue(Reader& reader, int base) {
    std::uint64_t value = 0;
    while (DigitValue(reader.Peek()) < base) {
        const std::uint64_t next =
            value * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(reader.Peek()));
        if (next > 0xFFFFFFFFu) {
            break;
        }
        value = next;
        ++reader.at;
    }
    return static_cast<Extended>(value);
}

Extended AmpersandValue(Reader& reader) {
    if (reader.TakeEither('h', 'H')) {
        return BasedValue(reader, 16);
    }
    if (reader.TakeEither('o', 'O') || reader.TakeEither('q', 'Q')) {
        return BasedValue(reader, 8);
    }
    if (reader.TakeEither('b', 'B')) {
        return BasedValue(reader, 2);
    }
    return BasedValue(reader, 8);
}

std::string TakeDigits(Reader& reader) {
    std::string digits;
    while (reader.Peek() >= '0' && reader.Peek() <= '9') {
        digits += static_cast<char>(reader.Peek());
        ++reader.at;
    }
    return digits;
}

// The exponent's digits, clamped: a longer run only moves the value further into infinity
// or zero.
long long ExponentValue(Reader& reader) {
    if (!(reader.TakeEither('e', 'E') || reader.TakeEither('d', 'D'))) {
        return 0;
    }
    const bool negative = reader.Take('-');
    if (!negative) {
        reader.Take('+');
    }
    long long exponent = 0;
    for (const char digit : TakeDigits(reader)) {
        exponent = std::min(exponent * 10 + (digit - '0'), ExponentClamp);
    }
    return negative ? -exponent : exponent;
}

// Beyond these decimal magnitudes every value is infinite, or rounds to zero: 10^4933 is
// above the largest finite value, and 10^-4951 below half the smallest subnormal.
constexpr long long InfiniteMagnitude = 4933;
constexpr long long ZeroMagnitude = -4951;

// The exact value of digits * 10^exponent, rounded once. For a negative exponent the quotient
// by the power is taken with more bits than are kept, and the remainder says whether it was
// exact.
Extended ExactDecimal(bool negative, std::string digits, long long exponent) {
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) {
        return negative ? -Extended(0) : Extended(0);
    }
    const std::size_t significant = digits.find_last_not_of('0') + 1;
    exponent += static_cast<long long>(digits.size() - significant);
    digits.resize(significant);
    const auto magnitude = static_cast<long long>(digits.size()) + exponent; // 10^(m-1) <= x < 10^m
    if (magnitude - 1 >= InfiniteMagnitude) {
        const Extended infinity = std::numeric_limits<double>::infinity();
        return negative ? -infinity : infinity;
    }
    if (magnitude <= ZeroMagnitude) {
        return negative ? -Extended(0) : Extended(0);
    }
    // Ten to a power is five to it, shifted: only the power of five needs long arithmetic.
    LongWhole value = LongWholeFromDigits(digits);
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    if (exponent >= 0) {
        MultiplyByPower(value, 5, exponent);
        LeadingBits(value, high, low);
        return RoundedExtended(negative, static_cast<int>(BitLength(value) - 1 + exponent), high,
                               low);
    }
    LongWhole divisor{{1}};
    MultiplyByPower(divisor, 5, -exponent);
    const long long shift = std::max(0LL, BitLength(divisor) - BitLength(value) + 66);
    ShiftLeft(value, shift);
    bool inexact = false;
    const LongWhole quotient = Divide(value, divisor, inexact);
    LeadingBits(quotient, high, low);
    return RoundedExtended(negative, static_cast<int>(BitLength(quotient) - 1 - shift + exponent),
                           high, low | (inexact ? 1 : 0));
}

// The decimal point is folded into the exponent, so the value never depends on the
// locale's decimal point.
Extended DecimalValue(Reader& reader) {
    const bool negative = reader.Take('-');
    if (!negative) {
        reader.Take('+');
    }
    std::string digits = TakeDigits(reader);
    long long fractionDigits = 0;
    if (reader.Take('.')) {
        const std::string fraction = TakeDigits(reader);
        digits += fraction;
        fractionDigits = static_cast<long long>(fraction.size());
    }
    if (digits.empty()) {
        return 0;
    }
    return ExactDecimal(negative, digits, ExponentValue(reader) - fractionDigits);
}

} // namespace

// An exponent beyond the extended range gives an infinite value (or 0 for a tiny one); the
// callers refuse what they cannot store.
Extended NumericValue(const std::string& text) {
    Reader reader{text};
    while (reader.Take(' ') || reader.Take('\t') || reader.Take('\n')) {
    }
    if (reader.Take('&')) {
        return AmpersandValue(reader);
    }
    return DecimalValue(reader);
}

} // namespace kel
