/*
 * Plays the whole set-up dialogue on the headless platform and checks the screens it shows, the
 * answers it takes or refuses, and the game state it leaves. SetUpRun types all answers ahead and
 * calls SetUpGame, while a hook on the console records the prompt, the screen and the clock at
 * each wait for a line. Answers must be listed in the order of the prompts: seed, number of
 * players, instructions, names. Expected galaxies come from SeededWith, which uses the game's own
 * seeding and generation, so these tests show which seed was used and not that the galaxy itself
 * is right.
 */
#include "game/SetUp.h"

#include "game/Galaxy.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace kel {
namespace {

const std::string SeedPrompt = "Type a 3 digit number  ?";
const std::string PlayersPrompt = "How many players  (2-4)  ?";
const std::string InstructionsPrompt = "Does any player need instructions  ?";
const std::string ReturnPrompt = "Press return to continue?";

// 15 characters before the number, one digit and 34 characters after it make 50, so the column
// check further down holds for one-digit players.
std::string NamePrompt(int player) {
    return "Player         " + std::to_string(player) + "              what is your name  ?";
}

struct Prompt {
    Whole row;
    std::string text; // the prompt's row as shown when the wait starts
};

// The whole set-up on the headless platform with one typed line per answer, noting the
// screen at every wait for input.
struct SetUpRun {
    // The hook keeps the address of this object, so a SetUpRun must stay where it was built: a
    // copy or a moved one would go on recording into the old object.
    SetUpRun() {
        console.onLineWait = [this](const Console& waiting) {
            prompts.push_back({waiting.cursorRow, test::BufferRow(waiting, waiting.cursorRow)});
            screens.push_back(test::ScreenText(waiting));
            waitTimes.push_back(hp.clock.now);
        };
    }

    // False when the answers ran out before set-up was done.
    bool Run(const std::vector<std::string>& answers) {
        // Each answer ends with a Return, so an empty string is a bare Return. Answers left over
        // once set-up is done are not noticed, and Run still gives true.
        for (const std::string& answer : answers) {
            hp.keyboard.Type(answer + "\r");
        }
        // Running out of keys ends SetUpGame by exception. Turning that into false keeps the
        // records made so far, which lets a test stop the dialogue on purpose and look at the last
        // prompt.
        try {
            SetUpGame(game, console);
        } catch (const KeysExhausted&) {
            return false;
        }
        return true;
    }

    // Searching backwards from position 0 can match only at the very start of the row. The order
    // of asking is kept, so the size is how often a question was put and the last entry is its
    // latest repeat.
    std::vector<Prompt> PromptsStartingWith(const std::string& text) const {
        std::vector<Prompt> found;
        for (const Prompt& prompt : prompts) {
            if (prompt.text.rfind(text, 0) == 0) {
                found.push_back(prompt);
            }
        }
        return found;
    }

