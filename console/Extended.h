#pragma once

// A number with a 64-bit significand, computed in software so that every machine gives the
// same bits. The layout and every result are those of the x87 extended format: an explicit
// integer bit, a 15-bit exponent, signed zeros, subnormals, infinities and the x87's quiet
// NaNs. Every operation rounds once, to nearest with ties to even.

#include <bit>
#include <cstdint>
#include <type_traits>

namespace kel {

struct Extended {
    std::uint64_t significand = 0;  // bit 63 is the integer bit
    std::uint16_t signExponent = 0; // the sign in bit 15, the exponent biased by 16383 below it

    static constexpr int Bias = 16383;
    static constexpr std::uint16_t MaxExponent = 0x7FFF;
    static constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;

    constexpr Extended() = default;
    // Whole numbers and both binary formats convert exactly, so the conversions are implicit
    // and mixed expressions read as they would with a built-in type.
    // Every integer type has its own constructor, so that no size or signedness of int,
    // long or size_t on any platform makes a conversion ambiguous.
    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)constexpr Extended(T value)
        : Extended(FromInteger(value)) {}
    constexpr Extended(float value)
        : Extended(FromBinary(__builtin_bit_cast(std::uint32_t, value), 8, 23)) {}
    constexpr Extended(double value)
        : Extended(FromBinary(__builtin_bit_cast(std::uint64_t, value), 11, 52)) {}

    // Truncation towards zero, for values already known to be whole and within 16 bits.
    explicit operator std::int16_t() const;

    static constexpr Extended FromBits(std::uint16_t signExponent, std::uint64_t significand) {
        Extended x;
        x.signExponent = signExponent;
        x.significand = significand;
        return x;
    }

    friend Extended operator+(Extended a, Extended b);
    friend Extended operator-(Extended a, Extended b);
    friend Extended operator*(Extended a, Extended b);
    friend Extended operator/(Extended a, Extended b);
    friend constexpr Extended operator-(Extended a) {
        return FromBits(static_cast<std::uint16_t>(a.signExponent ^ 0x8000u), a.significand);
    }

    // NaN is unordered: every comparison with it is false, except !=.
    friend bool operator==(Extended a, Extended b);
    friend bool operator<(Extended a, Extended b);
    friend bool operator<=(Extended a, Extended b);
    friend bool operator>(Extended a, Extended b) { return b < a; }
    friend bool operator>=(Extended a, Extended b) { return b <= a; }

  private:
    template <typename T>
    static constexpr Extended FromInteger(T value) {
        if constexpr (std::is_signed_v<T>) {
            const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
            return FromWhole(value < 0, value < 0 ? std::uint64_t{0} - widened : widened);
        } else {
            return FromWhole(false, static_cast<std::uint64_t>(value));
        }
    }

    static constexpr Extended FromWhole(bool negative, std::uint64_t magnitude) {
        if (magnitude == 0) {
            return FromBits(negative ? 0x8000 : 0, 0);
        }
        const int shift = std::countl_zero(magnitude);
        return FromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (Bias + 63 - shift)),
                        magnitude << shift);
    }

    // An IEEE binary format widened: exact, subnormals become normal; a signalling NaN comes
    // out quiet, with its payload at the top of the significand.
    static constexpr Extended FromBinary(std::uint64_t bits, int exponentBits, int fractionBits) {
        const int total = exponentBits + fractionBits;
        const bool negative = (bits >> total) & 1;
        const std::uint16_t sign = negative ? 0x8000 : 0;
        const auto exponentMask = static_cast<std::uint32_t>((1u << exponentBits) - 1);
        const auto exponent = static_cast<std::uint32_t>(bits >> fractionBits) & exponentMask;
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << fractionBits) - 1);
        const int binaryBias = static_cast<int>(exponentMask >> 1);
        if (exponent == exponentMask) {
            if (fraction == 0) {
                return FromBits(sign | MaxExponent, IntegerBit);
            }
            return FromBits(sign | MaxExponent,
                            IntegerBit | QuietBit | (fraction << (63 - fractionBits)));
        }
        if (exponent == 0) {
            if (fraction == 0) {
                return FromBits(sign, 0);
            }
            const int shift = std::countl_zero(fraction);
            return FromBits(static_cast<std::uint16_t>(
                                sign | (Bias + 1 - binaryBias - (shift - (63 - fractionBits)))),
                            fraction << shift);
        }
        return FromBits(
            static_cast<std::uint16_t>(sign | (static_cast<int>(exponent) - binaryBias + Bias)),
            IntegerBit | (fraction << (63 - fractionBits)));
    }
};

// Storing into single precision: round to nearest, to infinity beyond the range, into the
// subnormals of single below it.
float ToSingle(Extended value);
double ToDouble(Extended value);

bool IsFinite(Extended value);
bool IsNaN(Extended value);
constexpr Extended Abs(Extended value) {
    return Extended::FromBits(static_cast<std::uint16_t>(value.signExponent & 0x7FFF),
                              value.significand);
}
// Towards minus infinity.
Extended Floor(Extended value);
// To the nearest whole value, halves to the even one.
Extended RoundToInteger(Extended value);

// The value (high * 2^64 + low) / 2^127 * 2^exponent rounded once to the format, where the
// top bit of `high` is set. The lowest bit of `low` may stand for any bits beyond it.
Extended RoundedExtended(bool negative, int exponent, std::uint64_t high, std::uint64_t low);

} // namespace kel
