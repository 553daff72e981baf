/*
 * Does exact whole-number arithmetic on vectors of 32-bit limbs, so that decimal text and binary
 * floating-point values convert without intermediate rounding. Reading a number builds it from
 * digits, scales it by a power of five, divides if the exponent is negative, and takes the leading
 * bits. Printing goes the other way: shift or scale, then peel off decimal digits. Zero is the
 * empty vector, and the routines both rely on a nonzero top limb and restore it before returning.
 */
#include "console/LongWhole.h"

#include <algorithm>
#include <bit>

namespace kel {

namespace {

void Trim(LongWhole& number) {
    while (!number.limbs.empty() && number.limbs.back() == 0) {
        number.limbs.pop_back();
    }
}

// Comparing sizes first is valid only because neither number has leading zero limbs.
int Compare(const LongWhole& a, const LongWhole& b) {
    if (a.limbs.size() != b.limbs.size()) {
        return a.limbs.size() < b.limbs.size() ? -1 : 1;
    }
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
        if (a.limbs[i] != b.limbs[i]) {
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
        }
    }
    return 0;
}

std::uint32_t Power(std::uint32_t base, int exponent) {
    std::uint32_t value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= base;
    }
    return value;
}

} // namespace

// Takes nine digits at a time from the left: "12345678901" becomes 123456789, then times 100 plus
// 1. The characters must all be '0' to '9'; an empty string or a run of zeros gives zero.
LongWhole LongWholeFromDigits(const std::string& digits) {
    LongWhole number;
    std::size_t at = 0;
    while (at < digits.size()) {
        // Nine is the most that fits: 10^9 is below 2^32, 10^10 is not.
        const std::size_t count = std::min<std::size_t>(9, digits.size() - at);
        std::uint32_t chunk = 0;
        for (std::size_t i = 0; i < count; ++i) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(digits[at + i] - '0');
        }
        MultiplyAdd(number, Power(10, static_cast<int>(count)), chunk);
        at += count;
    }
    return number;
}

// The 64-bit product cannot overflow: (2^32-1)^2 plus a carry of at most 2^32-1 is still below
// 2^64, and the carry out fits one limb. On zero the loop does nothing and the addend becomes the
// first limb.
void MultiplyAdd(LongWhole& number, std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : number.limbs) {
        const std::uint64_t product = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) {
        number.limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    Trim(number);
}

void MultiplyByPower(LongWhole& number, std::uint32_t base, long long exponent) {
    // The largest power of the base that fits in a limb, used as often as it fits.
    int step = 0;
    // For base 5 this stops at step 13, as 5^14 exceeds 32 bits; an exponent of 30 then takes two
    // multiplications by 5^13 and one by 5^4. The base must be at least 2 for the loop to end.
    while (static_cast<std::uint64_t>(Power(base, step)) * base <= 0xFFFFFFFFu) {
        ++step;
    }
    const std::uint32_t stepFactor = Power(base, step);
    for (; exponent >= step; exponent -= step) {
        MultiplyAdd(number, stepFactor, 0);
    }
    MultiplyAdd(number, Power(base, static_cast<int>(exponent)), 0);
}

void ShiftLeft(LongWhole& number, long long bits) {
    // Zero has to stay empty; inserting limbs below would give it leading zeros.
    if (number.limbs.empty() || bits <= 0) {
        return;
    }
    const auto limbShift = static_cast<std::size_t>(bits / 32);
    const int bitShift = static_cast<int>(bits % 32);
    // A shift by whole limbs skips this, because shifting a 32-bit limb right by 32 is undefined.
    if (bitShift != 0) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : number.limbs) {
            const std::uint32_t next = limb >> (32 - bitShift);
            limb = (limb << bitShift) | carry;
            carry = next;
        }
        if (carry != 0) {
            number.limbs.push_back(carry);
        }
    }
    number.limbs.insert(number.limbs.begin(), limbShift, 0);
}

// Relies on the top limb being nonzero: 5 is one limb with 29 leading zeros, so its length is 3.
long long BitLength(const LongWhole& number) {
    if (number.limbs.empty()) {
        return 0;
    }
    return static_cast<long long>(number.limbs.size()) * 32 - std::countl_zero(number.limbs.back());
}

// Works from the top limb down. The remainder stays below the divisor, so each partial quotient
// fits 32 bits. The divisor must not be zero.
std::uint32_t DivideSmall(LongWhole& number, std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = number.limbs.size(); i-- > 0;) {
        const std::uint64_t current = (remainder << 32) | number.limbs[i];
        number.limbs[i] = static_cast<std::uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    Trim(number);
    return static_cast<std::uint32_t>(remainder);
}

