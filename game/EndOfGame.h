#pragma once

#include "console/Console.h"
#include "game/GameState.h"

namespace kel {

// The final standings; ends the program with `ShutDown`.
[[noreturn]] void ShowFinalStandings(GameState& game, Console& console);

} // namespace kel
