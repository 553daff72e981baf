#pragma once

// The x87 extended format of this machine's long double, as the reference that the software
// Extended type is compared with bit for bit. Only where long double is that format is
// KEL_HARDWARE_EXTENDED defined; elsewhere there is nothing to compare with.

#include "console/Extended.h"
#include "console/LongWhole.h"

#include <cfloat>

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define KEL_HARDWARE_EXTENDED 1

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace kel::hardware {

inline long double ToHardware(Extended x) {
    long double h = 0;
    unsigned char bytes[sizeof h] = {};
    std::memcpy(bytes, &x.significand, 8);
    std::memcpy(bytes + 8, &x.signExponent, 2);
    std::memcpy(&h, bytes, sizeof h);
    return h;
}

inline Extended FromHardware(long double h) {
    unsigned char bytes[sizeof h];
    std::memcpy(bytes, &h, sizeof h);
    Extended x;
    std::memcpy(&x.significand, bytes, 8);
    std::memcpy(&x.signExponent, bytes + 8, 2);
    return x;
}

inline bool SameBits(Extended a, Extended b) {
    return a.significand == b.significand && a.signExponent == b.signExponent;
}

template <typename T>
std::uint64_t BitsOf(T value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// Operands that reach the corners of the format: plain random bits (invalid encodings
// among them), values near powers of two, the ends of the exponent range, subnormals,
// zeros, infinities, NaNs, small whole numbers and significands with few bits set.
inline Extended Operand(std::mt19937_64& random) {
    const std::uint64_t bits = random();
    const auto exponent = static_cast<std::uint16_t>(1 + random() % 0x7FFE);
    const std::uint16_t sign = (random() & 1) != 0 ? 0x8000 : 0;
    switch (random() % 10) {
    case 0:
        return Extended::FromBits(static_cast<std::uint16_t>(random()), bits);
    case 1: {
        const std::uint64_t delta = random() % 8;
        return Extended::FromBits(sign | exponent, (random() & 1) != 0
                                                       ? Extended::IntegerBit + delta
                                                       : ~std::uint64_t{0} - delta);
    }
    case 2: {
        const auto edge = static_cast<std::uint16_t>((random() & 1) != 0 ? 1 + random() % 80
                                                                         : 0x7FFE - random() % 80);
        return Extended::FromBits(sign | edge, bits | Extended::IntegerBit);
    }
    case 3:
        return Extended::FromBits(sign, (bits & ~Extended::IntegerBit) >> (random() % 64));
    case 4: {
        switch (random() % 6) {
        case 0:
            return Extended::FromBits(sign, 0);
        case 1:
            return Extended::FromBits(sign | 0x7FFF, Extended::IntegerBit);
        case 2: // quiet NaN with a payload
            return Extended::FromBits(sign | 0x7FFF,
                                      bits | Extended::IntegerBit | Extended::QuietBit);
        case 3: // signalling NaN
            return Extended::FromBits(sign | 0x7FFF,
                                      ((bits & ~Extended::QuietBit) | 1) | Extended::IntegerBit);
        case 4:
            return Extended::FromBits(0xFFFF, Extended::IntegerBit | Extended::QuietBit);
        default: // pseudo-denormal
            return Extended::FromBits(sign, bits | Extended::IntegerBit);
        }
    }
    case 5:
        return Extended(static_cast<std::int64_t>(bits % 2000001) - 1000000);
    case 6: {
        std::uint64_t sparse = Extended::IntegerBit;
        for (int i = static_cast<int>(random() % 4); i > 0; --i) {
            sparse |= std::uint64_t{1} << (random() % 63);
        }
        return Extended::FromBits(
            sign | static_cast<std::uint16_t>(Extended::Bias - 40 + random() % 80), sparse);
    }
    case 7: {
        float f = 0;
        const auto fbits = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &fbits, sizeof f);
        return Extended(f);
    }
    default:
        return Extended::FromBits(sign | exponent, bits | Extended::IntegerBit);
    }
}

// A second operand, often with an exponent close to the first so that sums cancel and
// carry, and products and quotients land at the ends of the range.
inline Extended PartnerOperand(std::mt19937_64& random, Extended first) {
    Extended second = Operand(random);
    if ((random() & 1) != 0) {
        const int field = first.signExponent & 0x7FFF;
        const int moved = std::clamp(field + static_cast<int>(random() % 141) - 70, 1, 0x7FFE);
        second =
            Extended::FromBits(static_cast<std::uint16_t>((second.signExponent & 0x8000) | moved),
                               second.significand | Extended::IntegerBit);
    }
    return second;
}

// An encoding the x87 accepts as an operand: anything but unnormals, pseudo-infinities and
// pseudo-NaNs.
inline bool IsCanonical(Extended x) {
    const int field = x.signExponent & 0x7FFF;
    const bool integerBit = (x.significand & Extended::IntegerBit) != 0;
    return field == 0 || integerBit;
}

// How the line was read before the software reader: the same text cleaned into digits and
// an exponent, converted by the C library.
inline long double LibraryDecimalValue(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t\n");
    if (at == std::string::npos) {
        return 0;
    }
    const auto peek = [&] { return at < text.size() ? text[at] : '\0'; };
    const auto digits = [&] {
        std::string run;
        while (peek() >= '0' && peek() <= '9') {
            run += text[at++];
        }
        return run;
    };
    const bool negative = peek() == '-';
    if (negative || peek() == '+') {
        ++at;
    }
    std::string mantissa = digits();
    long long fractionDigits = 0;
    if (peek() == '.') {
        ++at;
        const std::string fraction = digits();
        mantissa += fraction;
        fractionDigits = static_cast<long long>(fraction.size());
    }
    if (mantissa.empty()) {
        return 0;
    }
    long long exponent = 0;
    const char letter = peek();
    if (letter == 'e' || letter == 'E' || letter == 'd' || letter == 'D') {
        ++at;
        const bool negativeExponent = peek() == '-';
        if (negativeExponent || peek() == '+') {
            ++at;
        }
        for (const char digit : digits()) {
            exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000'000LL);
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    const std::string cleaned =
        (negative ? "-" : "") + mantissa + "e" + std::to_string(exponent - fractionDigits);
    return std::strtold(cleaned.c_str(), nullptr);
}

// Random decimal text: 1 to 80 digits, a point somewhere or nowhere, an exponent from -5000
// to 5000 or none.
inline std::string RandomDecimalText(std::mt19937_64& random) {
    std::string text = (random() & 3) == 0 ? "-" : "";
    const auto count = static_cast<int>(1 + random() % 80);
    const int point = static_cast<int>(random() % (count + 8));
    for (int i = 0; i < count; ++i) {
        if (i == point) {
            text += '.';
        }
        text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 8 != 0) {
        // Half the exponents aim at the ends of the range: overflow, the subnormals, zero.
        const long long integerDigits = std::min(point, count);
        const long long edge = (random() & 1) != 0 ? 4900 + static_cast<long long>(random() % 40)
                                                   : -4970 + static_cast<long long>(random() % 60);
        const long long exponent = (random() & 1) != 0
                                       ? static_cast<long long>(random() % 10001) - 5000
                                       : edge - integerDigits;
        text += (random() & 1) != 0 ? 'E' : 'd';
        text += std::to_string(exponent);
    }
    return text;
}

// The exact decimal expansion of the point halfway between two neighbouring values, or of
// a neighbouring value itself, with the last digit sometimes moved by one: the hardest
// texts to round.
inline std::string RandomHalfwayText(std::mt19937_64& random) {
    const auto field = static_cast<int>((random() & 1) != 0   ? random() % 0x7FFF
                                        : (random() & 1) != 0 ? random() % 80
                                                              : 16383 - 70 + random() % 140);
    const std::uint64_t significand = random() | (field != 0 ? Extended::IntegerBit : 0);
    const bool halfway = (random() & 3) != 0;
    // The value is whole * 2^power.
    LongWhole whole{
        {static_cast<std::uint32_t>(significand), static_cast<std::uint32_t>(significand >> 32)}};
    MultiplyAdd(whole, 1, 0); // drops a leading zero limb
    long long power = (field != 0 ? field : 1) - Extended::Bias - 63;
    if (halfway) {
        ShiftLeft(whole, 1);
        MultiplyAdd(whole, 1, 1);
        --power;
    }
    long long decimalExponent = 0;
    if (power >= 0) {
        ShiftLeft(whole, power);
    } else {
        MultiplyByPower(whole, 5, -power);
        decimalExponent = power;
    }
    std::string digits = DecimalDigits(whole);
    if ((random() & 3) == 0) {
        char& last = digits.back();
        last = last == '0'   ? '1'
               : last == '9' ? '8'
                             : static_cast<char>(last + ((random() & 1) != 0 ? 1 : -1));
    }
    return digits + "e" + std::to_string(decimalExponent);
}

} // namespace kel::hardware

#endif
