/*
 * Resolves moves that join two companies and checks the stock exchange, the bonuses and the
 * announcement. The fixture lays out the board and the move; a test then sets sizes, prices and
 * holdings, calls ResolveMove once the rest is in place, and reads back the game state and the
 * screen. The surviving company takes over the size and price of the other, and its holders get
 * one new share for two old ones. The bonus pool is ten times the old share price, divided by each
 * player's part of the old stock.
 */
#include "game/Market.h"
#include "game/Moves.h"

#include "tests/game/BoardFixture.h"

#include <cmath>

namespace kel {
namespace {

using test::CompaniesOf;
using test::SetBoard;
using test::SetCompanies;
using test::SetMove;

// B (size 1) meets the larger A (size 2) at 1C.
class Merger : public test::BoardFixture {
  protected:
    Merger() {
        SetBoard(game, {"AA.B"});
        SetMove(game, "1C");
    }
};

// Ann holds 5 of the 20 old shares: 5 / 20 x 10 x 500 = 1250, and Bob's 15 bring 3750. The odd
// holdings round up, 5 to 3 and 15 to 8, and Ann's 3 are added to the 5 she had of A. The text
// printed beforehand must be gone, which shows that the announcement starts on a cleared screen.
TEST_F(Merger, TransactionTableExchangesTwoForOneAndPaysBonusesByShare) {
    SetCompanies(game, "A:2/700 B:1/500");
    Holding(1, 'A') = 5;
    Holding(1, 'B') = 5;
    Holding(2, 'B') = 15;
    PrintText(console, "cleared first");
    ResolveMove(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "                      Special announcement !!!",
                            "",
                            "",
                            "'Betelgeuse, Ltd.' has just been merged into 'Altair Starways'!",
                            "Please note the following transactions.",
                            "",
                            "   Old Stock = 'Betelgeuse, Ltd.'      New Stock = 'Altair Starways'",
                            "",
                            "Player    Old Stock   New Stock   Total Holdings     Bonus Paid",
                            "",
                            "Ann       5           3           8                   $1250",
                            "",
                            "Bob       15          8           8                   $3750",
                        }));
    EXPECT_EQ(console.cursorRow, 16);
    EXPECT_EQ(Holding(1, 'A'), 8);
    EXPECT_EQ(Holding(2, 'A'), 8);
    EXPECT_EQ(Holding(1, 'B'), 0);
    EXPECT_EQ(Holding(2, 'B'), 0);
    EXPECT_EQ(game.Cash[1], 7250);
    EXPECT_EQ(game.Cash[2], 9750);
    // The joined company has size 2 + 1 = 3 and price 700 + 500 = 1200. The space of the move gets
    // the letter too but adds nothing to the size.
    EXPECT_EQ(CompaniesOf(game), "A:3/1200");
    EXPECT_EQ(test::BoardRowsOf(game)[0], "AAAA........");
}

// The table shows the holdings from before the split the merger causes; the split's
// banner follows below it on the same screen.
TEST_F(Merger, SplitCausedByTheMergerIsAnnouncedBelowTheTable) {
    SetCompanies(game, "A:2/1800 B:1/1400");
    Holding(1, 'A') = 3;
    Holding(1, 'B') = 2;
    ResolveMove(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "                      Special announcement !!!",
                            "",
                            "",
                            "'Betelgeuse, Ltd.' has just been merged into 'Altair Starways'!",
                            "Please note the following transactions.",
                            "",
                            "   Old Stock = 'Betelgeuse, Ltd.'      New Stock = 'Altair Starways'",
                            "",
                            "Player    Old Stock   New Stock   Total Holdings     Bonus Paid",
                            "",
                            "Ann       2           1           4                   $14000",
                            "",
                            "Bob       0           0           0                   $0",
                            "",
                            "                      Special announcement !!!",
                            "",
                            "",
                            "The stock of   'Altair Starways'            has split 2 for 1 !",
                        }));
    EXPECT_EQ(console.cursorRow, 23);
    EXPECT_EQ(Holding(1, 'A'), 8);
    EXPECT_EQ(CompaniesOf(game), "A:3/1600");
}

struct BonusCase {
    std::string what;
    // The number of entries also decides how many players are seated; the other two lists must be
    // as long.
    std::vector<Single> holdings; // of B, one per player
    std::vector<Single> shares;   // of A afterwards
    std::vector<Single> cash;     // afterwards, from 6000 each
};

