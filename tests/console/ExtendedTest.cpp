// Results of the extended type worked out by hand, so that a machine without the x87 (where
// the differential tests have nothing to compare with) still checks the rounding.

#include "console/Values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kel {
namespace {

// The significand carries its leading integer bit openly, and the sign is the top bit of
// signExponent. The value is significand / 2^63 x 2^(exponent - 0x3FFF), so 0x3FFF with
// 0x8000000000000000 is 1 and 0xBFFF with the same significand is -1.
constexpr Extended Bits(std::uint16_t signExponent, std::uint64_t significand) {
    return Extended::FromBits(signExponent, significand);
}

constexpr Extended One = Bits(0x3FFF, 0x8000000000000000);
constexpr Extended MinNormal = Bits(0x0001, 0x8000000000000000);
// An exponent field of 0 scales like a field of 1, so this lowest bit is worth 2^-16445 while
// MinNormal is 2^-16382.
constexpr Extended MinSubnormal = Bits(0x0000, 0x0000000000000001);
constexpr Extended Max = Bits(0x7FFE, 0xFFFFFFFFFFFFFFFF);
constexpr Extended Infinity = Bits(0x7FFF, 0x8000000000000000);
// The quiet NaN that the x87 delivers for an invalid operation: the sign is set and so is the bit
// below the integer bit.
constexpr Extended DefaultNaN = Bits(0xFFFF, 0xC000000000000000);

// Copies out the pattern because comparing floats would take -0 for 0 and could not match a NaN or
// its payload.
std::uint32_t SingleBits(Single x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

::testing::AssertionResult SameBits(Extended got, Extended expected) {
    // The fields are compared instead of using ==, which holds 0 equal to -0 and a NaN unequal to
    // itself.
    if (got.signExponent == expected.signExponent && got.significand == expected.significand) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::hex << "got " << got.signExponent << ':' << got.significand << ", expected "
           << expected.signExponent << ':' << expected.significand;
}

TEST(Extended, ArithmeticRoundsOnceToNearestEven) {
    struct Case {
        const char* what;
        Extended got;
        Extended expected;
    };
    // The unit in the last place of 1 is 2^-63, and exponent 0x3FBF lies 64 below 0x3FFF, so
    // Bits(0x3FBF, 0x8000000000000000) is exactly half of it: a tie that leaves an even
    // significand alone and lifts an odd one. The same distance separates 0x7FBE from Max, whose
    // significand is odd, so that tie carries into infinity. Below MinNormal the exponent stays 0
    // and the significand counts multiples of 2^-16445, so 1.5 of them tie to 2.
    const std::vector<Case> cases = {
        {"1/10", Extended(1) / 10, Bits(0x3FFB, 0xCCCCCCCCCCCCCCCD)},
        {"1/3", Extended(1) / 3, Bits(0x3FFD, 0xAAAAAAAAAAAAAAAB)},
        {"2/3", Extended(2) / 3, Bits(0x3FFE, 0xAAAAAAAAAAAAAAAB)},
        {"half an ulp onto an even significand", One + Bits(0x3FBF, 0x8000000000000000), One},
        {"half an ulp onto an odd significand",
         Bits(0x3FFF, 0x8000000000000001) + Bits(0x3FBF, 0x8000000000000000),
         Bits(0x3FFF, 0x8000000000000002)},
        {"just over half an ulp", One + Bits(0x3FBF, 0x8000000000000001),
         Bits(0x3FFF, 0x8000000000000001)},
        {"a borrow across the point, exact", One - Bits(0x3FBF, 0x8000000000000000),
         Bits(0x3FFE, 0xFFFFFFFFFFFFFFFF)},
        {"the carry of a product",
         Bits(0x3FFF, 0xFFFFFFFFFFFFFFFF) * Bits(0x3FFF, 0xFFFFFFFFFFFFFFFF),
         Bits(0x4000, 0xFFFFFFFFFFFFFFFE)},
        {"exact cancellation is +0", Extended(5) - Extended(5), Bits(0x0000, 0)},
        {"-0 + -0", -Extended(0) + -Extended(0), Bits(0x8000, 0)},
        {"+0 + -0", Extended(0) + -Extended(0), Bits(0x0000, 0)},
        {"a product of signed zeros", -Extended(0) * 3, Bits(0x8000, 0)},
        {"half the smallest normal", MinNormal / 2, Bits(0x0000, 0x4000000000000000)},
        {"a subnormal sum reaching the normals", Bits(0x0000, 0x7FFFFFFFFFFFFFFF) + MinSubnormal,
         MinNormal},
        {"half the smallest subnormal is an even 0", MinSubnormal / 2, Bits(0x0000, 0)},
        {"three halves of it round to two", MinSubnormal * 1.5, Bits(0x0000, 2)},
        {"beyond the largest value", Max * 2, Infinity},
        {"rounding up past the largest value", Max + Bits(0x7FBE, 0x8000000000000000), Infinity},
        {"below it by less than half an ulp", Max + Bits(0x7FBD, 0xFFFFFFFFFFFFFFFF), Max},
        {"infinity minus infinity", Infinity - Infinity, DefaultNaN},
        {"zero over zero", Extended(0) / 0, DefaultNaN},
        {"infinity times zero", Infinity * 0, DefaultNaN},
        {"one over minus zero", Extended(1) / -Extended(0), -Infinity},
        {"a NaN operand comes through quiet", Bits(0x7FFF, 0x8000000000000001) + 1,
         Bits(0x7FFF, 0xC000000000000001)},
        {"an unnormal is an invalid operand", Bits(0x3FFF, 0x4000000000000000) + 1, DefaultNaN},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameBits(c.got, c.expected)) << c.what;
    }
}

// The merger bonus that a 113-bit significand gets wrong: (1300 x (17/26)) x 10 lies just
// below 8500 with 64 bits, so the floor pays 8499.
TEST(Extended, MergerBonusProductKeepsSixtyFourBits) {
    // The grouping matters. 1300 x 17 = 22100 divided by 26 is exactly 850, which would pay 8500;
    // dividing 17 by 26 first brings in a rounding error that the later products carry along.
    EXPECT_EQ(Floor((Extended(1300) * (Extended(17) / 26)) * 10), 8499);
}

TEST(Extended, ComparisonsTreatZerosAsEqualAndNaNAsUnordered) {
    EXPECT_TRUE(Extended(0) == -Extended(0));
    EXPECT_FALSE(Extended(0) < -Extended(0));
    EXPECT_TRUE(-Infinity < Max && Max < Infinity);
    EXPECT_TRUE(MinSubnormal > 0 && -MinSubnormal < 0);
    EXPECT_TRUE(Extended(-3) < -2 && Extended(-2) <= -2 && Extended(2.5) > 2);
    EXPECT_FALSE(DefaultNaN == DefaultNaN);
    EXPECT_TRUE(DefaultNaN != DefaultNaN);
    // Every ordered comparison with a NaN is false, so a >= b can't be written as !(a < b): that
    // would come out true here.
    EXPECT_FALSE(DefaultNaN < 1 || DefaultNaN >= 1 || DefaultNaN <= 1 || DefaultNaN > 1);
}

TEST(Extended, WholeValuesRoundTowardsTheRightNeighbour) {
    struct Case {
        Extended value;
        Extended floor;
        Extended nearest;
    };
    // Expected zeros carry a sign because SameBits tells them apart: -0.5 rounds to -0, while its
    // floor is -1. With exponent 0x403D the lowest bit is worth a half, so the value with all
    // significand bits set is 2^63 - 0.5. Its floor clears that bit, and its nearest is a tie
    // between the odd 2^63 - 1 and the even 2^63, which moves the exponent up to 0x403E. From
    // there on the lowest bit is worth at least one and nothing is left to round.
    const std::vector<Case> cases = {
        {2.5, 2, 2},
        {3.5, 3, 4},
        {-2.5, -3, -2},
        {-0.5, -1, -0.0},
        {0.75, 0, 1},
        {-0.0, -0.0, -0.0},
        {MinSubnormal, 0, 0},
        {-MinSubnormal, -1, -0.0},
        {Extended(std::uint64_t{0xFFFFFFFFFFFFFFFF}), Extended(std::uint64_t{0xFFFFFFFFFFFFFFFF}),
         Extended(std::uint64_t{0xFFFFFFFFFFFFFFFF})},
        {Bits(0x403D, 0xFFFFFFFFFFFFFFFF), Bits(0x403D, 0xFFFFFFFFFFFFFFFE),
         Bits(0x403E, 0x8000000000000000)},
        {Infinity, Infinity, Infinity},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameBits(Floor(c.value), c.floor)) << "floor";
        EXPECT_TRUE(SameBits(RoundToInteger(c.value), c.nearest)) << "nearest";
    }
    // The second argument is the answer for a value that does not fit, and the fit is judged after
    // rounding: 32767.4 becomes 32767 and fits, 32767.5 ties to 32768 and does not, and -32768.5
    // ties to the even -32768, which does.
    EXPECT_EQ(RoundToWhole(32767.4, 0), 32767);
    EXPECT_EQ(RoundToWhole(32767.5, -1), -1);
    EXPECT_EQ(RoundToWhole(-32768.5, -1), -32768);
    EXPECT_EQ(RoundToWhole(Infinity, -1), -1);
    EXPECT_EQ(RoundToWhole(DefaultNaN, -1), -1);
    // The cast cuts towards zero, unlike Floor, which would give -8.
    EXPECT_EQ(static_cast<Whole>(Extended(-7.9)), -7);
}

