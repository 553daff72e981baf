/*
 * Plays games from the first turn to the end and checks who moves when, how a player with a high
 * fraud counter is removed, and when play stops. The fixture replaces set-up with a bare board and
 * a fixed seed; a test seats players, changes the state and calls PlayTurns. Replies are typed
 * from the hook on the console's line wait, because a move can be chosen only once the offered
 * spaces are on the screen. The movers and prompts collected there are what the tests compare
 * afterwards.
 */
#include "game/TurnCycle.h"

#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace kel {
namespace {

// Plays whole turn cycles on a galaxy without stars. At each move prompt the fixture notes
// who moves, lets the test look at (or change) the state, and types the first offered
// space; share questions (companies are founded next to outposts) are answered with no
// trade, and every other prompt is noted and answered with Return.
class TurnCycle : public ::testing::Test {
  protected:
    TurnCycle() {
        LoadGlyphFont(console);
        for (std::size_t r = 1; r <= BoardRows; ++r) {
            for (std::size_t c = 1; c <= BoardColumns; ++c) {
                game.Galaxy[r][c] = Empty;
            }
        }
        game.columnLetters = "ABCDEFGHIJKL";
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            game.CompanyName[k] = CompanyNames[k];
            game.SharePrice[k] = InitialSharePrice;
        }
        // The same argument as for seed 1, so the offered spaces are the same on every run.
        game.drawArgument = game.random.reseed(-0.001f);
        console.onLineWait = [this](const Console&) { AnswerPrompt(); };
    }

    // firstPlayer is a slot counted from 1. currentPlayer gets one less because PlayTurns steps on
    // to the next slot before each move: with firstPlayer 2 it starts at 1, and slot 2 moves
    // first.
    void Seat(std::vector<std::string> names, Whole firstPlayer) {
        game.playerCount = static_cast<Whole>(names.size());
        for (std::size_t p = 1; p <= names.size(); ++p) {
            game.PlayerName[p] = names[p - 1];
            game.Cash[p] = StartingCash;
        }
        game.currentPlayer = static_cast<Whole>(firstPlayer - 1);
    }

    std::string PromptRow() const { return test::BufferRow(console, console.cursorRow); }

    void AnswerPrompt() {
        const std::string prompt = PromptRow();
        if (prompt.rfind("What is your move", 0) == 0) {
            movers.push_back(game.PlayerName[static_cast<std::size_t>(game.currentPlayer)]);
            // Called before the reply is typed, so a change made by the test already holds for the
            // rest of this turn.
            if (atMove) {
                atMove(static_cast<int>(game.turnNumber));
            }
            // The offered spaces stand two rows above the prompt, and reading one word takes the
            // first of them.
            std::istringstream offers(test::BufferRow(console, console.cursorRow - 2));
            std::string first;
            offers >> first;
            hp.keyboard.Type(first + "\r");
        } else if (prompt.find("You now own") != std::string::npos) {
            hp.keyboard.Type("\r");
        } else {
            prompts.push_back(prompt);
            hp.keyboard.Type("\r");
        }
    }

    // Must come before console, which is built from hp.platform.
    HeadlessPlatform hp;
    Console console{hp.platform};
    GameState game;
    std::vector<std::string> movers;  // the name of the player at each move prompt
    std::vector<std::string> prompts; // every other prompt, as shown
    std::function<void(int turn)> atMove;
};

TEST_F(TurnCycle, ThreePlayersStartingWithTheSecondTakeTurnsInSlotOrderForExactly48Moves) {
    // Counting turns from 0, Bob has 0, 3, 6 and so on: 48 moves give each of the three players
    // 16.
    Seat({"Ann", "Bob", "Cy"}, 2);
    PlayTurns(game, console);

    ASSERT_EQ(movers.size(), 48u);
    for (std::size_t turn = 0; turn < movers.size(); ++turn) {
        EXPECT_EQ(movers[turn], (std::vector<std::string>{"Bob", "Cy", "Ann"})[turn % 3]) << turn;
    }
}

TEST_F(TurnCycle, AnOversoldCounterOfOneExposesThePlayerAtHisFifthTurn) {
    Seat({"Ann", "Bob"}, 1);
    // Indexed by turn number from 1, hence the extra element. The -1 marks turns at which no move
    // prompt appeared.
    std::vector<Single> counterAtTurn(MoveLimit + 1, -1);
    atMove = [this, &counterAtTurn](int turn) {
        if (turn == 1) {
            // Ann has the odd turns. The counter goes up by one at each of her later turns: 2 at
            // turn 3, 3 at turn 5, 4 at turn 7. At turn 9, her fifth, she is removed before she
            // can move.
            game.FraudCounter[1] = 1; // as after an oversold order in this turn
        }
        counterAtTurn[static_cast<std::size_t>(turn)] = game.FraudCounter[1];
    };
    PlayTurns(game, console);

    EXPECT_EQ(counterAtTurn[3], 2);
    EXPECT_EQ(counterAtTurn[5], 3);
    EXPECT_EQ(counterAtTurn[7], 4);
    ASSERT_EQ(movers.size(), 48u);
    // Index 8 is turn 9. Bob takes over that very turn and then plays alone until all 48 moves are
    // made.
    for (std::size_t turn = 8; turn < movers.size(); ++turn) {
        EXPECT_EQ(movers[turn], "Bob") << "turn " << turn + 1;
    }
    EXPECT_EQ(game.playerCount, 1);
    EXPECT_EQ(game.PlayerName[1], "Bob");
    EXPECT_EQ(prompts, std::vector<std::string>{"Press return to continue?"});
}

