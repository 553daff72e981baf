// The arena's figures are over distinct games: the levels are deterministic, so a galaxy
// played again with the same seats is the same game and must not narrow an interval.

#include "tools/arena/ArenaTally.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

ArenaRecord Game(std::uint64_t keys, std::vector<std::size_t> listed, std::size_t winner,
                 std::size_t firstMover = 0) {
    ArenaRecord record;
    record.keys = keys;
    record.share.assign(listed.size(), 0);
    record.total.assign(listed.size(), 1000);
    record.share[winner] = 1;
    record.total[winner] = 5000;
    record.listed = std::move(listed);
    record.firstMover = firstMover;
    return record;
}

TEST(ArenaTally, AGamePlayedAgainAlikeCountsOnce) {
    // Player 0 won game 1 three times over, player 1 won game 2 once: one game each.
    const ArenaSummary summary = Summarise(
        {Game(1, {0, 1}, 0), Game(1, {0, 1}, 0), Game(1, {0, 1}, 0), Game(2, {1, 0}, 0)}, 2);
    EXPECT_EQ(summary.played, 4u);
    EXPECT_EQ(summary.distinct, 2u);
    EXPECT_DOUBLE_EQ(summary.players[0].wins, 1);
    EXPECT_DOUBLE_EQ(summary.players[1].wins, 1);
    EXPECT_DOUBLE_EQ(summary.players[0].games, 2);
    EXPECT_DOUBLE_EQ(summary.meanTotal[0], 3000);
    // Two games leave the rate wide open.
    EXPECT_LT(summary.players[0].low, 0.1);
    EXPECT_GT(summary.players[0].high, 0.9);
}

TEST(ArenaTally, EqualPlayersRotatedIntoTheSameGameComeOutEvenAndTheSeatsAreMeasured) {
    // Each galaxy's two rotations are one game, won by the first mover in three galaxies of
    // four; in the second galaxy the second seat moved first.
    const ArenaSummary summary = Summarise(
        {Game(1, {0, 1}, 0), Game(1, {1, 0}, 0), Game(2, {0, 1}, 1, 1), Game(2, {1, 0}, 1, 1),
         Game(3, {0, 1}, 0), Game(3, {1, 0}, 0), Game(4, {0, 1}, 1), Game(4, {1, 0}, 1)},
        2);
    EXPECT_EQ(summary.distinct, 4u);
    EXPECT_DOUBLE_EQ(summary.players[0].wins, 2);
    EXPECT_DOUBLE_EQ(summary.players[1].wins, 2);
    EXPECT_DOUBLE_EQ(summary.byTurnOrder[0].wins, 3);
    EXPECT_DOUBLE_EQ(summary.byTurnOrder[1].wins, 1);
    EXPECT_DOUBLE_EQ(summary.byTurnOrder[0].games, 4);
}

TEST(ArenaTally, TheRotationsOfEqualLevelsArePlayedByteForByteAlike) {
    ArenaGameSetting setting;
    setting.seats = {ArenaPlayer::Easy, ArenaPlayer::Easy};
    setting.seedNumber = 77;
    GameRunOptions options;
    options.drawGraphics = false;
    std::vector<ArenaRecord> records;
    for (std::size_t rotation = 0; rotation < 2; ++rotation) {
        setting.choices = rotation; // varies only the random and autoplay players
        records.push_back(RecordOf(PlayArenaGame(setting, options), {rotation, 1 - rotation}));
    }
    const ArenaSummary summary = Summarise(records, 2);
    EXPECT_EQ(summary.distinct, 1u);
    EXPECT_DOUBLE_EQ(summary.players[0].wins, summary.players[1].wins);
    EXPECT_DOUBLE_EQ(summary.byTurnOrder[0].wins + summary.byTurnOrder[1].wins, 1);
}

} // namespace
} // namespace kel
