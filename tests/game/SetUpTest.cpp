#include "game/SetUp.h"

#include "game/Galaxy.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <set>

namespace kel {
namespace {

const std::string SeedPrompt = "Type a 3 digit number  ?";
const std::string PlayersPrompt = "How many players  (2-4)  ?";
const std::string InstructionsPrompt = "Does any player need instructions  ?";
const std::string ReturnPrompt = "Press return to continue?";

std::string NamePrompt(int player) {
    return "Player         " + std::to_string(player) + "              what is your name  ?";
}

struct Prompt {
    Whole row;
    std::string text; // the prompt's row as shown when the wait starts
};

// Runs the whole set-up on the headless platform with one typed line per answer, noting
// the screen at every wait for input.
class GameSetUp : public ::testing::Test {
  protected:
    GameSetUp() {
        console.onLineWait = [this](const Console& waiting) {
            prompts.push_back({waiting.cursorRow, test::BufferRow(waiting, waiting.cursorRow)});
            screens.push_back(test::ScreenText(waiting));
            waitTimes.push_back(hp.clock.now);
        };
    }

    // False when the answers ran out before set-up was done.
    bool Run(const std::vector<std::string>& answers) {
        for (const std::string& answer : answers) {
            hp.keyboard.Type(answer + "\r");
        }
        try {
            SetUpGame(game, console);
        } catch (const KeysExhausted&) {
            return false;
        }
        return true;
    }

    std::vector<Prompt> PromptsStartingWith(const std::string& text) const {
        std::vector<Prompt> found;
        for (const Prompt& prompt : prompts) {
            if (prompt.text.rfind(text, 0) == 0) {
                found.push_back(prompt);
            }
        }
        return found;
    }

    HeadlessPlatform hp;
    Console console{hp.platform};
    GameState game;
    std::vector<Prompt> prompts;
    std::vector<std::string> screens;
    std::vector<double> waitTimes;
};

TEST_F(GameSetUp, ShowsTitleSeedPlayersInstructionsNamesAndTheFirstPlayer) {
    ASSERT_TRUE(Run({"1", "2", "n", "Ann", "Bob"}));

    ASSERT_EQ(screens.size(), 5u);
    EXPECT_EQ(screens[0], test::Screen({
                              "              **********   Kelvaranthos   **********",
                              "",
                              "",
                              "",
                              SeedPrompt,
                          }));
    EXPECT_EQ(screens[1], test::Screen({PlayersPrompt}));
    EXPECT_EQ(screens[2], test::Screen({PlayersPrompt + " 2", "", "", InstructionsPrompt}));
    EXPECT_EQ(screens[3], test::Screen({NamePrompt(1)}));
    EXPECT_EQ(screens[4], test::Screen({NamePrompt(1) + " Ann", NamePrompt(2)}));
    EXPECT_EQ(prompts[0].row, 4);
    EXPECT_EQ(prompts[3].row, 0);
    // "?" in column 49, so the typed name starts in column 51.
    EXPECT_EQ(NamePrompt(1).size(), 50u);
    EXPECT_EQ(console.cursorRow, 10);
    EXPECT_EQ(test::ScreenText(console),
              test::Screen({
                  "               ...Now I will decide who goes first...",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "Ann is the first player to move.",
              }));
    EXPECT_EQ(game.PlayerName[1], "Ann");
    EXPECT_EQ(game.PlayerName[2], "Bob");
    EXPECT_EQ(game.playerCount, 2);
    EXPECT_EQ(game.currentPlayer, 0);
}

TEST_F(GameSetUp, StartsEveryCompanyAndPlayerAfresh) {
    ASSERT_TRUE(Run({"1", "4", "", "Ann", "Bob", "Cy", "Dee"}));

    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        EXPECT_EQ(game.CompanyName[k], CompanyNames[k]) << k;
        EXPECT_EQ(game.SharePrice[k], 100) << k;
        EXPECT_EQ(game.CompanySize[k], 0) << k;
    }
    for (std::size_t p = 1; p <= MaxPlayers; ++p) {
        EXPECT_EQ(game.Cash[p], 6000) << p;
        EXPECT_EQ(game.StockValue[p], 0) << p;
        EXPECT_EQ(game.FraudCounter[p], 0) << p;
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            EXPECT_EQ(game.Holdings[p][k], 0) << p << " " << k;
        }
    }
    EXPECT_EQ(game.columnLetters, "ABCDEFGHIJKL");
    EXPECT_EQ(game.CompanyName[1], "'Altair Starways'");
}

struct SeedAnswer {
    std::string text;
    int value;
};

