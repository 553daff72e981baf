/*
 * Printing helpers for several screens; a player number indexes the names directly, and a count of
 * zero or less prints nothing.
 */
#include "game/GameState.h"

namespace kel {

void PrintNameOnNewLine(const GameState& game, Console& console, Whole player) {
    PrintLine(console, "");
    PrintText(console, game.PlayerName[static_cast<std::size_t>(player)]);
}

void PrintEmptyLines(Console& console, int count) {
    for (int i = 0; i < count; ++i) {
        PrintLine(console, "");
    }
}

} // namespace kel