    // Must stay ahead of console, which is built from hp.platform: members are constructed in the
    // order of declaration.
    HeadlessPlatform hp;
    Console console{hp.platform};
    GameState game;
    // prompts, screens and waitTimes gain one entry each at every wait, so one index means the
    // same wait in all three.
    std::vector<Prompt> prompts;
    std::vector<std::string> screens;
    std::vector<double> waitTimes;
};

// Each case of a table runs on a platform of its own.
std::unique_ptr<SetUpRun> RunSetUp(const std::vector<std::string>& answers) {
    // Built on the heap because the hook holds its address; returning the pointer leaves the
    // object in place. The check below is an EXPECT, since an ASSERT cannot be used in a function
    // that returns a value.
    auto run = std::make_unique<SetUpRun>();
    EXPECT_TRUE(run->Run(answers)) << "the answers ran out";
    return run;
}

GameState SeededWith(int seed) {
    GameState expected;
    SeedRandomSource(expected, seed);
    GenerateGalaxy(expected);
    return expected;
}

TEST(GameSetUp, ShowsTitleSeedPlayersInstructionsNamesAndTheFirstPlayer) {
    SetUpRun run;
    ASSERT_TRUE(run.Run({"1", "2", "n", "Ann", "Bob"}));

    // Five answers mean five waits. This has to stop the test on failure, because the lines below
    // index the screens directly.
    ASSERT_EQ(run.screens.size(), 5u);
    EXPECT_EQ(run.screens[0], test::Screen({
                                  "              **********   Kelvaranthos   **********",
                                  "",
                                  "",
                                  "",
                                  SeedPrompt,
                              }));
    EXPECT_EQ(run.screens[1], test::Screen({PlayersPrompt}));
    EXPECT_EQ(run.screens[2], test::Screen({PlayersPrompt + " 2", "", "", InstructionsPrompt}));
    EXPECT_EQ(run.screens[3], test::Screen({NamePrompt(1)}));
    EXPECT_EQ(run.screens[4], test::Screen({NamePrompt(1) + " Ann", NamePrompt(2)}));
    // "?" in column 49, so the typed name starts in column 51.
    EXPECT_EQ(NamePrompt(1).size(), 50u);
    // No wait follows the last name, so the closing screen is read from the console itself and not
    // from the recorded screens.
    EXPECT_EQ(test::ScreenText(run.console),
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
    EXPECT_EQ(run.console.cursorRow, 10);
    EXPECT_EQ(run.game.PlayerName[1], "Ann");
    EXPECT_EQ(run.game.PlayerName[2], "Bob");
    EXPECT_EQ(run.game.playerCount, 2);
    // The game keeps one less than the slot of the player who is to start: 0 here stands for Ann
    // in slot 1.
    EXPECT_EQ(run.game.currentPlayer, 0);
}

// Four players are seated so that the loop over the player slots looks at ones that were really
// dealt in. Companies and players are counted from 1, and the loops leave index 0 alone.
TEST(GameSetUp, StartsEveryCompanyAndPlayerAfresh) {
    SetUpRun run;
    ASSERT_TRUE(run.Run({"1", "4", "", "Ann", "Bob", "Cy", "Dee"}));
    const GameState& game = run.game;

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
    EXPECT_EQ(game.Galaxy, SeededWith(1).Galaxy);
}

struct SeedAnswer {
    std::string text;
    int value;
};

TEST(GameSetUp, TheSeedPromptAcceptsWholeNumbersFrom1To999) {
    // Leading blanks and zeros are skipped and text after the number is ignored, so "12abc" is 12.
    // An exponent is fine when the result is whole: "1E2" is 100.
    const std::vector<SeedAnswer> accepted = {
        {"7", 7}, {"0999", 999}, {" 42", 42}, {"12abc", 12}, {"1E2", 100}, {"1", 1},
    };
    for (const SeedAnswer& answer : accepted) {
        const auto run = RunSetUp({answer.text, "2", "", "Ann", "Bob"});

        const std::string label = "\"" + answer.text + "\"";
        EXPECT_EQ(run->PromptsStartingWith(SeedPrompt).size(), 1u) << label;
        EXPECT_EQ(run->game.Galaxy, SeededWith(answer.value).Galaxy) << label;
        EXPECT_EQ(run->game.drawArgument, SeededWith(answer.value).drawArgument) << label;
    }
}

TEST(GameSetUp, TheSeedPromptAsksAgainOnTheNextLineAfterAnyOtherAnswer) {
    // Refused for range (0, 1000, -5), for a fraction (12.5, and 5e-1 which is 0.5) or for having
    // no number at all. "7.0" is refused too, although its value is whole: the decimal point is
    // enough.
    const std::vector<std::string> refused = {"0", "1000", "abc", "12.5", "-5", "5e-1", "", "7.0"};
    for (const std::string& answer : refused) {
        const auto run = RunSetUp({answer, "7", "2", "", "Ann", "Bob"});

        const std::string label = "\"" + answer + "\"";
        const std::vector<Prompt> seeds = run->PromptsStartingWith(SeedPrompt);
        ASSERT_EQ(seeds.size(), 2u) << label;
        // The title stands on row 0 with three blank rows below it, so the first question is on
        // row 4. A refusal does not clear the screen; the question just moves down one row.
        EXPECT_EQ(seeds[0].row, 4) << label;
        EXPECT_EQ(seeds[1].row, 5) << label;
        EXPECT_EQ(seeds[1].text, SeedPrompt) << label;
        // The 7 typed second must decide the sequence, with nothing left behind by the refused
        // answer.
        EXPECT_EQ(run->game.drawArgument, SeededWith(7).drawArgument) << label;
    }
}

struct PlayersAnswer {
    std::string text;
    Whole players; // 0: asked again
};

TEST(GameSetUp, ThePlayersPromptTakesTheNearestWholeNumberFrom2To4) {
    // Halves go to the even neighbour: 1.5 and 2.5 both give 2, and 4.5 gives 4, while 0.5 gives 0
    // and is out of range. 65539 is 65536 + 3, so a conversion that kept just the low 16 bits
    // would take it for 3.
    const std::vector<PlayersAnswer> answers = {
        {"3", 3}, {"3.4", 3}, {"2.5", 2}, {"1.5", 2},   {"4.5", 4},   {"2", 2}, {"4", 4},  {"5", 0},
        {"1", 0}, {"0.5", 0}, {"two", 0}, {"99999", 0}, {"65539", 0}, {"", 0},  {"-3", 0},
    };
    // After an accepted answer the spare 3 goes to the instructions question, where it means no,
    // and the empty line goes to the first name prompt, which asks again. Four names are still
    // left, enough for the largest game.
    for (const PlayersAnswer& answer : answers) {
        // A refused answer is followed by 3.
        const auto run = RunSetUp({"1", answer.text, "3", "", "Ann", "Bob", "Cy", "Dee"});

        const std::string label = "\"" + answer.text + "\"";
        const std::vector<Prompt> asked = run->PromptsStartingWith("How many players");
        EXPECT_EQ(run->game.playerCount, answer.players != 0 ? answer.players : 3) << label;
        ASSERT_EQ(asked.size(), answer.players != 0 ? 1u : 2u) << label;
        EXPECT_EQ(asked.back().row, answer.players != 0 ? 0 : 1) << label;
    }
}

TEST(GameSetUp, OnlyAnAnswerStartingWithYShowsTheInstructions) {
    // The first character alone decides, in either case: "yellow" counts as yes, but " y" starts
    // with a blank and does not.
    const std::vector<std::pair<std::string, bool>> answers = {
        {"yes", true}, {"Y", true},  {"y", true},   {"yellow", true},
        {"", false},   {"n", false}, {" y", false}, {"no", false},
    };
    for (const auto& [answer, shown] : answers) {
        std::vector<std::string> keys = {"1", "2", answer};
        if (shown) {
            // One bare Return for each of the five pauses in the instructions. Without them the
            // names would be used up at the pauses.
            keys.insert(keys.end(), 5, "");
        }
        keys.insert(keys.end(), {"Ann", "Bob"});
        const auto run = RunSetUp(keys);

        const std::string label = "\"" + answer + "\"";
        EXPECT_EQ(run->PromptsStartingWith(ReturnPrompt).size(), shown ? 5u : 0u) << label;
        EXPECT_EQ(run->game.PlayerName[2], "Bob") << label;
    }
}

TEST(GameSetUp, ARepeatedNameIsAskedAgainOnTheNextLine) {
    SetUpRun run;
    // The answers run out on purpose. The hook records the screen before the missing key is
    // noticed, so the last screen shows player 2 being asked once more.
    ASSERT_FALSE(run.Run({"1", "2", "", "Ann", "Ann"}));
    EXPECT_EQ(run.screens.back(), test::Screen({
                                      NamePrompt(1) + " Ann",
                                      NamePrompt(2) + " Ann",
                                      NamePrompt(2),
                                  }));
}

TEST(GameSetUp, NamesAreComparedExactlyWithEveryEarlierPlayer) {
    SetUpRun run;
    // The third player tries "Ann" (taken by player 1), then "ann" (taken by player 2), and is let
    // through with "Ann ", which differs by its trailing blank. Hence three prompts, on rows 2 to
    // 4.
    ASSERT_TRUE(run.Run({"1", "3", "", "Ann", "ann", "Ann", "ann", "Ann "}));

    EXPECT_EQ(run.game.PlayerName[1], "Ann");
    EXPECT_EQ(run.game.PlayerName[2], "ann");
    EXPECT_EQ(run.game.PlayerName[3], "Ann ");
    const std::vector<Prompt> third = run.PromptsStartingWith(NamePrompt(3));
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[0].row, 2);
    EXPECT_EQ(third[1].row, 3);
    EXPECT_EQ(third[2].row, 4);
}

TEST(GameSetUp, AnEmptyNameIsAskedAgain) {
    SetUpRun run;
    ASSERT_TRUE(run.Run({"1", "2", "", "", "Ann", "", "Bob"}));

    EXPECT_EQ(run.game.PlayerName[1], "Ann");
    EXPECT_EQ(run.game.PlayerName[2], "Bob");
    EXPECT_EQ(run.PromptsStartingWith(NamePrompt(1)).size(), 2u);
    EXPECT_EQ(run.PromptsStartingWith(NamePrompt(2)).size(), 2u);
}

// Index 0 is the player in slot 1.
const std::vector<std::string> FourNames = {"Ann", "Bob", "Cy", "Dee"};

TEST(GameSetUp, SeedOneLetsTheFirstPlayerMoveFirstWhateverTheNumberOfPlayers) {
    for (std::size_t count = 2; count <= 4; ++count) {
        std::vector<std::string> keys = {"1", std::to_string(count), ""};
        keys.insert(keys.end(), FourNames.begin(), FourNames.begin() + static_cast<long>(count));
        const auto run = RunSetUp(keys);

        EXPECT_EQ(run->game.currentPlayer, 0) << count << " players";
        EXPECT_EQ(test::BufferRow(run->console, 9), "Ann is the first player to move.")
            << count << " players";
    }
}

// The slot handed to the turn cycle is the one named on the screen, minus 1.
TEST(GameSetUp, TheNamedFirstPlayerIsTheOneWhoseTurnComesFirst) {
    std::set<Whole> firstPlayers;
    for (int seed = 1; seed <= 12; ++seed) {
        const auto run = RunSetUp({std::to_string(seed), "4", "", "Ann", "Bob", "Cy", "Dee"});

        const Whole first = static_cast<Whole>(run->game.currentPlayer + 1);
        // Both limits must stop the test on failure, since first - 1 is used as an index into
        // FourNames below.
        ASSERT_GE(first, 1) << "seed " << seed;
        ASSERT_LE(first, 4) << "seed " << seed;
        firstPlayers.insert(first);
        EXPECT_EQ(test::BufferRow(run->console, 9),
                  FourNames[static_cast<std::size_t>(first - 1)] + " is the first player to move.")
            << "seed " << seed;
    }
    // Without this the test would also pass if set-up named the same player for all twelve seeds.
    EXPECT_GT(firstPlayers.size(), 1u);
}

TEST(GameSetUp, TheFirstPlayerStaysOnTheScreenForThreeToFourSeconds) {
    SetUpRun run;
    ASSERT_TRUE(run.Run({"1", "2", "", "Ann", "Bob"}));
    // Runs from the wait for the last name to the return of SetUpGame, on the headless clock. The
    // upper limit leaves a tenth of a second beyond the four for anything else that takes time.
    const double shown = run.hp.clock.now - run.waitTimes.back();
    EXPECT_GE(shown, 3.0);
    EXPECT_LE(shown, 4.1);
}

} // namespace
} // namespace kel
