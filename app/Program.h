#pragma once

// The program from top to bottom, on whatever platform it is given: set-up, the turn
// cycle, the final standings. The game's entry and the transcript tool both run this.

#include "console/Console.h"
#include "game/GameState.h"
#include "platform/Platform.h"

#include <functional>

namespace kel {

// `prepare` may attach observers to the console before the program starts.
// Returns the exit status of the program.
int RunProgram(Platform& platform, const std::function<void(Console&)>& prepare = {});

// The same, with the game record shown to `prepare` too, for tools that check it while
// the game runs.
int RunObservedProgram(Platform& platform,
                       const std::function<void(Console&, const GameState&)>& prepare);

} // namespace kel
