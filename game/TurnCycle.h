#pragma once

#include "console/Console.h"
#include "game/GameState.h"

namespace kel {

// The 48 moves. Returns when the game is over (after the last move, or when no space
// can be offered); ends the program itself when an exposure leaves nobody.
void PlayTurns(GameState& game, Console& console);
void ExposeFraud(GameState& game, Console& console, Whole player);
void RemovePlayer(GameState& game, Whole player);

} // namespace kel
