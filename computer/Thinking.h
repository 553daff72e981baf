#pragma once

// How the two levels choose, on the model of the rules. Both see only the position; every
// random number comes from the computer's own generator, seeded from the position itself.

#include "computer/Computer.h"
#include "computer/Model.h"

#include <cstdint>

namespace kel {

struct Space {
    int row = 0;
    int column = 0;
};

// How much look-ahead the strong level spends: playouts of the rest of the game for each
// offered space, and for each order considered.
struct Effort {
    int movePlayouts = 160;
    int orderPlayouts = 64;
};

Space ChooseMove(ComputerLevel level, const Position& position, const Effort& effort = {});

// The shares the current player orders of `company` (negative: sells, never more than he
// holds, never more than his cash buys).
long long ChooseOrder(ComputerLevel level, const Position& position, Whole company,
                      const Effort& effort = {});

// The same number for the same position, on every machine: of the public record only, so the
// counters a look-ahead draws do not enter it.
std::uint64_t PositionSeed(const Position& position);

// The easy level's rules of thumb, which the strong level's playouts use for every player.
Space RuleOfThumbMove(const Position& position);
long long RuleOfThumbOrder(const Position& position, Whole company);

} // namespace kel
