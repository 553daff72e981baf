/*
 * Runs ResolveMove on small boards and checks what a move makes of its neighbourhood: an outpost,
 * a new company, a larger one or a merger. A table covers the outcomes by board, company list and
 * number of bells; the tests after it look at holdings, screen text and the reuse of a letter.
 * Company lists read as letter:size/price. Board, companies and move must all be set before
 * ResolveMove, which works on them in place.
 */
#include "game/Market.h"
#include "game/Moves.h"

#include "tests/game/BoardFixture.h"

namespace kel {
namespace {

using test::CompaniesOf;
using test::FullBoard;
using test::SetBoard;
using test::SetCompanies;
using test::SetMove;

class MoveResolution : public test::BoardFixture {};

struct ResolveCase {
    std::string what;
    // Rows may be cut short or left out at the end; the rest of the board is empty.
    std::vector<std::string> before;
    std::string move;
    std::string companiesBefore;
    std::vector<std::string> after;
    std::string companiesAfter;
    std::size_t announcements; // foundings, mergers and splits each ring the bell once
};

TEST_F(MoveResolution, EachKindOfNeighbourhoodHasItsOutcome) {
    // A new company starts at 100 with size 1. A star beside the space adds 500, and an absorbed
    // outpost adds 100 and one to the size: two outposts give 3/300, four stars 1/2100. An
    // extension adds 100 and one to the size for the space itself, so A:1/600 beside a star
    // becomes 2/1200. At 3000 or more the price is halved: 2800 + 100 + 500 = 3400 gives 1700. A
    // merger only sums the companies, leaving stars, outposts and the space uncounted: 800 + 400 =
    // 1200, size 2 + 1 = 3.
    const std::vector<ResolveCase> cases = {
        {"corner with the ring and empty space", {}, "1A", "", {"+"}, "", 0},
        {"opposite corner", {}, "9L", "", {"", "", "", "", "", "", "", "", "...........+"}, "", 0},
        {"next to an outpost only, founds", {"+."}, "1B", "", {"AA"}, "A:2/200", 1},
        {"next to one star, founds", {"*."}, "1B", "", {"*A"}, "A:1/600", 1},
        {"between two outposts, founds", {"+.+"}, "1B", "", {"AAA"}, "A:3/300", 1},
        {"four stars found without a split",
         {".*.", "*.*", ".*."},
         "2B",
         "",
         {".*.", "*A*", ".*."},
         "A:1/2100",
         1},
        {"founding takes the first free letter",
         {"A.....C", "", "*."},
         "3B",
         "A:1/200 C:1/600",
         {"A.....C", "", "*B"},
         "A:1/200 B:1/600 C:1/600",
         1},
        {"no letter free leaves an outpost",
         {"*."},
         "1B",
         "A:1/200 B:1/200 C:1/200 D:1/200 E:1/200",
         {"*+"},
         "A:1/200 B:1/200 C:1/200 D:1/200 E:1/200",
         0},
        {"extension next to the lane and a star", {"A.*"}, "1B", "A:1/600", {"AA*"}, "A:2/1200", 0},
        {"company on two sides and an outpost",
         {".B", "B.+"},
         "2B",
         "B:2/700",
         {".B", "BBB"},
         "B:4/900",
         0},
        {"what touches an absorbed outpost stays out",
         {".+", ".+*", "A."},
         "3B",
         "A:1/200",
         {".+", ".A*", "AA"},
         "A:3/400",
         0},
        {"extension to exactly 3000 splits", {"A."}, "1B", "A:1/2900", {"AA"}, "A:2/1500", 1},
        {"extension from 2800 with a star splits once",
         {"A.*"},
         "1B",
         "A:1/2800",
         {"AA*"},
         "A:2/1700",
         1},
        {"two companies, a star and an outpost: merger only",
         {"AA", "*.+", ".B"},
         "2B",
         "A:2/800 B:1/400",
         {"AA", "*A+", ".A"},
         "A:3/1200",
         1},
        {"merger to 3200 splits to 1600",
         {"A.B"},
         "1B",
         "A:2/1800 B:1/1400",
         {"AAA"},
         "A:3/1600",
         2},
        {"merger to exactly 3000 splits",
         {"A.B"},
         "1B",
         "A:2/1500 B:1/1500",
         {"AAA"},
         "A:3/1500",
         2},
        {"equal sizes above and left: above survives",
         {".C", "A."},
         "2B",
         "A:1/500 C:1/700",
         {".C", "CC"},
         "C:2/1200",
         1},
        {"equal sizes below and right: below survives",
         {".B", "D"},
         "1A",
         "B:1/300 D:1/400",
         {"DD", "D"},
         "D:2/700",
         1},
        {"the larger company survives whatever its side",
         {".A", "B.", ".."},
         "2B",
         "A:1/500 B:2/700",
         {".B", "BB"},
         "B:3/1200",
         1},
        {"a company on two sides is merged once",
         {".B", "B.A", "..A"},
         "2B",
         "A:3/1000 B:2/600",
         {".A", "AAA", "..A"},
         "A:5/1600",
         1},
        {"four companies around a space give three mergers",
         {".A", "D.C", ".B"},
         "2B",
         "A:1/200 B:2/300 C:3/400 D:4/500",
         {".D", "DDD", ".D"},
         "D:10/1400",
         3},
        {"sizes 4 and 3 give 7 with 8 letters",
         {"AAAA.BBB"},
         "1E",
         "A:4/500 B:3/400",
         {"AAAAAAAA"},
         "A:7/900",
         1},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Companies and holdings of the case before would otherwise linger. The fresh state then
        // gets its names, starting prices and players before SetCompanies puts in the prices of
        // the listed companies.
        game = GameState{};
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            game.CompanyName[k] = CompanyNames[k];
            game.SharePrice[k] = InitialSharePrice;
        }
        game.playerCount = 2;
        game.currentPlayer = 1;
        // The speaker outlives the game state, so its record is emptied to count the bells of this
        // case alone.
        hp.speaker.tones.clear();
        SetBoard(game, c.before);
        SetCompanies(game, c.companiesBefore);
        SetMove(game, c.move);
        ResolveMove(game, console);
        EXPECT_EQ(test::BoardRowsOf(game), FullBoard(c.after));
        EXPECT_EQ(CompaniesOf(game), c.companiesAfter);
        // A merger that also causes a split counts 2, and four companies joining count 3, one for
        // each company that disappears.
        EXPECT_EQ(hp.speaker.tones.size(), c.announcements);
    }
}

// Player 2 moves, so the five shares must go to the current player and not simply to the first.
// The price is 100 + 500 for the star + 100 for the outpost = 700.
TEST_F(MoveResolution, FoundingIsAnnouncedAndGivesTheFounderFiveShares) {
    SetBoard(game, {"*.+"});
    SetMove(game, "1B");
    game.currentPlayer = 2;
    PrintText(console, "cleared first");
    ResolveMove(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "                      Special announcement !!!",
                            "",
                            "",
                            "A new shipping company has been formed !",
                            "Its name is    'Altair Starways'",
                        }));
    EXPECT_EQ(console.cursorRow, 10);
    EXPECT_EQ(Holding(2, 'A'), 5);
    EXPECT_EQ(Holding(1, 'A'), 0);
    EXPECT_EQ(CompaniesOf(game), "A:2/700");
}