TEST_F(TurnCycle, TheExposureScreenNamesTheCriminal) {
    Seat({"Ann", "Bob"}, 1);
    // One short of exposure: the counter goes up at the start of Ann's next turn, here turn 1.
    game.FraudCounter[1] = 4;
    std::string exposure;
    atMove = [this, &exposure](int turn) {
        if (turn == 1) {
            exposure = test::ScreenText(console);
        }
    };
    // The exposure screen is the one standing when Return is asked for.
    console.onLineWait = [this](const Console&) {
        // Keeps the whole screen the first time Return is asked for. Once prompts has an entry,
        // everything goes to the usual AnswerPrompt.
        if (PromptRow().rfind("Press return", 0) == 0 && prompts.empty()) {
            prompts.push_back(test::ScreenText(console));
            hp.keyboard.Type("\r");
            return;
        }
        AnswerPrompt();
    };
    PlayTurns(game, console);

    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts[0], test::Screen({
                              "",
                              "                      Special announcement !!!",
                              "",
                              "",
                              "The Galactic Securities and Exchange Commission has foiled an insidious plot",
                              "to cheat shareholders galaxy-wide. Trading irregularities and an anonymous",
                              "tip-off led investigators to the criminal behind this devious scheme.",
                              "",
                              "Ann has been imprisoned after a fair and speedy trial.",
                              "",
                              "Ann's assets have been liquidated to pay fines.",
                              "",
                              "Press return to continue?",
                          }));
    // Ann is removed before her move prompt, and the first turn goes to Bob.
    EXPECT_EQ(movers.front(), "Bob");
}

TEST_F(TurnCycle, TheLastSlotMovesIntoTheExposedSlotAndPlaysTheCurrentTurn) {
    Seat({"P1", "P2", "P3", "P4"}, 1);
    // P2 is removed at turn 2. P4 moves from the last slot into slot 2 and plays that same turn,
    // so the order becomes P1, P4, P3 and no turn is lost.
    game.FraudCounter[2] = 4;
    PlayTurns(game, console);

    ASSERT_GE(movers.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(movers.begin(), movers.begin() + 6),
              (std::vector<std::string>{"P1", "P4", "P3", "P1", "P4", "P3"}));
    EXPECT_EQ(game.playerCount, 3);
    EXPECT_EQ(game.PlayerName[2], "P4");
}

TEST_F(TurnCycle, WhenTheLastSlotIsExposedSlotOnePlaysTheTurn) {
    Seat({"P1", "P2", "P3"}, 3);
    // Slot 3 starts and is itself the last, so nobody can move into it. The turn wraps round to
    // slot 1.
    game.FraudCounter[3] = 4;
    PlayTurns(game, console);

    ASSERT_GE(movers.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(movers.begin(), movers.begin() + 3),
              (std::vector<std::string>{"P1", "P2", "P1"}));
}

TEST_F(TurnCycle, TheExposedPlayersSharesVanishAndPricesStay) {
    Seat({"Ann", "Bob"}, 1);
    // A company on the books only, so that the share question has something to ask.
    game.CompanySize[1] = 1;
    game.SharePrice[1] = 700;
    game.Holdings[1][1] = 9;
    game.Holdings[2][1] = 3;
    game.FraudCounter[1] = 4;
    std::array<Single, MaxPlayers + 1> bobsHoldings{};
    atMove = [this, &bobsHoldings](int turn) {
        if (turn == 1) {
            // Holds three different things in order: shares, cash and share price. They are read
            // at the first move prompt, before Bob can trade, and by then Bob has moved from slot
            // 2 into slot 1.
            bobsHoldings = {game.Holdings[1][1], game.Cash[1], game.SharePrice[1]};
        }
    };
    PlayTurns(game, console);

    EXPECT_EQ(bobsHoldings[0], 3);    // Bob's own holding, now in slot 1
    EXPECT_EQ(bobsHoldings[1], 6000); // and his own cash
    EXPECT_EQ(bobsHoldings[2], 700);  // the price did not move
}

TEST_F(TurnCycle, ExposingTheOnlyPlayerEndsTheProgramWithoutStandings) {
    Seat({"Ann"}, 1);
    game.FraudCounter[1] = 4;

    // With no player left PlayTurns does not return but throws. The console is still readable
    // afterwards, so the closing text can be checked.
    EXPECT_THROW(PlayTurns(game, console), ProgramEnded);
    EXPECT_TRUE(movers.empty());
    // Row 12 is where the pause to continue stands when other players remain.
    EXPECT_EQ(test::BufferRow(console, 12), "No honest players remain, so the game is over.");
    EXPECT_EQ(test::BufferRow(console, 13), "");
    EXPECT_EQ(test::BufferRow(console, 14), "Press return to exit?");
}

TEST_F(TurnCycle, TheGameEndsWhenNoSpaceCanBeOffered) {
    Seat({"Ann", "Bob"}, 1);
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            game.Galaxy[r][c] = Star;
        }
    }
    game.Galaxy[5][5] = Empty; // next to stars only, and every company exists
    // With all companies in being, the lone empty space cannot found a new one, and its neighbours
    // are all stars.
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        game.CompanySize[k] = 1;
        game.SharePrice[k] = 600;
    }

    PlayTurns(game, console);
    EXPECT_TRUE(movers.empty());
    // Play ends within the first turn, before a move prompt is shown.
    EXPECT_EQ(game.turnNumber, 1);
}

} // namespace
} // namespace kel
