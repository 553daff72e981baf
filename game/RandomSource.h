#pragma once

// The game's single random sequence: a 32-bit linear congruential generator.

#include "console/Values.h"

#include <cstdint>
#include <cstring>

namespace kel {

struct RandomSource {
    std::uint32_t state = 0;
    Extended last = 0;

    // Restarts the sequence from the bit pattern of the single-precision negative
    // argument and returns the first value of the new sequence.
    Extended reseed(Single x) {
        std::memcpy(&state, &x, sizeof state);
        return Step();
    }

    // The next value, from 0 (inclusive) to 1 (exclusive). An argument of 0 would repeat
    // the last value; the game always passes its positive `drawArgument`.
    Extended draw(Extended x) {
        if (x == 0) {
            return last;
        }
        return Step();
    }

  private:
    Extended Step() {
        state = state * 134775813u + 1u; // modulo 2^32 by unsigned wrap-around
        last = static_cast<Extended>(state >> 1) / Extended(2147483648.0);
        return last;
    }
};

} // namespace kel
