#pragma once

#include "game/GameState.h"

namespace kel {

// Fills the 108 board cells with stars and empty space, one draw per cell, row by row.
void GenerateGalaxy(GameState& game);

} // namespace kel