// The price reaches 2800 + 100 + 500 = 3400 and splits to 1700. A split doubles every holding,
// negative ones included, so -2 becomes -4.
TEST_F(MoveResolution, SplitDuringGrowthDoublesTheHoldingsAndKeepsTheLetterOnTheSpace) {
    SetBoard(game, {"C.*"});
    SetCompanies(game, "C:1/2800");
    Holding(1, 'C') = 7;
    Holding(2, 'C') = -2;
    SetMove(game, "1B");
    ResolveMove(game, console);
    EXPECT_EQ(Holding(1, 'C'), 14);
    EXPECT_EQ(Holding(2, 'C'), -4);
    EXPECT_EQ(test::BoardRowsOf(game)[0], "CC*.........");
    EXPECT_EQ(CompaniesOf(game), "C:2/1700");
}

// The second move goes on from the state the merger left. B is then the first free letter, and its
// price must start again: 100 + 500 for the star = 600, with nothing left of the former 400.
TEST_F(MoveResolution, MergedAwayCompanyIsFoundedAgainUnderItsOldLetterFrom100) {
    SetBoard(game, {"AA.B", "", "", "*."});
    SetCompanies(game, "A:2/800 B:1/400");
    Holding(1, 'B') = 4;
    SetMove(game, "1C");
    ResolveMove(game, console);
    EXPECT_EQ(CompaniesOf(game), "A:3/1200");
    // The merger has to empty the old holdings. Otherwise the founder's five shares would be added
    // to the former 4, and the last check would find 9.
    EXPECT_EQ(Holding(1, 'B'), 0);

    SetMove(game, "4B");
    ResolveMove(game, console);
    EXPECT_EQ(test::BoardRowsOf(game)[3], "*B..........");
    EXPECT_EQ(CompaniesOf(game), "A:3/1200 B:1/600");
    EXPECT_EQ(Holding(1, 'B'), 5);
    EXPECT_EQ(Row(5), "Its name is    'Betelgeuse, Ltd.'");
}

} // namespace
} // namespace kel
