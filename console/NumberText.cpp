#include "console/Console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kel {

namespace {

constexpr double PositionalLimit = 1e15;
constexpr int SignificantDigits = 16;

struct Decimal {
    bool negative = false;
    std::string digits; // significant digits, first one not 0, trailing zeros removed
    int exponent = 0;   // the value is 0.d1d2d3... times ten to the power (exponent + 1)
};

// The stored value rounded to 16 significant digits, to nearest.
Decimal RoundToSignificantDigits(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", SignificantDigits - 1, x);
    Decimal decimal;
    const char* p = text;
    if (*p == '-') {
        decimal.negative = true;
        ++p;
    }
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            decimal.digits += *p;
        }
    }
    decimal.exponent = std::atoi(p + 1);
    decimal.digits.erase(decimal.digits.find_last_not_of('0') + 1);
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
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%+03d", decimal.exponent);
    return text + exponent;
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
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    const Decimal decimal = RoundToSignificantDigits(value);
    if (magnitude >= 0.1 && magnitude < PositionalLimit) {
        return PositionalText(decimal);
    }
    return ScientificText(decimal);
}

} // namespace kel
