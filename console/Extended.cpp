#include "console/Extended.h"

#include <bit>
#include <cstring>
#include <optional>
#include <utility>

namespace kel {

namespace {

constexpr std::uint64_t HighBit = std::uint64_t{1} << 63;
constexpr std::uint16_t SignBit = 0x8000;

// The x87's answer to an invalid operation: a negative quiet NaN with no payload.
constexpr Extended DefaultNaN =
    Extended::FromBits(SignBit | Extended::MaxExponent, Extended::IntegerBit | Extended::QuietBit);

enum class Kind { Zero, Finite, Infinite, NaN, Invalid };

int ExponentField(Extended x) {
    return x.signExponent & Extended::MaxExponent;
}
bool IsNegative(Extended x) {
    return (x.signExponent & SignBit) != 0;
}

// Encodings whose integer bit disagrees with the exponent (unnormals, pseudo-infinities,
// pseudo-NaNs) are invalid operands for the x87. A pseudo-denormal, exponent 0 with the
// integer bit set, is accepted and means what its bits say.
Kind KindOf(Extended x) {
    const int exponent = ExponentField(x);
    const bool integerBit = (x.significand & Extended::IntegerBit) != 0;
    if (exponent == Extended::MaxExponent) {
        if (!integerBit) {
            return Kind::Invalid;
        }
        return (x.significand << 1) == 0 ? Kind::Infinite : Kind::NaN;
    }
    if (exponent == 0) {
        return x.significand == 0 ? Kind::Zero : Kind::Finite;
    }
    return integerBit ? Kind::Finite : Kind::Invalid;
}

// A finite non-zero value as significand * 2^(exponent - 63), the significand's top bit set.
struct Unpacked {
    bool negative;
    int exponent;
    std::uint64_t significand;
};

Unpacked Unpack(Extended x) {
    const int field = ExponentField(x);
    if (field != 0) {
        return {IsNegative(x), field - Extended::Bias, x.significand};
    }
    const int shift = std::countl_zero(x.significand);
    return {IsNegative(x), 1 - Extended::Bias - shift, x.significand << shift};
}

Extended Infinity(bool negative) {
    return Extended::FromBits((negative ? SignBit : 0) | Extended::MaxExponent,
                              Extended::IntegerBit);
}

Extended Zero(bool negative) {
    return Extended::FromBits(negative ? SignBit : 0, 0);
}

Extended Quieted(Extended x) {
    return Extended::FromBits(x.signExponent, x.significand | Extended::QuietBit);
}

// With two NaNs the x87 keeps a quiet one over a signalling one, else the larger significand.
Extended PropagateNaN(Extended a, Extended b) {
    const bool aNaN = KindOf(a) == Kind::NaN;
    const bool bNaN = KindOf(b) == Kind::NaN;
    if (aNaN && bNaN) {
        const bool aQuiet = (a.significand & Extended::QuietBit) != 0;
        const bool bQuiet = (b.significand & Extended::QuietBit) != 0;
        if (aQuiet != bQuiet) {
            return aQuiet ? a : b;
        }
        if (a.significand != b.significand) {
            return Quieted(a.significand > b.significand ? a : b);
        }
        // Equal significands: the sign of the positive one wins.
        return Quieted(IsNegative(a) ? b : a);
    }
    return Quieted(aNaN ? a : b);
}

// The product of two 64-bit numbers, exactly, from 32-bit halves.
void Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t ll = aLow * bLow;
    const std::uint64_t lh = aLow * bHigh;
    const std::uint64_t hl = aHigh * bLow;
    const std::uint64_t hh = aHigh * bHigh;
    const std::uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    low = (middle << 32) | (ll & 0xFFFFFFFFu);
    high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
}

// Shifts the 128-bit number right, folding every bit shifted out into the lowest bit.
void ShiftRightSticky(std::uint64_t& high, std::uint64_t& low, int shift) {
    if (shift <= 0) {
        return;
    }
    if (shift >= 128) {
        low = (high | low) != 0 ? 1 : 0;
        high = 0;
    } else if (shift >= 64) {
        const int inner = shift - 64;
        const std::uint64_t lost = low | (inner == 0 ? 0 : high << (64 - inner));
        low = (high >> inner) | (lost != 0 ? 1 : 0);
        high = 0;
    } else {
        const std::uint64_t lost = low << (64 - shift);
        low = (low >> shift) | (high << (64 - shift)) | (lost != 0 ? 1 : 0);
        high >>= shift;
    }
}

// Shifts left so that the top bit of `high` is set; returns the distance.
int Normalize(std::uint64_t& high, std::uint64_t& low) {
    int shift = 0;
    if (high == 0) {
        high = low;
        low = 0;
        shift = 64;
    }
    const int inner = std::countl_zero(high);
    if (inner > 0) {
        high = (high << inner) | (low >> (64 - inner));
        low <<= inner;
    }
    return shift + inner;
}

// Sums and differences of finite values; `b` is already negated for a subtraction.
Extended AddFinite(Extended a, Extended b) {
    const Kind aKind = KindOf(a);
    const Kind bKind = KindOf(b);
    if (aKind == Kind::Zero && bKind == Kind::Zero) {
        return Zero(IsNegative(a) && IsNegative(b));
    }
    if (bKind == Kind::Zero) {
        const Unpacked x = Unpack(a);
        return RoundedExtended(x.negative, x.exponent, x.significand, 0);
    }
    if (aKind == Kind::Zero) {
        const Unpacked x = Unpack(b);
        return RoundedExtended(x.negative, x.exponent, x.significand, 0);
    }
    Unpacked x = Unpack(a);
    Unpacked y = Unpack(b);
    if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
        std::swap(x, y);
    }
    std::uint64_t high = y.significand;
    std::uint64_t low = 0;
    ShiftRightSticky(high, low, x.exponent - y.exponent);
    if (x.negative == y.negative) {
        std::uint64_t sum = x.significand + high;
        if (sum >= high) {
            return RoundedExtended(x.negative, x.exponent, sum, low);
        }
        // A carry out of the top: one place to the right, the carry becoming the top bit.
        ShiftRightSticky(sum, low, 1);
        return RoundedExtended(x.negative, x.exponent + 1, sum | HighBit, low);
    }
    std::uint64_t differenceLow = std::uint64_t{0} - low;
    std::uint64_t differenceHigh = x.significand - high - (low != 0 ? 1 : 0);
    if (differenceHigh == 0 && differenceLow == 0) {
        return Zero(false); // an exact cancellation is +0 when rounding to nearest
    }
    const int shift = Normalize(differenceHigh, differenceLow);
    return RoundedExtended(x.negative, x.exponent - shift, differenceHigh, differenceLow);
}

