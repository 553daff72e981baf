#pragma once

// What the arena's games say about its players. The levels are deterministic and there are
// only 999 galaxies, so games repeat: two games with the same keys are the same game, played
// once more, and tell nothing new. Every figure here is over the distinct games.

#include "tools/arena/ArenaGame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kel {

// One game as the tally keeps it.
struct ArenaRecord {
    std::uint64_t keys = 0;          // a hash of every key of the game
    std::vector<std::size_t> listed; // the listed player in each seat
    std::vector<double> share;       // each seat's share of the win (a tie shares it)
    std::vector<double> total;       // each seat's final net worth
    std::size_t firstMover = 0;      // the seat whose turn came first
};

// `listed[s]`: the listed player the game sat in seat s. A game that did not reach its
// standings wins nobody anything.
ArenaRecord RecordOf(const ArenaGameResult& result, const std::vector<std::size_t>& listed);

struct WinRate {
    double wins = 0;
    double games = 0;
    double low = 0; // Wilson's 95 % interval, 0 to 1
    double high = 0;
};

WinRate RateOf(double wins, double games);

struct ArenaSummary {
    std::size_t played = 0;
    std::size_t distinct = 0;         // games with keys of their own
    std::vector<WinRate> players;     // by listed player
    std::vector<double> meanTotal;    // by listed player
    std::vector<WinRate> byTurnOrder; // the first mover first
};

// A game played again with the same players in the same seats counts once. The same keys
// with the listed players in other seats (equal players, rotated) are still one game: its
// win is split among the seatings it was played with.
ArenaSummary Summarise(const std::vector<ArenaRecord>& records, std::size_t players);

} // namespace kel
