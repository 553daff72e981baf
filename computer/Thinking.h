#pragma once

// How the two levels choose, on the model of the rules. Both see only the position; every
// random number comes from the computer's own generator, seeded from the position itself.

#include "computer/Computer.h"
#include "computer/Model.h"

#include <cstdint>
#include <vector>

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

// A decision of the strong level taken in steps, so that the page's main thread can be given
// back between them: the same playouts in the same order as one call, so the same choice.
struct Deliberation {
    Position start;
    std::uint64_t seed = 0;
    int playouts = 0;              // for each choice
    Whole company = 0;             // the company of an order; 0 for a move
    std::vector<Space> moves;      // the choices of a move,
    std::vector<long long> orders; // or of an order
    std::size_t choice = 0;        // the choice being played out
    int played = 0;                // of its playouts
    double sum = 0;
    std::size_t best = 0;
    double bestValue = 0;
    bool done = false;
};

Deliberation StartMove(const Position& position, const Effort& effort = {});
Deliberation StartOrder(const Position& position, Whole company, const Effort& effort = {});
// Plays up to `playouts` more of them; true once the choice is made.
bool Deliberate(Deliberation& deliberation, int playouts);
Space ChosenMove(const Deliberation& deliberation);
long long ChosenOrder(const Deliberation& deliberation);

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