// An invalid encoding among the operands gives the default NaN, and otherwise a NaN among
// them is passed on; nothing when both are numbers.
std::optional<Extended> NaNResult(Extended a, Kind aKind, Extended b, Kind bKind) {
    if (aKind == Kind::Invalid || bKind == Kind::Invalid) {
        return DefaultNaN;
    }
    if (aKind == Kind::NaN || bKind == Kind::NaN) {
        return PropagateNaN(a, b);
    }
    return std::nullopt;
}

Extended Add(Extended a, Extended b, bool subtract) {
    const Kind aKind = KindOf(a);
    const Kind bKind = KindOf(b);
    if (const std::optional<Extended> nan = NaNResult(a, aKind, b, bKind)) {
        return *nan;
    }
    if (subtract) {
        b = -b;
    }
    if (aKind == Kind::Infinite || bKind == Kind::Infinite) {
        if (aKind == Kind::Infinite && bKind == Kind::Infinite && IsNegative(a) != IsNegative(b)) {
            return DefaultNaN;
        }
        return aKind == Kind::Infinite ? a : b;
    }
    return AddFinite(a, b);
}

// Quotient bits one at a time: 66 of them give the 64 kept, a rounding bit and one more,
// and the remainder says whether anything lies beyond.
Extended DivideFinite(bool negative, Unpacked x, Unpacked y) {
    std::uint64_t remainder = x.significand;
    bool remainderTop = false; // the 65th bit of the remainder
    std::uint64_t quotientHigh = 0;
    std::uint64_t quotientLow = 0;
    for (int i = 0; i < 66; ++i) {
        const bool bit = remainderTop || remainder >= y.significand;
        if (bit) {
            remainder -= y.significand;
        }
        quotientHigh = (quotientHigh << 1) | (quotientLow >> 63);
        quotientLow = (quotientLow << 1) | (bit ? 1 : 0);
        remainderTop = (remainder >> 63) != 0;
        remainder <<= 1;
    }
    const bool inexact = remainder != 0 || remainderTop;
    // The quotient is below 2^66 and at least 2^64: its top bit says where the point is.
    const int exponent = x.exponent - y.exponent - ((quotientHigh & 2) != 0 ? 0 : 1);
    Normalize(quotientHigh, quotientLow);
    return RoundedExtended(negative, exponent, quotientHigh, quotientLow | (inexact ? 1 : 0));
}

} // namespace

