#pragma once

#include "console/Console.h"
#include "game/GameState.h"

namespace kel {

// Everything from the start of the program to the first turn: constant data, console,
// initial values, title, seed, galaxy, players, instructions, names, first player.
void SetUpGame(GameState& game, Console& console);

// Restarts the game's random sequence from an accepted seed number (1 to 999), with the
// single-precision number nearest to -seed / 1000; the result of that draw becomes
// `drawArgument`. The same seed number always gives the same game.
void SeedRandomSource(GameState& game, Extended seedNumber);

} // namespace kel
