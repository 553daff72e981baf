/*
 * Plays the closing standings through to the end of the program and checks the table, the stored
 * stock values and the bells. A test sets the share prices, seats its players with Seat and calls
 * Run, which answers the last prompt and returns the screen as it stands after the program has
 * ended. What was visible during the prompt has to be caught by the console's line-wait callback.
 */
#include "game/EndOfGame.h"

#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

struct Player {
    std::string name;
    Single cash;
    // Indexed by company number from 1, so element 0 is unused and the lists in the tests begin
    // with a 0. An empty list means no shares at all.
    std::array<Single, CompanyCount + 1> holdings;
};

class FinalStandings : public ::testing::Test {
  protected:
    FinalStandings() { LoadGlyphFont(console); }

    // Moves the zero-based list into player slots that count from 1. Share prices are not touched,
    // so a test sets them itself.
    void Seat(const std::vector<Player>& players) {
        game.playerCount = static_cast<Whole>(players.size());
        for (std::size_t p = 1; p <= players.size(); ++p) {
            game.PlayerName[p] = players[p - 1].name;
            game.Cash[p] = players[p - 1].cash;
            game.Holdings[p] = players[p - 1].holdings;
        }
    }

    // Runs the standings to their end with Return typed at the last prompt.
    std::string Run() {
        // The key has to be queued before the call, because the prompt reads it inside
        // ShowFinalStandings. That routine finishes by throwing ProgramEnded, and catching it here
        // leaves the console readable.
        hp.keyboard.Type("\r");
        EXPECT_THROW(ShowFinalStandings(game, console), ProgramEnded);
        return test::ScreenText(console);
    }

    HeadlessPlatform hp;
    Console console{hp.platform};
    GameState game;
};

TEST_F(FinalStandings, ShowsEachPlayersStockCashAndNetWorth) {
    game.SharePrice = {0, 600, 1700, 100, 100, 100};
    // Ann's 8 shares at 600 make 4800, and 1200 in cash brings her to 6000. Bob's 2 at 1700 make
    // 3400, and with 1600 he has 5000.
    Seat({{"Ann", 1200, {0, 8, 0, 0, 0, 0}}, {"Bob", 1600, {0, 0, 2, 0, 0, 0}}});

    EXPECT_EQ(Run(), test::Screen({
                         "",
                         "                      Special announcement !!!",
                         "",
                         "",
                         "",
                         "",
                         "                The game is over - here are the final standings",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "Player    Cash Value of Stock    Cash On Hand     Net Worth",
                         "",
                         "",
                         "Ann       $4800                  $1200            $6000",
                         "",
                         "Bob       $3400                  $1600            $5000",
                         "",
                         "",
                         "",
                         "",
                         "Press return to exit?",
                     }));
    // The banner's bell and the three bell lines.
    EXPECT_EQ(hp.speaker.tones.size(), 4u);
    // The stock values are also left in the game state, under the player's slot number.
    EXPECT_EQ(game.StockValue[1], 4800);
    EXPECT_EQ(game.StockValue[2], 3400);
}

// Three shares owed at 1000 give -3000, and 500 in cash leaves -2500, with the sign after the
// dollar. Poor is still listed before Rich, so the table is not sorted by net worth.
TEST_F(FinalStandings, KeepsSlotOrderAndShowsNegativeAmounts) {
    game.SharePrice = {0, 1000, 100, 100, 100, 100};
    Seat({{"Poor", 500, {0, -3, 0, 0, 0, 0}}, {"Rich", 9000, {0, 4, 0, 0, 0, 0}}});

    const std::string screen = Run();
    // The line breaks at both ends of the searched text make it match a complete row, not part of
    // one.
    EXPECT_NE(screen.find("\nPoor      $-3000                 $500             $-2500\n"), std::string::npos)
        << screen;
    EXPECT_LT(screen.find("Poor"), screen.find("Rich"));
}

TEST_F(FinalStandings, OneRemainingPlayerGetsTheWholeScreen) {
    game.SharePrice = {0, 100, 100, 100, 100, 100};
    Seat({{"Solo", 7000, {}}});

    const std::string screen = Run();
    EXPECT_NE(screen.find("\nSolo      $0                     $7000            $7000\n"), std::string::npos)
        << screen;
    // A player takes two rows, starting at row 15, and the prompt comes five rows below the last
    // name: row 20 for one player, row 22 for two.
    EXPECT_EQ(test::BufferRow(console, 20), "Press return to exit?");
}

// Ten letters leave the cursor in column 10, where the amounts begin. A tab to the column it is
// already in starts a new line, so the amounts go to row 16 and the next player moves from row 17
// to row 18.
TEST_F(FinalStandings, ALongNamePushesItsAmountsToTheNextRow) {
    game.SharePrice = {0, 100, 100, 100, 100, 100};
    Seat({{"Maximilian", 6000, {}}, {"Bo", 6000, {}}});

    Run();
    EXPECT_EQ(test::BufferRow(console, 15), "Maximilian");
    EXPECT_EQ(test::BufferRow(console, 16), "          $0                     $6000            $6000");
    EXPECT_EQ(test::BufferRow(console, 18), "Bo        $0                     $6000            $6000");
}

// Unscrolled, D would be on row 21 and the prompt on row 26, two below the bottom row, so the
// screen has moved up by two when the prompt appears. Return adds one more, which puts D on row
// 18.
TEST_F(FinalStandings, FourPlayersScrollTheTableSoTheLastRowsStayOnScreen) {
    game.SharePrice = {0, 100, 100, 100, 100, 100};
    Seat({{"A", 6000, {}}, {"B", 6000, {}}, {"C", 6000, {}}, {"D", 6000, {}}});
    std::string bottomRowAtThePrompt;
    // Run returns only after Return has scrolled the screen again, so the row is copied while the
    // program is still waiting for the line.
    console.onLineWait = [&](const Console& waiting) {
        bottomRowAtThePrompt = test::BufferRow(waiting, 24);
    };

    Run();
    EXPECT_EQ(bottomRowAtThePrompt, "Press return to exit?");
    // Return then moves everything up once more.
    EXPECT_EQ(test::BufferRow(console, 24), "");
    EXPECT_EQ(test::BufferRow(console, 23), "Press return to exit?");
    EXPECT_EQ(test::BufferRow(console, 18), "D         $0                     $6000            $6000");
}

} // namespace
} // namespace kel