Extended RoundedExtended(bool negative, int exponent, std::uint64_t high, std::uint64_t low) {
    int biased = exponent + Extended::Bias;
    if (biased <= 0) {
        // Below the normal range the significand loses bits on the right instead; a result
        // that rounds up into the integer bit is the smallest normal number.
        ShiftRightSticky(high, low, 1 - biased);
        biased = 0;
    }
    const bool roundUp = low > HighBit || (low == HighBit && (high & 1) != 0);
    if (roundUp) {
        ++high;
        if (high == 0) {
            high = Extended::IntegerBit;
            ++biased;
        } else if (biased == 0 && (high & Extended::IntegerBit) != 0) {
            biased = 1;
        }
    }
    if (biased >= Extended::MaxExponent) {
        return Infinity(negative);
    }
    return Extended::FromBits(static_cast<std::uint16_t>((negative ? SignBit : 0) | biased), high);
}

Extended operator+(Extended a, Extended b) {
    return Add(a, b, false);
}
Extended operator-(Extended a, Extended b) {
    return Add(a, b, true);
}

Extended operator*(Extended a, Extended b) {
    const Kind aKind = KindOf(a);
    const Kind bKind = KindOf(b);
    if (const std::optional<Extended> nan = NaNResult(a, aKind, b, bKind)) {
        return *nan;
    }
    const bool negative = IsNegative(a) != IsNegative(b);
    if (aKind == Kind::Infinite || bKind == Kind::Infinite) {
        if (aKind == Kind::Zero || bKind == Kind::Zero) {
            return DefaultNaN;
        }
        return Infinity(negative);
    }
    if (aKind == Kind::Zero || bKind == Kind::Zero) {
        return Zero(negative);
    }
    const Unpacked x = Unpack(a);
    const Unpacked y = Unpack(b);
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    Multiply(x.significand, y.significand, high, low);
    const int shift = Normalize(high, low);
    return RoundedExtended(negative, x.exponent + y.exponent + 1 - shift, high, low);
}

Extended operator/(Extended a, Extended b) {
    const Kind aKind = KindOf(a);
    const Kind bKind = KindOf(b);
    if (const std::optional<Extended> nan = NaNResult(a, aKind, b, bKind)) {
        return *nan;
    }
    const bool negative = IsNegative(a) != IsNegative(b);
    if (aKind == Kind::Infinite) {
        return bKind == Kind::Infinite ? DefaultNaN : Infinity(negative);
    }
    if (bKind == Kind::Infinite) {
        return Zero(negative);
    }
    if (bKind == Kind::Zero) {
        return aKind == Kind::Zero ? DefaultNaN : Infinity(negative);
    }
    if (aKind == Kind::Zero) {
        return Zero(negative);
    }
    return DivideFinite(negative, Unpack(a), Unpack(b));
}

