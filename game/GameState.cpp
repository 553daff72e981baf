#include "game/GameState.h"

namespace kel {

void PrintNameOnNewLine(const GameState& game, Console& console, Whole player) {
    PrintLine(console, "");
    PrintText(console, game.PlayerName[static_cast<std::size_t>(player)]);
}

} // namespace kel
