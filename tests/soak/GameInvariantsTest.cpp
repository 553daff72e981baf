/*
 * Checks, against a small hand-made game, the functions that look for impossible states in a
 * running game. One takes a single GameState together with the text on the console, another
 * compares two successive states, and both answer with an empty string when nothing is wrong. The
 * tables hold changes, each applied to a fresh copy of the fixture's game, so that no case affects
 * the next; the console is shared, and Prompt rewrites it. A third function follows typed keys and
 * tells whether they may account for a word such as Overflow on the screen.
 */
#include "tools/soak/GameInvariants.h"
#include "tests/game/BoardFixture.h"

#include <functional>
#include <limits>

namespace kel::test {
namespace {

class GameInvariantsTest : public BoardFixture {
  protected:
    GameInvariantsTest() {
        StartConsole(console);
        // Company A has survived one merger: the merger space shows its letter uncounted.
        SetBoard(game, {"AAA*", ".+", "", "", "", "", "", "", "...B"});
        // A covers three cells but has size 2, so a size may lie below the number of cells. The
        // case that raises it to 4 goes past them.
        SetCompanies(game, "A:2/2400 B:1/600");
        Holding(1, 'A') = 5;
        Holding(2, 'B') = 5;
        game.turnNumber = 7;
        game.offersMade = 2;
        // Slot 0 stays unused. The offers are row 2, column 1, right below an A, and row 3, column
        // 3, with empty cells on its four sides. Cases move an offer by overwriting its row, its
        // column or both.
        game.OfferRow = {0, 2, 3, 0, 0, 0};
        game.OfferColumn = {0, 1, 3, 0, 0, 0};
    }

