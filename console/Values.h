#pragma once

// The value types of the whole program, defined once.
//
// Whole numbers (cell codes, sizes, counts, slots, columns, cursor positions) are 16-bit.
// Money, share counts, prices and a few counters are stored in single precision; every
// calculation on them is carried with a 64-bit significand (long double on x86-64) and
// rounded to single precision only when the result is stored.

#include <cmath>
#include <cstdint>
#include <limits>

namespace kel {

using Whole = std::int16_t;
using Single = float;
using Extended = long double;

// Storing a calculated value into a single-precision field: round to nearest.
constexpr Single StoreSingle(Extended value) { return static_cast<Single>(value); }

// Storing a fraction into a whole-number field: nearest integer, halves to the even
// neighbour. Values beyond the 16-bit range (or not numbers) have no whole-number form;
// `fallback` is returned for them so that the caller can refuse the value.
inline Whole RoundToWhole(Extended value, Whole fallback) {
    if (!std::isfinite(value)) {
        return fallback;
    }
    const Extended rounded = std::nearbyint(value); // the default rounding mode is to even
    if (rounded < std::numeric_limits<Whole>::min() || rounded > std::numeric_limits<Whole>::max()) {
        return fallback;
    }
    return static_cast<Whole>(rounded);
}

// "Rounded down" and "integer part" mean the floor, towards minus infinity.
inline Extended Floor(Extended value) { return std::floor(value); }

} // namespace kel
