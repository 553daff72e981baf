#pragma once

#include "console/Console.h"
#include "game/GameState.h"

namespace kel {

// Everything from the start of the program to the first turn: constant data, console,
// initial values, title, seed, galaxy, players, instructions, names, first player.
void SetUpGame(GameState& game, Console& console);

} // namespace kel