namespace {

// -1, 0 or 1 for ordered values; 2 when either is not a number.
int Compare(Extended a, Extended b) {
    const Kind aKind = KindOf(a);
    const Kind bKind = KindOf(b);
    if (aKind == Kind::NaN || bKind == Kind::NaN || aKind == Kind::Invalid ||
        bKind == Kind::Invalid) {
        return 2;
    }
    if (aKind == Kind::Zero && bKind == Kind::Zero) {
        return 0;
    }
    const auto magnitude = [](Extended x, Kind kind) -> Unpacked {
        if (kind == Kind::Zero) {
            return {IsNegative(x), -100000, 0};
        }
        if (kind == Kind::Infinite) {
            return {IsNegative(x), 100000, 0};
        }
        return Unpack(x);
    };
    const Unpacked x = magnitude(a, aKind);
    const Unpacked y = magnitude(b, bKind);
    const bool xNegative = x.negative && aKind != Kind::Zero;
    const bool yNegative = y.negative && bKind != Kind::Zero;
    if (xNegative != yNegative) {
        return xNegative ? -1 : 1;
    }
    int order = 0;
    if (x.exponent != y.exponent) {
        order = x.exponent < y.exponent ? -1 : 1;
    } else if (x.significand != y.significand) {
        order = x.significand < y.significand ? -1 : 1;
    }
    return xNegative ? -order : order;
}

} // namespace

bool operator==(Extended a, Extended b) {
    return Compare(a, b) == 0;
}
bool operator<(Extended a, Extended b) {
    return Compare(a, b) == -1;
}
bool operator<=(Extended a, Extended b) {
    const int order = Compare(a, b);
    return order == -1 || order == 0;
}

bool IsFinite(Extended value) {
    return ExponentField(value) != Extended::MaxExponent;
}

bool IsNaN(Extended value) {
    const Kind kind = KindOf(value);
    return kind == Kind::NaN || kind == Kind::Invalid;
}

namespace {

// Whole values, or NaN and infinity, that a rounding to a whole value leaves unchanged apart
// from quieting a NaN. Returns false for the ones that need rounding.
bool RoundingLeavesAlone(Extended value, Extended& result) {
    const Kind kind = KindOf(value);
    if (kind == Kind::Invalid) {
        result = DefaultNaN;
        return true;
    }
    if (kind == Kind::NaN) {
        result = Quieted(value);
        return true;
    }
    if (kind == Kind::Infinite || kind == Kind::Zero ||
        ExponentField(value) >= Extended::Bias + 63) {
        result = value;
        return true;
    }
    return false;
}

// Rounds a finite non-zero value to a whole one, with `up` deciding from the fraction (its
// top bit is the half) and the parity of the whole part whether the magnitude goes up.
template <typename Decide>
Extended RoundWhole(Extended value, Decide up) {
    Extended result;
    if (RoundingLeavesAlone(value, result)) {
        return result;
    }
    const Unpacked x = Unpack(value);
    if (x.exponent < 0) {
        // Below one: the fraction is the whole significand, seen from further right.
        std::uint64_t high = x.significand;
        std::uint64_t low = 0;
        ShiftRightSticky(high, low, -x.exponent - 1);
        const std::uint64_t fraction = high | (low != 0 ? 1 : 0);
        return up(fraction, false, x.negative) ? (x.negative ? Extended(-1) : Extended(1))
                                               : Zero(x.negative);
    }
    const int fractionBits = 63 - x.exponent;
    if (fractionBits == 0) {
        return value;
    }
    const std::uint64_t wholePart = x.significand >> fractionBits;
    const std::uint64_t fraction = x.significand << (64 - fractionBits);
    std::uint64_t rounded = wholePart + (up(fraction, (wholePart & 1) != 0, x.negative) ? 1 : 0);
    const Extended magnitude(rounded);
    return x.negative ? -magnitude : magnitude;
}

} // namespace