TEST_F(GameSetUp, TheSeedPromptAcceptsWholeNumbersFrom1To999) {
    const std::vector<SeedAnswer> accepted = {
        {"7", 7}, {"0999", 999}, {" 42", 42}, {"12abc", 12}, {"1E2", 100}, {"1", 1},
    };
    for (const SeedAnswer& answer : accepted) {
        HeadlessPlatform platform;
        Console seedConsole{platform.platform};
        GameState seeded;
        platform.keyboard.Type(answer.text + "\r2\r\rAnn\rBob\r");
        SetUpGame(seeded, seedConsole);

        GameState expected;
        SeedRandomSource(expected, answer.value);
        GenerateGalaxy(expected);
        EXPECT_EQ(seeded.drawArgument, expected.drawArgument) << "\"" << answer.text << "\"";
        EXPECT_EQ(seeded.Galaxy, expected.Galaxy) << "\"" << answer.text << "\"";
    }
}

TEST_F(GameSetUp, TheSeedPromptAsksAgainOnTheNextLineAfterAnyOtherAnswer) {
    const std::vector<std::string> refused = {"0", "1000", "abc", "12.5", "-5", "5e-1", "", "7.0"};
    for (const std::string& answer : refused) {
        std::vector<Prompt> seen;
        HeadlessPlatform platform;
        Console seedConsole{platform.platform};
        seedConsole.onLineWait = [&seen](const Console& waiting) {
            seen.push_back({waiting.cursorRow, test::BufferRow(waiting, waiting.cursorRow)});
        };
        GameState seeded;
        platform.keyboard.Type(answer + "\r7\r2\r\rAnn\rBob\r");
        SetUpGame(seeded, seedConsole);

        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[0].row, 4) << "\"" << answer << "\"";
        EXPECT_EQ(seen[1].row, 5) << "\"" << answer << "\"";
        EXPECT_EQ(seen[1].text, SeedPrompt) << "\"" << answer << "\"";
        GameState expected;
        SeedRandomSource(expected, 7);
        EXPECT_EQ(seeded.drawArgument, expected.drawArgument) << "\"" << answer << "\"";
    }
}

struct PlayersAnswer {
    std::string text;
    Whole players; // 0: asked again
};

TEST_F(GameSetUp, ThePlayersPromptTakesTheNearestWholeNumberFrom2To4) {
    const std::vector<PlayersAnswer> answers = {
        {"3", 3}, {"3.4", 3}, {"2.5", 2}, {"1.5", 2},   {"4.5", 4},   {"2", 2}, {"4", 4},  {"5", 0},
        {"1", 0}, {"0.5", 0}, {"two", 0}, {"99999", 0}, {"65539", 0}, {"", 0},  {"-3", 0},
    };
    for (const PlayersAnswer& answer : answers) {
        std::vector<Prompt> seen;
        HeadlessPlatform platform;
        Console playersConsole{platform.platform};
        playersConsole.onLineWait = [&seen](const Console& waiting) {
            seen.push_back({waiting.cursorRow, test::BufferRow(waiting, waiting.cursorRow)});
        };
        GameState players;
        // A refused answer is followed by 3.
        platform.keyboard.Type("1\r" + answer.text + "\r3\r\rAnn\rBob\rCy\rDee\r");
        SetUpGame(players, playersConsole);

        const std::string label = "\"" + answer.text + "\"";
        if (answer.players != 0) {
            EXPECT_EQ(players.playerCount, answer.players) << label;
            EXPECT_EQ(seen[2].text, InstructionsPrompt) << label;
        } else {
            EXPECT_EQ(players.playerCount, 3) << label;
            EXPECT_EQ(seen[2].text, PlayersPrompt) << label;
            EXPECT_EQ(seen[2].row, 1) << label;
        }
    }
}

TEST_F(GameSetUp, OnlyAnAnswerStartingWithYShowsTheInstructions) {
    const std::vector<std::pair<std::string, bool>> answers = {
        {"yes", true}, {"Y", true},  {"y", true},   {"yellow", true},
        {"", false},   {"n", false}, {" y", false}, {"no", false},
    };
    for (const auto& [answer, shown] : answers) {
        std::vector<Prompt> seen;
        HeadlessPlatform platform;
        Console answerConsole{platform.platform};
        answerConsole.onLineWait = [&seen](const Console& waiting) {
            seen.push_back({waiting.cursorRow, test::BufferRow(waiting, waiting.cursorRow)});
        };
        GameState answered;
        platform.keyboard.Type("1\r2\r" + answer + "\r");
        if (shown) {
            platform.keyboard.Type("\r\r\r\r\r");
        }
        platform.keyboard.Type("Ann\rBob\r");
        SetUpGame(answered, answerConsole);

        int returnPrompts = 0;
        for (const Prompt& prompt : seen) {
            returnPrompts += prompt.text == ReturnPrompt ? 1 : 0;
        }
        EXPECT_EQ(returnPrompts, shown ? 5 : 0) << "\"" << answer << "\"";
        EXPECT_EQ(answered.PlayerName[2], "Bob") << "\"" << answer << "\"";
    }
}

