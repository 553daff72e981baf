#include "console/Console.h"
#include "console/LongWhole.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kel {

namespace {

constexpr double PositionalLimit = 1e15;
constexpr int SignificantDigits = 16;

struct Decimal {
    bool negative = false;
    std::string digits; // significant digits, first one not 0, trailing zeros removed
    int exponent = 0;   // the value is 0.d1d2d3... times ten to the power (exponent + 1)
};

// Every digit of the stored value: a single-precision value is M * 2^e, which is the whole
// number M * 2^e, or M * 5^-e divided by 10^-e.
Decimal ExactDecimal(Single x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const auto field = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t significand = (bits & 0x7FFFFF) | (field != 0 ? 0x800000u : 0);
    const int binaryExponent = (field != 0 ? field : 1) - 127 - 23;
    LongWhole whole{{significand}};
    int decimalExponent = 0;
    if (binaryExponent >= 0) {
        ShiftLeft(whole, binaryExponent);
    } else {
        MultiplyByPower(whole, 5, -binaryExponent);
        decimalExponent = binaryExponent;
    }
    Decimal decimal;
    decimal.negative = (bits >> 31) != 0;
    decimal.digits = DecimalDigits(whole);
    decimal.exponent = decimalExponent + static_cast<int>(decimal.digits.size()) - 1;
    return decimal;
}

// The stored value rounded to 16 significant digits, to nearest, an exact half to the even
// digit.
Decimal RoundToSignificantDigits(Single x) {
    Decimal decimal = ExactDecimal(x);
    std::string& digits = decimal.digits;
    if (digits.size() > SignificantDigits) {
        const char first = digits[SignificantDigits];
        const bool beyondHalf =
            digits.find_first_not_of('0', SignificantDigits + 1) != std::string::npos;
        const bool odd = (digits[SignificantDigits - 1] - '0') % 2 != 0;
        const bool up = first > '5' || (first == '5' && (beyondHalf || odd));
        digits.resize(SignificantDigits);
        if (up) {
            std::size_t at = digits.size();
            while (at > 0 && digits[at - 1] == '9') {
                digits[--at] = '0';
            }
            if (at == 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++decimal.exponent;
            } else {
                ++digits[at - 1];
            }
        }
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    return decimal;
}

// Nothing before the point when the integer part is 0: .75, not 0.75.
std::string PositionalText(const Decimal& decimal) {
    std::string integerPart;
    std::string fraction;
    const int integerDigits = decimal.exponent + 1;
    for (int i = 0; i < static_cast<int>(decimal.digits.size()); ++i) {
        (i < integerDigits ? integerPart : fraction) += decimal.digits[static_cast<std::size_t>(i)];
    }
    for (int i = static_cast<int>(decimal.digits.size()); i < integerDigits; ++i) {
        integerPart += '0';
    }
    for (int i = integerDigits; i < 0; ++i) {
        fraction.insert(fraction.begin(), '0');
    }
    std::string text = decimal.negative ? "-" : "";
    text += integerPart;
    if (!fraction.empty()) {
        text += "." + fraction;
    }
    return text;
}

// For magnitudes the game never shows: 1E+15, 1.5E-02.
std::string ScientificText(const Decimal& decimal) {
    std::string text = decimal.negative ? "-" : "";
    text += decimal.digits.substr(0, 1);
    if (decimal.digits.size() > 1) {
        text += "." + decimal.digits.substr(1);
    }
    const int size = decimal.exponent < 0 ? -decimal.exponent : decimal.exponent;
    return text + "E" + (decimal.exponent < 0 ? "-" : "+") + (size < 10 ? "0" : "") +
           std::to_string(size);
}

// Single precision can overflow to infinity in a runaway calculation; show a word, not a
// library's spelling of it.
std::string NotFiniteText(double x) {
    if (std::isnan(x)) {
        return "Undefined";
    }
    return x < 0 ? "-Overflow" : "Overflow";
}

} // namespace

std::string NumberText(Single x) {
    const double value = x; // every single-precision value is exact in double precision
    if (value == 0) {
        return "0";
    }
    if (!std::isfinite(value)) {
        return NotFiniteText(value);
    }
    const double magnitude = std::fabs(value);
    if (magnitude < PositionalLimit && value == std::floor(value)) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    const Decimal decimal = RoundToSignificantDigits(x);
    if (magnitude >= 0.1 && magnitude < PositionalLimit) {
        return PositionalText(decimal);
    }
    return ScientificText(decimal);
}

} // namespace kel