    void Prompt(const std::string& prompt) {
        // The check reads the screen, so a prompt or number left by an earlier step would still
        // count.
        ClearScreen(console);
        PrintText(console, prompt + "? ");
    }
};

struct Case {
    const char* what;
    // Given without the "? " that Prompt adds. It matters to the result: turn 49 is broken at the
    // move prompt but allowed at the final one.
    const char* prompt;
    std::function<void(GameState&)> change;
};

// The assertion only asks for some report, not for a particular one. A new case should therefore
// break a single rule and keep the related fields consistent, or it may pass because of another
// rule.
TEST_F(GameInvariantsTest, EveryBrokenPromiseIsReported) {
    const Case cases[] = {
        {"a ring cell written", "What is your move ", [](GameState& g) { g.Galaxy[0][3] = Empty; }},
        {"a board cell left Outside", "", [](GameState& g) { g.Galaxy[5][5] = Outside; }},
        {"cells without a size", "",
         [](GameState& g) {
             g.CompanySize[2] = 0;
             // The price follows the size to its off-board value, which leaves B's cell in row 9
             // as the only contradiction.
             g.SharePrice[2] = 100;
         }},
        {"a size without cells", "",
         [](GameState& g) {
             g.CompanySize[3] = 1;
             // A price fit for a company on the board, so that the missing cells are what is
             // wrong.
             g.SharePrice[3] = 600;
         }},
        {"a size above the cells", "", [](GameState& g) { g.CompanySize[1] = 4; }},
        {"a defunct company's price", "", [](GameState& g) { g.SharePrice[4] = 150; }},
        {"a defunct company held", "", [](GameState& g) { g.Holdings[2][5] = -1; }},
        {"a price at the split", "", [](GameState& g) { g.SharePrice[1] = 3000; }},
        {"a price of 100 on the board", "", [](GameState& g) { g.SharePrice[2] = 100; }},
        {"half a dollar in a price", "", [](GameState& g) { g.SharePrice[2] = 600.5f; }},
        {"infinite cash", "",
         [](GameState& g) { g.Cash[2] = std::numeric_limits<Single>::infinity(); }},
        {"a holding not a number", "",
         [](GameState& g) { g.Holdings[1][1] = std::numeric_limits<Single>::quiet_NaN(); }},
        {"a fraction in the fraud counter", "", [](GameState& g) { g.FraudCounter[1] = 1.5f; }},
        {"a 49th move", "What is your move ", [](GameState& g) { g.turnNumber = 49; }},
        {"a company renamed", "", [](GameState& g) { g.CompanyName[3] = "'Capella'"; }},
        {"the draws' argument not above 0", "", [](GameState& g) { g.drawArgument = 0; }},
        {"two players of one name", "", [](GameState& g) { g.PlayerName[2] = "Ann"; }},
        {"the current player out of the game", "", [](GameState& g) { g.currentPlayer = 3; }},
        {"an offer on a star", "What is your move ",
         [](GameState& g) {
             g.OfferColumn[1] = 4;
             g.OfferRow[1] = 1;
         }},
        {"an offer twice", "What is your move ",
         [](GameState& g) {
             // Offer 2 becomes row 2, column 1, the same cell as offer 1.
             g.OfferRow[2] = 2;
             g.OfferColumn[2] = 1;
         }},
        {"an offer that founds a sixth company", "What is your move ",
         [](GameState& g) {
             // Companies 3, 4 and 5 get one cell each in row 5, at columns 6, 8 and 10. With A and
             // B that puts all five on the board.
             for (std::size_t k = 3; k <= 5; ++k) {
                 g.Galaxy[5][2 * k] = CodeOfCompany(static_cast<Whole>(k));
                 g.CompanySize[k] = 1;
                 g.SharePrice[k] = 600;
             }
             // Offer 2 is now row 3, column 2: it touches the outpost at row 2, column 2, and no
             // company, so playing it would need a new one.
             g.OfferColumn[2] = 2; // below the outpost
         }},
    };
    for (const Case& c : cases) {
        GameState changed = game;
        c.change(changed);
        Prompt(c.prompt);
        EXPECT_NE(BrokenInvariant(changed, console), "") << c.what;
    }
}

// What the rules leave open or allow is no broken promise.
TEST_F(GameInvariantsTest, WhatTheRulesAllowPasses) {
    const Case cases[] = {
        {"the state as it is", "What is your move ", [](GameState&) {}},
        {"an oversold holding, cash below 0", "",
         [](GameState& g) {
             g.Holdings[1][1] = -3;
             g.Cash[1] = -250;
         }},
        {"a tenth of a share and huge finite cash", "",
         [](GameState& g) {
             g.Holdings[2][2] = 0.1f;
             // Close to the largest finite float, about 3.4e38, but still finite.
             g.Cash[2] = 3e38f;
         }},
        {"a removed player's shares of a defunct company", "",
         [](GameState& g) {
             // With one player left, slot 2 is out of the game, so neither its 7 shares of company
             // 4 nor its repeated name may be reported.
             g.playerCount = 1;
             g.Holdings[2][4] = 7;
             g.PlayerName[2] = "Ann";
         }},
        {"the last slot exposed, waiting for Return", "Press return to continue",
         [](GameState& g) {
             g.playerCount = 1;
             g.currentPlayer = 2;
         }},
        {"the count past 48 at the final prompt", "Press return to exit",
         [](GameState& g) { g.turnNumber = 49; }},
        {"an offer touching a lane with all five on the board", "What is your move ",
         [](GameState& g) {
             for (std::size_t k = 3; k <= 5; ++k) {
                 g.Galaxy[5][2 * k] = CodeOfCompany(static_cast<Whole>(k));
                 g.CompanySize[k] = 1;
                 g.SharePrice[k] = 600;
             }
             // Row 2, column 3 touches the same outpost, but also the A at row 1, column 3. The
             // move joins a company instead of founding one, so it stays legal with all five
             // present.
             g.OfferRow[2] = 2;
             g.OfferColumn[2] = 3; // above it the lane of A
         }},
    };
    for (const Case& c : cases) {
        GameState changed = game;
        c.change(changed);
        Prompt(c.prompt);
        EXPECT_EQ(BrokenInvariant(changed, console), "") << c.what;
    }
}

TEST_F(GameInvariantsTest, ANumberThatIsNotFiniteOnTheScreenIsReportedUnlessItWasTyped) {
    Prompt("");
    PrintLine(console,
              "Your current cash= $" + NumberText(std::numeric_limits<Single>::infinity()));
    // The same screen is checked twice. The third argument says that typed keys may have put the
    // word there, and then it is no longer evidence of a bad number.
    EXPECT_NE(BrokenInvariant(game, console), "");
    EXPECT_EQ(BrokenInvariant(game, console, true), "");
}

// The words come from typed keys when the echo or a printed name may show them.
TEST(TypedKeysTest, KeysThatMayShowTheWordsOfNumbersThatAreNotFinite) {
    // Some literals are split before "flow" because a hex escape takes every hex digit that
    // follows, and f is one. Where the line and its echo can differ, either one showing the word
    // is enough for true; an Enter inside the word separates it for good.
    const struct {
        std::string keys;
        bool mayShow;
    } cases[] = {
        {"Overflow\r", true},
        {std::string("Over\0\x09"
                     "flow\r",
                     10),
         true}, // an extended key shows nothing
        {"Over\x90"
         "flow\r",
         true}, // nor does a code above 126
        {"Overx\bflow\r", true},
        {"Overf\x90\blow\r", true}, // the line loses \x90, the echo the f: printed as a name
        {"\x90\bflow\r", true},     // the echo steps back into the prompt
        {"Undefine\rd\r", false},
        {"Over flow\r", false},
        {"Undefined", true}, // no Enter yet
    };
    for (const auto& c : cases) {
        TypedText typed;
        FollowTypedKeys(typed, c.keys);
        EXPECT_EQ(typed.mayShowNumberWord, c.mayShow) << c.keys;
    }
}

TEST_F(GameInvariantsTest, TheSetUpBoardIsEmptyUntilTheGalaxyIsMade) {
    // Cells, sizes and holdings go back to zero and prices to their initial value, since a board
    // without companies must not keep those of the fixture.
    GameState start = game;
    start.Galaxy = {};
    start.CompanySize = {};
    start.SharePrice.fill(InitialSharePrice);
    start.Holdings = {};
    start.turnNumber = 0;
    Prompt("Type a 3 digit number  ");
    EXPECT_EQ(BrokenInvariant(start, console), "");
    // One star on an otherwise unmade board is neither the empty set-up board nor a finished
    // galaxy.
    start.Galaxy[4][4] = Star;
    EXPECT_NE(BrokenInvariant(start, console), "");
}

TEST_F(GameInvariantsTest, ChangesFromOneLineToTheNext) {
    // The starting point is turn 7 with two players, so turn 9 skips a move, turn 6 goes back, and
    // a count of 0 or 3 is no single exposure.
    const Case broken[] = {
        {"a star taken", "", [](GameState& g) { g.Galaxy[1][4] = CompanyA; }},
        {"a new star", "", [](GameState& g) { g.Galaxy[3][3] = Star; }},
        {"an outpost emptied", "", [](GameState& g) { g.Galaxy[2][2] = Empty; }},
        {"a lane cell become an outpost", "", [](GameState& g) { g.Galaxy[1][1] = Outpost; }},
        {"a move skipped", "", [](GameState& g) { g.turnNumber = 9; }},
        {"a move counted back", "", [](GameState& g) { g.turnNumber = 6; }},
        {"two players gone at once", "", [](GameState& g) { g.playerCount = 0; }},
        {"a player come back", "", [](GameState& g) { g.playerCount = 3; }},
    };
    const Case allowed[] = {
        {"the next move: an outpost placed, A relabelled to B, the outpost taken in", "",
         [](GameState& g) {
             // One move may change several cells at once: an empty cell becomes an outpost, a lane
             // cell passes from A to B, and the outpost at row 2, column 2 joins B.
             g.turnNumber = 8;
             g.Galaxy[5][5] = Outpost;
             g.Galaxy[1][1] = CompanyB;
             g.Galaxy[2][2] = CompanyB;
         }},
        {"a player exposed", "", [](GameState& g) { g.playerCount = 1; }},
    };
    for (const Case& c : broken) {
        GameState after = game;
        c.change(after);
        // The order of the arguments matters: the earlier state comes first, as the rules for
        // cells, turns and players run one way.
        EXPECT_NE(BrokenChange(game, after), "") << c.what;
    }
    for (const Case& c : allowed) {
        GameState after = game;
        c.change(after);
        EXPECT_EQ(BrokenChange(game, after), "") << c.what;
    }
}

} // namespace
} // namespace kel::test