// Long division with 32-bit digits, each quotient digit estimated from the top two digits
// and corrected (the classical algorithm D).
LongWhole Divide(const LongWhole& dividend, const LongWhole& divisor, bool& inexact) {
    if (Compare(dividend, divisor) < 0) {
        inexact = !dividend.limbs.empty();
        return {};
    }
    // The general path reads the divisor's second limb from the top, so a single limb is handled
    // apart.
    if (divisor.limbs.size() == 1) {
        LongWhole quotient = dividend;
        inexact = DivideSmall(quotient, divisor.limbs[0]) != 0;
        return quotient;
    }
    const std::size_t n = divisor.limbs.size();
    const std::size_t m = dividend.limbs.size() - n;
    // Setting the divisor's top bit keeps the estimates close. Shifting both operands equally
    // leaves the quotient unchanged.
    const int shift = std::countl_zero(divisor.limbs.back());
    std::vector<std::uint32_t> v(n);
    for (std::size_t i = n; i-- > 0;) {
        const std::uint64_t lower = i > 0 && shift != 0 ? divisor.limbs[i - 1] >> (32 - shift) : 0;
        v[i] = static_cast<std::uint32_t>((std::uint64_t{divisor.limbs[i]} << shift) | lower);
    }
    // One extra limb receives the bits shifted out of the dividend's top.
    std::vector<std::uint32_t> u(m + n + 1);
    u[m + n] = shift != 0 ? dividend.limbs[m + n - 1] >> (32 - shift) : 0;
    for (std::size_t i = m + n; i-- > 0;) {
        const std::uint64_t lower = i > 0 && shift != 0 ? dividend.limbs[i - 1] >> (32 - shift) : 0;
        u[i] = static_cast<std::uint32_t>((std::uint64_t{dividend.limbs[i]} << shift) | lower);
    }
    LongWhole quotient;
    quotient.limbs.assign(m + 1, 0);
    constexpr std::uint64_t Base = std::uint64_t{1} << 32;
    for (std::size_t j = m + 1; j-- > 0;) {
        const std::uint64_t top = (std::uint64_t{u[j + n]} << 32) | u[j + n - 1];
        std::uint64_t estimate = top / v[n - 1];
        std::uint64_t rest = top % v[n - 1];
        // Tests the estimate against the next digit of each operand. Once the rest reaches 2^32
        // the test can no longer succeed, and shifting it would overflow 64 bits.
        while (estimate >= Base || estimate * v[n - 2] > ((rest << 32) | u[j + n - 2])) {
            --estimate;
            rest += v[n - 1];
            if (rest >= Base) {
                break;
            }
        }
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t product = estimate * v[i];
            const std::int64_t t = static_cast<std::int64_t>(u[i + j]) - borrow -
                                   static_cast<std::int64_t>(product & 0xFFFFFFFFu);
            u[i + j] = static_cast<std::uint32_t>(t);
            // A negative t shifts down to a negative number, so subtracting it raises the borrow.
            borrow = static_cast<std::int64_t>(product >> 32) - (t >> 32);
        }
        const std::int64_t t = static_cast<std::int64_t>(u[j + n]) - borrow;
        u[j + n] = static_cast<std::uint32_t>(t);
        if (t < 0) {
            // The estimate was one too large: add the divisor back.
            --estimate;
            std::uint64_t carry = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t sum = std::uint64_t{u[i + j]} + v[i] + carry;
                u[i + j] = static_cast<std::uint32_t>(sum);
                carry = sum >> 32;
            }
            // The carry out of the top limb is dropped, as it cancels the earlier borrow.
            u[j + n] = static_cast<std::uint32_t>(u[j + n] + carry);
        }
        quotient.limbs[j] = static_cast<std::uint32_t>(estimate);
    }
    // The low n limbs now hold the remainder, still shifted, which does not affect whether it is
    // zero.
    inexact = std::any_of(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(n),
                          [](std::uint32_t limb) { return limb != 0; });
    Trim(quotient);
    return quotient;
}

void LeadingBits(const LongWhole& number, std::uint64_t& high, std::uint64_t& low) {
    const long long length = BitLength(number);
    // Positions below bit 0 read as 0, which pads short numbers: 5 gives a high word starting 101
    // and a low word of 0.
    const auto bit = [&](long long index) -> std::uint64_t {
        if (index < 0) {
            return 0;
        }
        return (number.limbs[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1;
    };
    high = 0;
    low = 0;
    for (long long i = 0; i < 64; ++i) {
        high = (high << 1) | bit(length - 1 - i);
        low = (low << 1) | bit(length - 65 - i);
    }
    // Everything below the 128 bits taken only matters as "some".
    const long long below = length - 128;
    bool sticky = false;
    // With a length of 200, 72 bits lie below: two full limbs and the low 8 bits of the third.
    if (below > 0) {
        const auto fullLimbs = static_cast<std::size_t>(below / 32);
        for (std::size_t i = 0; i < fullLimbs && !sticky; ++i) {
            sticky = number.limbs[i] != 0;
        }
        const int partial = static_cast<int>(below % 32);
        if (partial != 0) {
            sticky = sticky || (number.limbs[fullLimbs] & ((1u << partial) - 1)) != 0;
        }
    }
    low |= sticky ? 1 : 0;
}

// Takes a copy because the repeated division uses the number up.
std::string DecimalDigits(LongWhole number) {
    if (number.limbs.empty()) {
        return "0";
    }
    std::string reversed;
    while (!number.limbs.empty()) {
        std::uint32_t chunk = DivideSmall(number, 1000000000u);
        // All nine digits are written, since zeros inside a number count: 1000000005 splits into 5
        // and 1, and the 5 needs its eight zeros. The surplus ones from the top chunk are removed
        // afterwards.
        for (int i = 0; i < 9; ++i) {
            reversed += static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    while (reversed.size() > 1 && reversed.back() == '0') {
        reversed.pop_back();
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

} // namespace kel