Extended Floor(Extended value) {
    return RoundWhole(value, [](std::uint64_t fraction, bool, bool negative) {
        return negative && fraction != 0;
    });
}

Extended RoundToInteger(Extended value) {
    return RoundWhole(value, [](std::uint64_t fraction, bool odd, bool) {
        return fraction > HighBit || (fraction == HighBit && odd);
    });
}

Extended::operator std::int16_t() const {
    const Extended whole = RoundWhole(*this, [](std::uint64_t, bool, bool) { return false; });
    if (KindOf(whole) != Kind::Finite) {
        return 0;
    }
    const Unpacked x = Unpack(whole);
    if (x.exponent > 14) {
        return x.negative ? INT16_MIN : 0; // out of range: no meaningful answer
    }
    const auto magnitude = static_cast<std::int32_t>(x.significand >> (63 - x.exponent));
    return static_cast<std::int16_t>(x.negative ? -magnitude : magnitude);
}

namespace {

// Narrowing into an IEEE binary format, as the x87 stores into memory.
std::uint64_t ToBinary(Extended value, int exponentBits, int fractionBits) {
    const Kind kind = KindOf(value);
    const int total = exponentBits + fractionBits;
    const std::uint64_t sign = IsNegative(value) ? std::uint64_t{1} << total : 0;
    const std::uint64_t infinity = ((std::uint64_t{1} << exponentBits) - 1) << fractionBits;
    const std::uint64_t quiet = std::uint64_t{1} << (fractionBits - 1);
    if (kind == Kind::Invalid) {
        return (std::uint64_t{1} << total) | infinity | quiet;
    }
    if (kind == Kind::NaN) {
        // The payload's top bits, quiet.
        return sign | infinity | quiet | ((value.significand << 1) >> (64 - fractionBits));
    }
    if (kind == Kind::Infinite) {
        return sign | infinity;
    }
    if (kind == Kind::Zero) {
        return sign;
    }
    const Unpacked x = Unpack(value);
    int biased = x.exponent + ((1 << (exponentBits - 1)) - 1);
    // All the bits of the format are kept of a normal result, fewer of a subnormal one.
    const int shift = 63 - fractionBits + (biased >= 1 ? 0 : 1 - biased);
    if (biased < 1) {
        biased = 0;
    }
    if (biased >= (1 << exponentBits) - 1) {
        return sign | infinity;
    }
    std::uint64_t kept = 0;
    std::uint64_t rest = 0;
    std::uint64_t half = 0;
    if (shift >= 65) {
        rest = 1;
        half = 2;
    } else if (shift == 64) {
        rest = x.significand;
        half = HighBit;
    } else {
        kept = x.significand >> shift;
        rest = x.significand & ((std::uint64_t{1} << shift) - 1);
        half = std::uint64_t{1} << (shift - 1);
    }
    if (rest > half || (rest == half && (kept & 1) != 0)) {
        ++kept;
    }
    // A carry out of the significand moves into the exponent field by itself.
    const std::uint64_t magnitude =
        (static_cast<std::uint64_t>(biased == 0 ? 0 : biased - 1) << fractionBits) + kept;
    return sign | (magnitude >= infinity ? infinity : magnitude);
}

} // namespace

float ToSingle(Extended value) {
    const auto bits = static_cast<std::uint32_t>(ToBinary(value, 8, 23));
    float result = 0;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

double ToDouble(Extended value) {
    const std::uint64_t bits = ToBinary(value, 11, 52);
    double result = 0;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

} // namespace kel
