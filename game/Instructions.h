#pragma once

#include "console/Console.h"

#include <string>
#include <vector>

namespace kel {

// Pages 1 to 5 of the rules, one text per screen row (index 0 unused).
const std::vector<std::vector<std::string>>& InstructionPages();

// The six pages; returns after the timed pause of the last page, which stays on the screen.
void ShowInstructions(Console& console);

} // namespace kel
