#pragma once

// The banner that opens every special event, and the two read-only screens.

#include "console/Console.h"
#include "game/GameState.h"

namespace kel {

void ShowAnnouncement(Console& console);
void ShowGalaxyMap(const GameState& game, Console& console);
void ShowHoldings(const GameState& game, Console& console, Whole player);

} // namespace kel
