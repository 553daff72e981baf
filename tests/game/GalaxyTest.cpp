/*
 * Checks how a seed number becomes a star map. Each test seeds a fresh GameState, lets
 * GenerateGalaxy fill it, and then looks at the board, at the random source's state afterwards, or
 * at the cells around the board. Seeding has to come before generating, because the stars are
 * drawn from the random source kept in that same state. Boards are compared as rows of text, so a
 * mismatch can be read as a map.
 */
#include "game/Galaxy.h"

#include "game/SetUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

// The board as nine rows of display characters, row 1 first.
std::vector<std::string> BoardText(const GameState& game) {
    std::vector<std::string> rows;
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        std::string row;
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            const CellCode code = game.Galaxy[r][c];
            // The symbols are indexed from 0 and the codes from 1, hence the minus 1. A code
            // outside Empty to CompanyE becomes '?', which matches no expected board.
            row += code >= Empty && code <= CompanyE ? CellSymbols[code - 1] : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// An empty board with stars at the given positions ("1I" is row 1, column I).
std::vector<std::string> BoardWithStars(const std::vector<std::string>& stars) {
    std::vector<std::string> rows(BoardRows, std::string(BoardColumns, '.'));
    for (const std::string& star : stars) {
        // "1I" becomes row index 0 and column index 8; positions must lie on the board.
        rows[static_cast<std::size_t>(star[0] - '1')][static_cast<std::size_t>(star[1] - 'A')] =
            '*';
    }
    return rows;
}

GameState GalaxyOfSeed(int seed) {
    GameState game;
    SeedRandomSource(game, seed);
    GenerateGalaxy(game);
    return game;
}

struct SeedCase {
    int seed;
    std::vector<std::string> stars;
};

TEST(GalaxyGeneration, SeedNumbersGiveTheirKnownStarsOnEmptySpace) {
    const std::vector<SeedCase> cases = {
        {1, {"1I", "2A", "3K", "5F", "5G", "7F", "9J"}},
        {123, {"2A", "2D", "3L", "6H", "9C"}},
        {999, {"1B", "4F", "5G"}},
    };
    for (const SeedCase& c : cases) {
        EXPECT_EQ(BoardText(GalaxyOfSeed(c.seed)), BoardWithStars(c.stars)) << "seed " << c.seed;
    }
}

TEST(GalaxyGeneration, TakesExactlyOneDrawPerBoardCell) {
    GameState game = GalaxyOfSeed(1);

    GameState reference;
    SeedRandomSource(reference, 1);
    // Both games are seeded alike, so equal end states leave 9 x 12 = 108 draws to the galaxy.
    for (int i = 0; i < BoardRows * BoardColumns; ++i) {
        reference.random.draw(reference.drawArgument);
    }
    EXPECT_EQ(game.random.state, reference.random.state);
}

TEST(GalaxyGeneration, TheSameSeedGivesTheSameGalaxy) {
    for (int seed : {1, 500, 999}) {
        EXPECT_EQ(GalaxyOfSeed(seed).Galaxy, GalaxyOfSeed(seed).Galaxy) << "seed " << seed;
    }
}

TEST(GalaxyGeneration, LeavesTheRingOutside) {
    for (int seed : {1, 123, 999}) {
        const GameState game = GalaxyOfSeed(seed);
        // Running to BoardColumns + 1 takes in the corners too.
        for (std::size_t c = 0; c <= BoardColumns + 1; ++c) {
            EXPECT_EQ(game.Galaxy[0][c], Outside) << "seed " << seed << " column " << c;
            EXPECT_EQ(game.Galaxy[BoardRows + 1][c], Outside) << "seed " << seed << " column " << c;
        }
        for (std::size_t r = 0; r <= BoardRows + 1; ++r) {
            EXPECT_EQ(game.Galaxy[r][0], Outside) << "seed " << seed << " row " << r;
            EXPECT_EQ(game.Galaxy[r][BoardColumns + 1], Outside) << "seed " << seed << " row " << r;
        }
    }
}

} // namespace
} // namespace kel