TEST_F(GameSetUp, ARepeatedNameIsAskedAgainOnTheNextLineButLetterCaseCounts) {
    ASSERT_FALSE(Run({"1", "2", "", "Ann", "Ann"}));
    EXPECT_EQ(screens.back(), test::Screen({
                                  NamePrompt(1) + " Ann",
                                  NamePrompt(2) + " Ann",
                                  NamePrompt(2),
                              }));
}

TEST_F(GameSetUp, NamesAreComparedExactlyWithEveryEarlierPlayer) {
    ASSERT_TRUE(Run({"1", "3", "", "Ann", "ann", "Ann", "ann", "Ann ", "", "Cy"}));

    EXPECT_EQ(game.PlayerName[1], "Ann");
    EXPECT_EQ(game.PlayerName[2], "ann");
    EXPECT_EQ(game.PlayerName[3], "Ann ");
    const std::vector<Prompt> third = PromptsStartingWith("Player         3");
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[0].row, 2);
    EXPECT_EQ(third[1].row, 3);
    EXPECT_EQ(third[2].row, 4);
}

TEST_F(GameSetUp, AnEmptyNameIsAskedAgain) {
    ASSERT_TRUE(Run({"1", "2", "", "", "Ann", "", "Bob"}));

    EXPECT_EQ(game.PlayerName[1], "Ann");
    EXPECT_EQ(game.PlayerName[2], "Bob");
    EXPECT_EQ(PromptsStartingWith(NamePrompt(1)).size(), 2u);
    EXPECT_EQ(PromptsStartingWith(NamePrompt(2)).size(), 2u);
}

TEST_F(GameSetUp, SeedOneLetsTheFirstPlayerMoveFirstWhateverTheNumberOfPlayers) {
    const std::vector<std::string> names = {"Ann", "Bob", "Cy", "Dee"};
    for (int count = 2; count <= 4; ++count) {
        HeadlessPlatform platform;
        Console drawConsole{platform.platform};
        GameState drawn;
        platform.keyboard.Type("1\r" + std::to_string(count) + "\r\r");
        for (int p = 0; p < count; ++p) {
            platform.keyboard.Type(names[static_cast<std::size_t>(p)] + "\r");
        }
        SetUpGame(drawn, drawConsole);

        EXPECT_EQ(drawn.currentPlayer, 0) << count << " players";
        EXPECT_EQ(test::BufferRow(drawConsole, 9), "Ann is the first player to move.")
            << count << " players";
    }
}

// The slot handed to the turn cycle is the one named on the screen, minus 1.
TEST_F(GameSetUp, TheNamedFirstPlayerIsTheOneWhoseTurnComesFirst) {
    const std::vector<std::string> names = {"Ann", "Bob", "Cy", "Dee"};
    std::set<Whole> firstPlayers;
    for (int seed = 1; seed <= 12; ++seed) {
        HeadlessPlatform platform;
        Console drawConsole{platform.platform};
        GameState drawn;
        platform.keyboard.Type(std::to_string(seed) + "\r4\r\rAnn\rBob\rCy\rDee\r");
        SetUpGame(drawn, drawConsole);

        ASSERT_GE(drawn.currentPlayer, 0);
        ASSERT_LE(drawn.currentPlayer, 3);
        const Whole first = static_cast<Whole>(drawn.currentPlayer + 1);
        firstPlayers.insert(first);
        EXPECT_EQ(test::BufferRow(drawConsole, 9),
                  names[static_cast<std::size_t>(first - 1)] + " is the first player to move.")
            << "seed " << seed;
    }
    EXPECT_GT(firstPlayers.size(), 1u);
}

TEST_F(GameSetUp, TheFirstPlayerStaysOnTheScreenForThreeToFourSeconds) {
    ASSERT_TRUE(Run({"1", "2", "", "Ann", "Bob"}));
    const double shown = hp.clock.now - waitTimes.back();
    EXPECT_GE(shown, 3.0);
    EXPECT_LE(shown, 4.1);
}

} // namespace
} // namespace kel
