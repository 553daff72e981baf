#pragma once

// The games of a soak: game number i of a soak with seed s is always the same game, so a
// failure can be played again on its own. Half are played by the autoplay player with
// random choices (seed, names, commands, oversold orders), one in eight of them with seats of
// the computer's levels and the arena's players; half by the answer grammar on random bytes.

#include "tools/soak/GameRun.h"

#include <cstdint>
#include <string>

namespace kel {

// With `grammarBytes`, a game of the grammar adds to it the bytes its answers took: an input
// of the whole-game fuzz target that plays the same game.
GameOutcome PlaySoakGame(std::uint64_t soakSeed, std::uint64_t game, const GameRunOptions& options,
                         std::string* grammarBytes = nullptr);

} // namespace kel
