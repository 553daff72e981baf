#pragma once

// One whole game of the arena: the real program on the headless platform, with the soak's
// invariants checked at every line, each seat answered by the player chosen for it.

#include "tools/soak/GameRun.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

enum class ArenaPlayer {
    Random,   // any offered space, random orders within the cash and the holdings
    Autoplay, // the autoplay tool's player, which reads the screen
    Easy,
    Strong,
};

// The player of a name on the command line ("random", "autoplay", "easy", "strong"), or
// false when the name is none of them.
bool ArenaPlayerNamed(const std::string& name, ArenaPlayer& player);
std::string ArenaPlayerName(ArenaPlayer player);

struct ArenaGameSetting {
    std::vector<ArenaPlayer> seats; // in the order of the players' slots
    int seedNumber = 1;             // the number typed at the seed prompt, 1 to 999
    std::uint64_t choices = 0;      // varies the random and autoplay players' choices
};

struct ArenaSeatResult {
    double total = 0;      // the net worth of the final standings; 0 for a removed player
    bool finished = false; // still in the game at the standings
    std::vector<double> decisionSeconds;
};

struct ArenaGameResult {
    GameOutcome outcome;
    std::vector<ArenaSeatResult> seats;
    bool standings = false;     // the final standings were shown
    std::size_t firstMover = 0; // the seat whose move prompt came first
};

ArenaGameResult PlayArenaGame(const ArenaGameSetting& setting, const GameRunOptions& options);

} // namespace kel
