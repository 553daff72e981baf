// The software Extended type against this machine's x87 long double, bit for bit, over
// generated operands. KEL_CASE_FACTOR in the environment multiplies the number of cases for
// a longer run by hand; the sanitizer build runs a tenth of them.

#include "console/Console.h"
#include "tests/support/HardwareExtended.h"

#include <gtest/gtest.h>

#ifdef KEL_HARDWARE_EXTENDED

#include <cstdio>
#include <functional>
#include <vector>

namespace kel {
namespace {

using namespace hardware;

// Runs the same operands through the software type and through the processor's long double, and
// compares the results by their bits, or by truth value for comparisons and tests. ToHardware and
// FromHardware carry values between the two forms, and Describe prints the raw bits of a mismatch.
// The tests that generate operands each start their own generator from a fixed seed, so a failure
// comes back on the next run with the same number of cases. Their loops stop once ten failures are
// counted, which keeps a broken operation from flooding the log. Decimal reading is measured
// against a library conversion instead of an arithmetic instruction.
long long Cases(long long base) {
#ifdef KEL_FEWER_CASES
    // The cut comes before the factor, so the two combine: 1,000,000 cases become 100,000, and a
    // factor of 5 then makes 500,000.
    base /= 10;
#endif
    const char* factor = std::getenv("KEL_CASE_FACTOR");
    // atoll gives 0 for text that is not a number, and max lifts that, like a negative factor, to
    // 1, so the variable can only lengthen a run.
    return factor != nullptr ? base * std::max(1LL, std::atoll(factor)) : base;
}

// Writes sign and exponent as four hex digits and the significand as sixteen, so that 1.0 reads
// 3fff:8000000000000000. Decimal output could hide a difference in the last bit or between two
// NaNs.
std::string Describe(Extended x) {
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%016llx", x.signExponent,
                  static_cast<unsigned long long>(x.significand));
    return text;
}

// One operator in both forms. The name is used only in the failure message.
struct Operation {
    const char* name;
    std::function<Extended(Extended, Extended)> software;
    std::function<long double(long double, long double)> hardware;
};

TEST(ExtendedDifferential, ArithmeticMatchesTheHardwareBitForBit) {
    const std::vector<Operation> operations = {
        {"+", [](Extended a, Extended b) { return a + b; },
         [](long double a, long double b) { return a + b; }},
        {"-", [](Extended a, Extended b) { return a - b; },
         [](long double a, long double b) { return a - b; }},
        {"*", [](Extended a, Extended b) { return a * b; },
         [](long double a, long double b) { return a * b; }},
        {"/", [](Extended a, Extended b) { return a / b; },
         [](long double a, long double b) { return a / b; }},
    };
    std::mt19937_64 random(1);
    const long long count = Cases(1'000'000);
    for (const Operation& operation : operations) {
        // Counted afresh for each operator, so that ten failures of one do not keep the next from
        // being tested. The generator is not restarted, and each operator sees different operands.
        int failures = 0;
        for (long long i = 0; i < count && failures < 10; ++i) {
            const Extended a = Operand(random);
            // The second operand is generated with the first one in hand, so the pair need not be
            // two unrelated values.
            const Extended b = PartnerOperand(random, a);
            const Extended got = operation.software(a, b);
            const Extended expected =
                FromHardware(operation.hardware(ToHardware(a), ToHardware(b)));
            // Compares bits because == would call two equal NaNs different and would call +0 and
            // -0 the same.
            if (!SameBits(got, expected)) {
                ++failures;
                ADD_FAILURE() << Describe(a) << ' ' << operation.name << ' ' << Describe(b)
                              << " gave " << Describe(got) << ", hardware " << Describe(expected);
            }
        }
    }
}

TEST(ExtendedDifferential, ComparisonsMatchTheHardware) {
    std::mt19937_64 random(2);
    const long long count = Cases(1'000'000);
    int failures = 0;
    for (long long i = 0; i < count && failures < 10; ++i) {
        const Extended a = Operand(random);
        // About one pair in eight is a value against itself, since equal operands would otherwise
        // be rare. For a NaN this also checks that it is not equal to itself.
        const Extended b = (random() & 7) == 0 ? a : PartnerOperand(random, a);
        const long double x = ToHardware(a);
        const long double y = ToHardware(b);
        // All six operators are compared separately, because with a NaN none follows from another
        // by negation: a < b and a >= b are both false.
        const bool same = (a == b) == (x == y) && (a != b) == (x != y) && (a < b) == (x < y) &&
                          (a <= b) == (x <= y) && (a > b) == (x > y) && (a >= b) == (x >= y);
        if (!same) {
            ++failures;
            ADD_FAILURE() << Describe(a) << " against " << Describe(b);
        }
    }
}

// Everything that takes one value: narrowing, rounding to whole values, the helpers.
TEST(ExtendedDifferential, ConversionsAndRoundingMatchTheHardware) {
    std::mt19937_64 random(3);
    const long long count = Cases(1'000'000);
    int failures = 0;
    // Counts each mismatch but reports only the first ten. One operand can fail several checks, so
    // the count may pass ten before the loop condition is tested again.
    const auto check = [&](bool same, const char* what, Extended x) {
        if (!same && ++failures <= 10) {
            ADD_FAILURE() << what << " of " << Describe(x);
        }
    };
    for (long long i = 0; i < count && failures < 10; ++i) {
        const Extended x = Operand(random);
        const long double h = ToHardware(x);
        check(BitsOf(ToSingle(x)) == BitsOf(static_cast<float>(h)), "single", x);
        check(BitsOf(ToDouble(x)) == BitsOf(static_cast<double>(h)), "double", x);
        check(SameBits(Floor(x), FromHardware(std::floor(h))), "floor", x);
        // nearbyint follows the current rounding mode, by default to the nearest with ties to
        // even: 2.5 gives 2 and 3.5 gives 4.
        check(SameBits(RoundToInteger(x), FromHardware(std::nearbyint(h))), "rounding", x);
        check(SameBits(Abs(x), FromHardware(std::fabs(h))), "magnitude", x);
        check(SameBits(-x, FromHardware(-h)), "negation", x);
        // The comparisons above also cover encodings that are not canonical. Those below rest on
        // how the math library classifies a value, so they are kept to canonical operands.
        if (!IsCanonical(x)) {
            continue;
        }
        check(IsFinite(x) == static_cast<bool>(std::isfinite(h)), "finiteness", x);
        check(IsNaN(x) == static_cast<bool>(std::isnan(h)), "NaN test", x);
        const long double whole = std::nearbyint(h);
        // The range is tested after rounding: 32767.4 becomes 32767 and fits, while 32767.5 goes
        // to the even 32768 and must give the fallback. The fallback, -7, is also expected for
        // infinities and NaNs.
        const Whole expected =
            std::isfinite(h) && whole >= -32768 && whole <= 32767 ? static_cast<Whole>(whole) : -7;
        check(RoundToWhole(x, -7) == expected, "whole number", x);
        // Converting a floating value that does not fit the integer type is undefined in C++, so
        // the cast is tried only below 32768 in magnitude; 32767.9 is still allowed and truncates
        // to 32767.
        if (std::isfinite(h) && std::fabs(h) < 32768) {
            check(static_cast<std::int16_t>(x) == static_cast<std::int16_t>(h), "truncation", x);
        }
    }
}

TEST(ExtendedDifferential, WideningMatchesTheHardware) {
    std::mt19937_64 random(4);
    const long long count = Cases(1'000'000);
    int failures = 0;
    const auto check = [&](bool same, const char* what, std::uint64_t bits) {
        if (!same && ++failures <= 10) {
            ADD_FAILURE() << what << " from bits " << std::hex << bits;
        }
    };
    for (long long i = 0; i < count && failures < 10; ++i) {
        // Whole numbers of every size, from a random number of random bits.
        const std::uint64_t bits = random() >> (random() % 64);
        float f = 0;
        const auto fbits = static_cast<std::uint32_t>(random());
        // Copying random bits into the float reaches infinities, NaNs and subnormals too, which
        // converting a random number would not.
        std::memcpy(&f, &fbits, sizeof f);
        double d = 0;
        // The same shifted bits serve as a double. A shift of 12 or more clears the sign and the
        // exponent, so many of these are subnormals or zero.
        std::memcpy(&d, &bits, sizeof d);
        check(SameBits(Extended(f), FromHardware(f)), "single", fbits);
        check(SameBits(Extended(d), FromHardware(d)), "double", bits);
        // The 64-bit significand of the long double holds any uint64 exactly, so no rounding is
        // involved in the expected value.
        check(SameBits(Extended(bits), FromHardware(static_cast<long double>(bits))), "uint64",
              bits);
        // Shifting a negative number right keeps its sign, so both signs occur in many sizes.
        const auto signed64 = static_cast<std::int64_t>(random()) >> (random() % 64);
        check(SameBits(Extended(signed64), FromHardware(static_cast<long double>(signed64))),
              "int64", bits);
        // Takes the low 32 bits as a signed number, so bits ending in ffffffff give -1.
        const auto signed32 = static_cast<int>(static_cast<std::int32_t>(bits));
        check(SameBits(Extended(signed32), FromHardware(static_cast<long double>(signed32))), "int",
              bits);
        const auto whole = static_cast<Whole>(bits);
        check(SameBits(Extended(whole), FromHardware(static_cast<long double>(whole))), "16-bit",
              bits);
    }
}

// Reads the text both ways and compares bits. The caller owns the failure count, which lets
// several loops share one limit of ten messages; long texts are cut to 200 characters in the
// message.
void ExpectReadAsLibrary(const std::string& text, int& failures) {
    const Extended got = NumericValue(text);
    const Extended expected = FromHardware(LibraryDecimalValue(text));
    if (!SameBits(got, expected) && ++failures <= 10) {
        ADD_FAILURE() << '"' << text.substr(0, 200) << "\" read as " << Describe(got)
                      << ", library " << Describe(expected);
    }
}

TEST(ExtendedDifferential, DecimalReadingMatchesTheLibrary) {
    int failures = 0;
    // Only inputs are listed, as the expected values come from the library. They cover blanks,
    // trailing text, bare signs and points, E and D exponents, and exponents far out of range. Of
    // the last three, 18446744073709551615 is 2^64 - 1 and just fills the 64-bit significand,
    // 18446744073709551617 needs 65 bits and must be rounded, and 9223372036854775807.5 fits
    // exactly with its half.
    const std::vector<std::string> table = {
        "12abc",
        "   42",
        " \t\n42",
        "1E2",
        "1D2",
        "1e+2",
        "2.5d-1",
        "5e-1",
        "",
        "abc",
        "-",
        "+",
        ".",
        "-.",
        ".E5",
        "-5",
        "+5",
        "7E",
        "7",
        "3.",
        ".5",
        "1.2.3",
        "1 2",
        "- 5",
        "0.1",
        "123456789012345678",
        "1234.5678e-4",
        "0000000000000000000000000000001.5",
        "1e99999",
        "-1e99999999999999999999999",
        "1e-99999",
        "0e99999",
        "-0",
        "-0.0e5",
        // The ends of the range: the largest value and beyond, the smallest subnormal and
        // half of it.
        "1.18973149535723176502e4932",
        "1.18973149535723176508e4932",
        "1.2e4932",
        "3.64519953188247460253e-4951",
        "1.82259976594123730126e-4951",
        "1.82259976594123730127e-4951",
        "3.3621031431120935063e-4932",
        "18446744073709551615",
        "18446744073709551617",
        "9223372036854775807.5",
    };
    // The table is read to its end whatever fails, while the generated texts below are skipped
    // once ten failures have been counted here.
    for (const std::string& text : table) {
        ExpectReadAsLibrary(text, failures);
    }
    std::mt19937_64 random(5);
    // Counting down calls Cases once, at the start, instead of reading the environment again for
    // each text.
    for (long long i = Cases(10'000); i > 0 && failures < 10; --i) {
        ExpectReadAsLibrary(RandomDecimalText(random), failures);
    }
    // Continues with the same generator and failure count, but with a base of 500 texts instead of
    // 10,000; a build with fewer cases reads 50.
    for (long long i = Cases(500); i > 0 && failures < 10; --i) {
        ExpectReadAsLibrary(RandomHalfwayText(random), failures);
    }
}

} // namespace
} // namespace kel

#endif
