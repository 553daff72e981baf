#include "game/Galaxy.h"
#include "game/Moves.h"
#include "game/SetUp.h"

#include "tests/game/BoardFixture.h"

#include <set>

namespace kel {
namespace {

using test::SetBoard;
using test::SetCompanies;

class Offer : public test::BoardFixture {
  protected:
    // The state of the first turn for a seed: seeding draw, 108 galaxy draws, the draw of
    // the first player.
    void StartWithSeed(int seed) {
        SeedRandomSource(game, seed);
        GenerateGalaxy(game);
        game.random.draw(game.drawArgument);
    }

    std::vector<std::string> Offers() const {
        std::vector<std::string> offers;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(game.offersMade); ++i) {
            offers.push_back(std::to_string(static_cast<int>(game.OfferRow[i])) +
                             game.columnLetters[static_cast<std::size_t>(game.OfferColumn[i] - 1)]);
        }
        return offers;
    }
};

TEST_F(Offer, FirstTurnOfSeedOneShowsTheMapAndOffersItsFiveSpaces) {
    StartWithSeed(1);
    ASSERT_TRUE(OfferLegalMoves(game, console));
    EXPECT_EQ(Screen(), test::Screen({
                            "                      Map of the Galaxy",
                            "                     *******************",
                            "              A  B  C  D  E  F  G  H  I  J  K  L",
                            "           1  .  .  .  .  .  .  .  .  *  .  .  .",
                            "           2  *  .  .  .  .  .  .  .  .  .  .  .",
                            "           3  .  .  .  .  .  .  .  .  .  .  *  .",
                            "           4  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           5  .  .  .  .  .  *  *  .  .  .  .  .",
                            "           6  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           7  .  .  .  .  .  *  .  .  .  .  .  .",
                            "           8  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           9  .  .  .  .  .  .  .  .  .  *  .  .",
                            "",
                            "",
                            "Ann, here are your legal moves for this turn",
                            "",
                            "7L 2D 1A 5K 7B",
                        }));
    EXPECT_EQ(console.cursorRow, 18);
    EXPECT_EQ(console.cursorColumn, 0);
    EXPECT_EQ(game.offersMade, 5);
}

// With 2D taken, its attempt is thrown away with both of its draws, and the later
// attempts keep their spaces.
TEST_F(Offer, RejectedAttemptUsesUpItsRowAndColumnDraws) {
    StartWithSeed(1);
    game.Galaxy[2][4] = Outpost;
    ASSERT_TRUE(OfferLegalMoves(game, console));
    const std::vector<std::string> offers = Offers();
    ASSERT_EQ(offers.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(offers.begin(), offers.begin() + 4),
              (std::vector<std::string>{"7L", "1A", "5K", "7B"}));
    EXPECT_NE(offers[4], "2D");
}

// Five companies on the board. 5F has only empty neighbours and 9L touches a lane; every
// other empty space touches nothing but stars or empty space and would found a sixth company.
const std::vector<std::string> CrowdedBoard = {
    "ABCDE*******", "************", "************", "*****.******", "****...*****",
    "*****.******", "************", "***********.", "**********A.",
};

TEST_F(Offer, WithAllCompaniesOnTheBoardOnlySpacesThatFoundNothingAreOffered) {
    SetBoard(game, CrowdedBoard);
    SetCompanies(game, "A:2/300 B:1/600 C:1/600 D:1/600 E:1/600");
    ASSERT_TRUE(OfferLegalMoves(game, console));
    const std::vector<std::string> offers = Offers();
    EXPECT_EQ(std::set<std::string>(offers.begin(), offers.end()),
              (std::set<std::string>{"5F", "9L"}));
    EXPECT_EQ(offers.size(), 2u);
    EXPECT_EQ(Row(16).size(), 5u) << Row(16);
}

TEST_F(Offer, WithACompanyFreeEverySpaceNextToAStarQualifies) {
    SetBoard(game, CrowdedBoard);
    game.Galaxy[1][5] = Star;
    SetCompanies(game, "A:2/300 B:1/600 C:1/600 D:1/600");
    const std::set<std::string> empty = {"4F", "5E", "5F", "5G", "6F", "8L", "9L"};
    for (int turn = 0; turn < 20; ++turn) {
        ASSERT_TRUE(OfferLegalMoves(game, console));
        const std::vector<std::string> offers = Offers();
        ASSERT_EQ(offers.size(), 5u);
        EXPECT_EQ(std::set<std::string>(offers.begin(), offers.end()).size(), 5u) << "repeated";
        for (const std::string& offer : offers) {
            EXPECT_TRUE(empty.count(offer)) << offer;
        }
    }
}

TEST_F(Offer, NoQualifyingSpaceEndsTheOfferWithoutADrawOrAScreen) {
    // 4F is the only empty space, and it would found a company.
    SetBoard(game, {"ABCDE*******", "************", "************", "*****.******", "************",
                    "************", "************", "************", "************"});
    SetCompanies(game, "A:2/300 B:1/600 C:1/600 D:1/600 E:1/600");
    PrintText(console, "unchanged");
    const RandomSource before = game.random;
    EXPECT_FALSE(OfferLegalMoves(game, console));
    EXPECT_EQ(game.random.state, before.state);
    EXPECT_EQ(Screen(), test::Screen({"unchanged"}));
}

TEST_F(Offer, EdgeSpacesCountTheRingAsNeitherCompanyNorStar) {
    // 1A touches only the ring and empty space; every other empty space touches a star.
    SetBoard(game, {"..**********", ".***********", "************", "************", "************",
                    "************", "************", "************", "***********A"});
    SetCompanies(game, "A:1/600 B:1/600 C:1/600 D:1/600 E:1/600");
    ASSERT_TRUE(OfferLegalMoves(game, console));
    EXPECT_EQ(Offers(), (std::vector<std::string>{"1A"}));
    EXPECT_EQ(Row(16), "1A");
}

} // namespace
} // namespace kel