TEST(Extended, StoringIntoSinglePrecisionRoundsOnce) {
    struct Case {
        Extended value;
        std::uint32_t bits;
    };
    // Singles from 2^24 to 2^25 are 2 apart, so odd whole numbers there are ties. The third case
    // adds 2^-30, which 64 bits hold but a double at this size does not: going through double
    // would drop it, bring back the tie and give 0x4B800000. Singles below 2^-126 are multiples of
    // 2^-149, which makes 2^-150 the tie between 0 and the smallest one.
    const std::vector<Case> cases = {
        {16777217, 0x4B800000}, // a tie goes to the even 16777216
        {16777219, 0x4B800002}, // and here up to 16777220
        {Extended(16777217) + Bits(0x3FE1, 0x8000000000000000), 0x4B800001}, // just past the tie
        {Extended(1) / 10, 0x3DCCCCCD},
        {-Extended(0), 0x80000000},
        {Bits(0x3F69, 0x8000000000000000), 0x00000000}, // 2^-150, a tie, goes to the even 0
        {Bits(0x3F69, 0x8000000000000001), 0x00000001}, // just above it
        {Bits(0x3F80, 0xFFFFFFFFFFFFFFFF), 0x00800000}, // just below 2^-126 rounds to it
        {Bits(0x407E, 0xFFFFFF7FFFFFFFFF), 0x7F7FFFFF}, // the largest single, within half an ulp
        {Bits(0x407E, 0xFFFFFF8000000000), 0x7F800000}, // half an ulp beyond it
        {Max, 0x7F800000},
        {DefaultNaN, 0xFFC00000},
        {Bits(0x7FFF, 0xC000010000000000), 0x7FC00001}, // the payload's top bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SingleBits(StoreSingle(c.value)), c.bits) << std::hex << c.bits;
    }
}

