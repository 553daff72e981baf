#include "console/CursorBlink.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// A real clock may sit on a phase boundary for a moment; never ask for a wait of nothing.
constexpr double ShortestWait = 0.001;

} // namespace

double SetCursorBlink(Console& console) {
    const double now = console.platform.clock.SecondsOfDay();
    const double quarters = std::floor(4 * (now - std::floor(now)));
    console.cursorShown = static_cast<Whole>(static_cast<int>(quarters) % 2);
    const double nextChange = std::floor(now) + (quarters + 1) / 4;
    return std::max(nextChange - now, ShortestWait);
}

} // namespace kel