// In the first case the total is 15 - 3 = 12, so the bonuses are 15 / 12 x 5000 = 6250 and -3 / 12
// x 5000 = -1250. A total of 0 pays nothing at all, which avoids the division.
TEST_F(Merger, BonusesFollowTheShareOfTheDefunctStock) {
    // With 2^60 and -2^60 cancelling out, the total is the third player's 1 share. The first two
    // bonuses are then far out of range, while the third is the full 5000.
    const Single big = std::ldexp(1.0f, 60);
    const std::vector<BonusCase> cases = {
        {"negative holdings pay a negative bonus", {15, -3}, {8, -1}, {12250, 4750}},
        {"an odd share counts as a whole one", {1, 4, 0}, {1, 2, 0}, {7000, 10000, 6000}},
        {"no shares in all pays nobody", {3, -3}, {2, -1}, {6000, 6000}},
        // 2^30 + 1 is stored as 2^30, so the total comes to 0.
        {"the total is summed in single precision",
         {std::ldexp(1.0f, 30), 1, -std::ldexp(1.0f, 30)},
         {std::ldexp(1.0f, 29), 1, -std::ldexp(1.0f, 29) + 1},
         {6000, 6000, 6000}},
        {"a bonus beyond the game's range is paid as nothing",
         {big, -big, 1},
         {big / 2, -big / 2 + 1, 1},
         {6000, 6000, 11000}},
    };
    for (const BonusCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The merger before has turned B's cell into an A, so board and companies are laid out
        // anew for each case.
        SetBoard(game, {"AA.B"});
        SetCompanies(game, "A:2/700 B:1/500");
        std::vector<std::string> names = {"Ann", "Bob", "Cy"};
        names.resize(c.holdings.size());
        SeatPlayers(names);
        for (std::size_t p = 1; p <= c.holdings.size(); ++p) {
            // Cash and holdings carry over from the case before unless they are set again.
            game.Cash[p] = 6000;
            Holding(p, 'A') = 0;
            Holding(p, 'B') = c.holdings[p - 1];
        }
        ResolveMove(game, console);
        for (std::size_t p = 1; p <= c.holdings.size(); ++p) {
            EXPECT_EQ(Holding(p, 'A'), c.shares[p - 1]) << "player " << p;
            EXPECT_EQ(game.Cash[p], c.cash[p - 1]) << "player " << p;
            EXPECT_TRUE(std::isfinite(game.Cash[p]));
        }
    }
}

// 5/7 is rounded before it is multiplied, so the exact 5000 comes out a dollar short.
TEST_F(Merger, BonusIsFlooredAfterTheProductInItsOwnOrder) {
    SetCompanies(game, "A:2/700 B:1/700");
    Holding(1, 'B') = 5;
    Holding(2, 'B') = 2;
    ResolveMove(game, console);
    EXPECT_EQ(Row(11), "Ann       5           3           3                   $4999");
    EXPECT_EQ(Row(13), "Bob       2           1           1                   $2000");
    // 6000 + 4999: the cash gets the same floored amount as the table shows.
    EXPECT_EQ(game.Cash[1], 10999);
    EXPECT_EQ(game.Cash[2], 8000);
}

// The holdings 3 and -3 cancel out, so the total is 0 and both bonuses are nil. The negative
// holding is still exchanged, -3 for -1.
TEST_F(Merger, TableShowsANegativeBonusAndTheDollarSignOfANilOne) {
    SetCompanies(game, "A:2/700 B:1/500");
    Holding(1, 'B') = 3;
    Holding(2, 'B') = -3;
    ResolveMove(game, console);
    EXPECT_EQ(Row(11), "Ann       3           2           2                   $0");
    EXPECT_EQ(Row(13), "Bob       -3          -1          -1                  $0");
}

// The second field starts at column 10, and the 11 letters of the name already reach past it, so
// the figures go to that column on the following line. As the only holder, she gets the whole 10 x
// 500.
TEST_F(Merger, ALongNameMovesTheRestOfItsRowToTheNextLine) {
    SetCompanies(game, "A:2/700 B:1/500");
    game.PlayerName[1] = "Alexandrina";
    Holding(1, 'B') = 4;
    ResolveMove(game, console);
    EXPECT_EQ(Row(11), "Alexandrina");
    EXPECT_EQ(Row(12), "          4           2           2                   $5000");
}

} // namespace
} // namespace kel
