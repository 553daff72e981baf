/*
 * Checks the 2 for 1 stock split: what it announces, how it changes price and holdings, and the
 * price at which it sets in. SplitStock splits the given company whatever its price, while
 * CheckSplit first looks at the price.
 */
#include "game/Market.h"

#include "tests/game/BoardFixture.h"

namespace kel {
namespace {

using test::CompaniesOf;
using test::SetCompanies;

class StockSplit : public test::BoardFixture {};

TEST_F(StockSplit, IsAnnouncedWithTheNameInTheSecondZone) {
    SetCompanies(game, "C:2/3000");
    ClearScreen(console);
    SplitStock(game, console, 3);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "                      Special announcement !!!",
                            "",
                            "",
                            "The stock of   'Capella Freight Co.'        has split 2 for 1 !",
                        }));
    // The announcement is on row 4, and two blank rows follow it before the next output.
    EXPECT_EQ(console.cursorRow, 7);
    EXPECT_EQ(console.cursorColumn, 0);
}

TEST_F(StockSplit, HalvesThePriceRoundingDownAndDoublesHoldingsOfPlayersInTheGame) {
    struct Case {
        Single price;
        Single halved;
    };
    // The odd prices show the rounding: 3001 / 2 is 1500.5 and becomes 1500. Everything is set
    // anew in each pass because the fixture is shared.
    for (const Case c : {Case{3000, 1500}, Case{3001, 1500}, Case{5999, 2999}}) {
        SCOPED_TRACE(c.price);
        SeatPlayers({"Ann", "Bob", "Cy"});
        game.SharePrice[3] = c.price;
        game.CompanySize[3] = 2;
        Holding(1, 'C') = 7;
        Holding(2, 'C') = 0;
        Holding(3, 'C') = -2;
        Holding(4, 'C') = 9; // an empty slot is never touched
        Holding(1, 'A') = 3;
        SplitStock(game, console, 3);
        EXPECT_EQ(game.SharePrice[3], c.halved);
        EXPECT_EQ(Holding(1, 'C'), 14);
        EXPECT_EQ(Holding(2, 'C'), 0);
        EXPECT_EQ(Holding(3, 'C'), -4);
        EXPECT_EQ(Holding(4, 'C'), 9);
        EXPECT_EQ(Holding(1, 'A'), 3);
    }
}

TEST_F(StockSplit, CheckSplitsFrom3000Up) {
    SetCompanies(game, "A:1/2999 B:1/3000");
    CheckSplit(game, console, 1);
    EXPECT_EQ(Screen(), test::Screen({}));
    CheckSplit(game, console, 2);
    EXPECT_EQ(CompaniesOf(game), "A:1/2999 B:1/1500");
    // One tone in all: A at 2999 stayed silent and B at 3000 was announced.
    EXPECT_EQ(hp.speaker.tones.size(), 1u);
}

} // namespace
} // namespace kel
