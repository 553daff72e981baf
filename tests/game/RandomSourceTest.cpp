#include "game/RandomSource.h"

#include "game/GameState.h"
#include "game/SetUp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace kel {
namespace {

TEST(RandomSource, SeedOneRestartsFromTheBitsOfMinusOneThousandthAndRepeatsItsSequence) {
    RandomSource random;
    const Extended first = random.reseed(-0.001f);

    EXPECT_EQ(std::bit_cast<std::uint32_t>(-0.001f), 0xBA83126Fu);
    EXPECT_DOUBLE_EQ(ToDouble(first), 0.2716155154630542);
    EXPECT_DOUBLE_EQ(ToDouble(random.draw(first)), 0.9199471985921264);
    EXPECT_DOUBLE_EQ(ToDouble(random.draw(first)), 0.6387062263675034);
    EXPECT_DOUBLE_EQ(ToDouble(random.draw(first)), 0.9268423081375659);

    // A second reseed with the same argument starts the same sequence again.
    EXPECT_EQ(random.reseed(-0.001f), first);
    EXPECT_DOUBLE_EQ(ToDouble(random.draw(first)), 0.9199471985921264);
}

// The reseed argument must be the single-precision number nearest to -V/1000; dividing
// in single precision, or rounding twice, would start some seeds from a neighbouring
// pattern. The decimal text "-0.VVV" read by the C library is rounded once, to nearest.
TEST(RandomSource, EverySeedNumberStartsFromTheNearestSingleToMinusItsThousandth) {
    for (int seed = 1; seed <= 999; ++seed) {
        char text[16];
        std::snprintf(text, sizeof text, "-0.%03d", seed);
        RandomSource expected;
        const Extended expectedArgument = expected.reseed(std::strtof(text, nullptr));

        GameState game;
        SeedRandomSource(game, seed);

        ASSERT_EQ(game.random.state, expected.state) << "seed " << seed;
        ASSERT_EQ(game.drawArgument, expectedArgument) << "seed " << seed;
        ASSERT_GT(game.drawArgument, 0) << "seed " << seed;
    }
}

} // namespace
} // namespace kel
