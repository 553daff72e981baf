#pragma once

// The end of a game by its rules, as the player sees it: the final standings (or the news
// that no honest players remain) and the prompt to exit under them. From then on a stopped
// game is a finished one.

#include "console/Console.h"

#include <string_view>

namespace kel {

// The first characters of the cursor's row, after its blanks, are `text`.
bool CursorRowBeginsWith(const Console& console, std::string_view text);

// The console's cursor stands on the prompt that ends the game.
bool ShowsTheEnd(const Console& console);

} // namespace kel
