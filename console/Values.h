#pragma once

// The value types of the whole program, defined once.
//
// Whole numbers (cell codes, sizes, counts, slots, columns, cursor positions) are 16-bit.
// Money, share counts, prices and a few counters are stored in single precision; every
// calculation on them is carried with a 64-bit significand (the Extended type, the same
// bits on every machine) and rounded to single precision only when the result is stored.

#include "console/Extended.h"

#include <cstdint>
#include <limits>

namespace kel {

using Whole = std::int16_t;
using Single = float;

// Storing a calculated value into a single-precision field: round to nearest.
inline Single StoreSingle(Extended value) {
    return ToSingle(value);
}

// Storing a fraction into a whole-number field: nearest integer, halves to the even
// neighbour. Values beyond the 16-bit range (or not numbers) have no whole-number form;
// `fallback` is returned for them so that the caller can refuse the value.
inline Whole RoundToWhole(Extended value, Whole fallback) {
    if (!IsFinite(value)) {
        return fallback;
    }
    const Extended rounded = RoundToInteger(value);
    if (rounded < std::numeric_limits<Whole>::min() ||
        rounded > std::numeric_limits<Whole>::max()) {
        return fallback;
    }
    return static_cast<Whole>(rounded);
}

} // namespace kel
