#include "console/Console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kel {
namespace {

TEST(NumericValue, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        Extended value;
    };
    const std::vector<Case> cases = {
        {"12abc", 12},
        {"   42", 42},
        {" \t\n42", 42},
        {"1E2", 100},
        {"1D2", 100},
        {"1e+2", 100},
        {"2.5d-1", 0.25},
        {"5e-1", 0.5},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {".", 0},
        {"-.", 0},
        {".E5", 0},
        {"-5", -5},
        {"+5", 5},
        {"7E", 7}, // an exponent letter without digits adds nothing
        {"7", 7},
        {"3.", 3},
        {".5", 0.5},
        {"1.2.3", Extended(12) / 10},
        {"1 2", 1},
        {"- 5", 0},
        {"0.1", Extended(1) / 10},
        {"&H1F", 31},
        {"&hff", 255},
        {"&o17", 15},
        {"&Q17", 15},
        {"&b101", 5},
        {"&17", 15},
        {"&18", 1},
        {"&", 0},
        {"&x1", 0},
        {"&HFFFFFFFF", 4294967295.0},
        {"&HFFFFFFFF1", 4294967295.0}, // digits beyond 32 bits are not taken
        {"&H-1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
    }
}

// A correctly rounded quotient of two exact whole numbers is the nearest value to the
// decimal, so the expected values need no decimal conversion of their own.
TEST(NumericValue, DecimalsAreConvertedAccuratelyAtExtendedPrecision) {
    EXPECT_EQ(NumericValue("0.1"), Extended(1) / 10);
    EXPECT_EQ(NumericValue("123456789012345678"), Extended(std::int64_t{123456789012345678}));
    EXPECT_EQ(NumericValue("1234.5678e-4"), Extended(12345678) / 100000000);
    EXPECT_EQ(NumericValue("0000000000000000000000000000001.5"), 1.5);
}

TEST(NumericValue, ExponentsBeyondTheExtendedRangeGiveInfinityOrZero) {
    EXPECT_FALSE(IsFinite(NumericValue("1e99999")));
    EXPECT_GT(NumericValue("1e99999"), 0);
    EXPECT_LT(NumericValue("-1e99999999999999999999999"), 0);
    EXPECT_EQ(NumericValue("1e-99999"), 0);
    EXPECT_EQ(NumericValue("0e99999"), 0);
}

} // namespace
} // namespace kel