TEST(Extended, BinaryFormatsWidenExactly) {
    // The double nearest to 0.1 has 53 significant bits, so widening fills the rest with zeros. It
    // is therefore not the same value as Extended(1) / 10, which ends in CCCD.
    EXPECT_TRUE(SameBits(Extended(0.1), Bits(0x3FFB, 0xCCCCCCCCCCCCD000)));
    EXPECT_TRUE(SameBits(Extended(0.1f), Bits(0x3FFB, 0xCCCCCD0000000000)));
    // Subnormal floats and doubles are normal numbers in the wider exponent range, so widening has
    // to shift the leading bit to the top: 2^-149 gets exponent 0x3FFF - 149 = 0x3F6A.
    EXPECT_TRUE(SameBits(Extended(std::numeric_limits<float>::denorm_min()),
                         Bits(0x3F6A, 0x8000000000000000)));
    EXPECT_TRUE(SameBits(Extended(std::numeric_limits<double>::denorm_min()),
                         Bits(0x3BCD, 0x8000000000000000)));
    EXPECT_TRUE(SameBits(Extended(-std::numeric_limits<double>::infinity()), -Infinity));
    // The magnitude 2^63 has no positive std::int64_t, so a conversion can't simply negate the
    // signed value first.
    EXPECT_TRUE(SameBits(Extended(std::int64_t{-9223372036854775807 - 1}),
                         Bits(0xC03E, 0x8000000000000000)));
    EXPECT_TRUE(SameBits(Extended(-1), Bits(0xBFFF, 0x8000000000000000)));
}

} // namespace
} // namespace kel
