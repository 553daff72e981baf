#pragma once

#include "console/Console.h"

namespace kel {

// Sets `cursorShown` from the time of day (visible in the second and fourth quarter of each
// second) and returns the seconds until the phase next changes, so that a waiting loop can
// sleep until then instead of spinning.
double SetCursorBlink(Console& console);

} // namespace kel
