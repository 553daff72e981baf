#pragma once

// What the table knows of a player's fraud counter. The answer of an oversold order is on the
// screen, the 1 or 2 it adds to the counter is not; nor is the counter. What everybody can
// tell is kept as the number of equally likely ways the hidden draws give each value of the
// counter: counted up with it at the start of the player's turns, and narrowed to the values
// that do not expose him each time such a turn starts and he stays in the game.

#include <array>
#include <cstdint>

namespace kel {

// Values 0 to 4, and one for 5 or more: any of those is exposed at the player's next turn.
constexpr int FraudOddsValues = 6;

struct FraudOdds {
    std::array<std::uint32_t, FraudOddsValues> ways{1}; // an honest player: 0 for certain
};

// An oversold order: 1 or 2 more, with equal chance.
void SeeOversoldOrder(FraudOdds& odds);
// The start of the player's turn with a counter that is not 0: one more.
void SeeCountUp(FraudOdds& odds);
// ... and he was not exposed: the counter is at most the limit.
void SeeNoExposure(FraudOdds& odds);

// Whether the counter is known: only one value is possible.
bool IsKnown(const FraudOdds& odds);
// The smallest possible value.
int LeastValue(const FraudOdds& odds);

} // namespace kel
