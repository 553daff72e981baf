#pragma once

// The games of a soak: game number i of a soak with seed s is always the same game, so a
// failure can be played again on its own. Half are played by the autoplay player with
// random choices (seed, names, commands, oversold orders), half by the answer grammar on
// random bytes.

#include "tools/soak/GameRun.h"

#include <cstdint>

namespace kel {

GameOutcome PlaySoakGame(std::uint64_t soakSeed, std::uint64_t game, const GameRunOptions& options);

} // namespace kel
