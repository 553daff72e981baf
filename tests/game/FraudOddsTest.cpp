// What the other players can know of a fraud counter: the ways the hidden draws give each of
// its values, after the events everybody sees.

#include "game/FraudOdds.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

using Ways = std::array<std::uint32_t, FraudOddsValues>;

// o: an oversold order; t: a turn of his starts and he stays.
FraudOdds After(const std::string& events) {
    FraudOdds odds;
    for (const char event : events) {
        if (event == 'o') {
            SeeOversoldOrder(odds);
        } else {
            SeeCountUp(odds);
            SeeNoExposure(odds);
        }
    }
    return odds;
}

TEST(FraudOdds, FollowTheEventsThePlayersSee) {
    const struct {
        const char* events;
        Ways ways;
    } cases[] = {
        {"", {1, 0, 0, 0, 0, 0}},
        {"t", {1, 0, 0, 0, 0, 0}}, // an honest counter does not count up
        {"o", {0, 1, 1, 0, 0, 0}}, // 1 or 2
        {"ot", {0, 0, 1, 1, 0, 0}},
        {"ott", {0, 0, 0, 1, 1, 0}},  // not exposed yet: either draw
        {"ottt", {0, 0, 0, 0, 1, 0}}, // still here at the third turn: the draw was 1
        {"oo", {0, 0, 1, 2, 1, 0}},   // two draws: 3 the likeliest
        {"oot", {0, 0, 0, 1, 2, 0}},  // 5 would have been exposed
        {"ooo", {0, 0, 0, 1, 3, 4}},  // 5 and more in one value
        {"oooo", {0, 0, 0, 0, 1, 15}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(After(c.events).ways, c.ways) << c.events;
    }
    EXPECT_TRUE(IsKnown(After("ottt")));
    EXPECT_FALSE(IsKnown(After("ott")));
    EXPECT_EQ(LeastValue(After("oot")), 3);
}

} // namespace
} // namespace kel
