#include "game/FraudOdds.h"

#include "game/GameState.h"

#include <numeric>

namespace kel {

namespace {

constexpr int Top = FraudOddsValues - 1;

// The ways are counted up to a common factor: kept small, since a counter of 5 or more
// gathers every further draw in one value.
void Reduce(FraudOdds& odds) {
    std::uint32_t common = 0;
    for (const std::uint32_t ways : odds.ways) {
        common = std::gcd(common, ways);
    }
    if (common > 1) {
        for (std::uint32_t& ways : odds.ways) {
            ways /= common;
        }
    }
}

void Shift(FraudOdds& odds, int by, FraudOdds& into) {
    for (int value = 0; value <= Top; ++value) {
        const int to = value + by > Top ? Top : value + by;
        into.ways[static_cast<std::size_t>(to)] += odds.ways[static_cast<std::size_t>(value)];
    }
}

} // namespace

void SeeOversoldOrder(FraudOdds& odds) {
    FraudOdds after;
    after.ways = {};
    Shift(odds, 1, after);
    Shift(odds, 2, after);
    odds = after;
    Reduce(odds);
}

void SeeCountUp(FraudOdds& odds) {
    FraudOdds after;
    after.ways = {};
    after.ways[0] = odds.ways[0]; // only a counter that is not 0 counts up
    odds.ways[0] = 0;
    Shift(odds, 1, after);
    odds = after;
}

void SeeNoExposure(FraudOdds& odds) {
    for (int value = static_cast<int>(FraudLimit) + 1; value <= Top; ++value) {
        odds.ways[static_cast<std::size_t>(value)] = 0;
    }
    Reduce(odds);
}

bool IsKnown(const FraudOdds& odds) {
    int possible = 0;
    for (const std::uint32_t ways : odds.ways) {
        possible += ways != 0 ? 1 : 0;
    }
    return possible == 1;
}

int LeastValue(const FraudOdds& odds) {
    for (int value = 0; value <= Top; ++value) {
        if (odds.ways[static_cast<std::size_t>(value)] != 0) {
            return value;
        }
    }
    return 0;
}

} // namespace kel
