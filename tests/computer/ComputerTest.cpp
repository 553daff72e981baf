// The computer's answers in whole games on the headless platform: always one the game takes
// at once (an offered space, an order within the cash and the holdings, a new name), and
// always the same for the same public position, whatever the random source holds.

#include "computer/Computer.h"
#include "seats/SeatRouter.h"
#include "tests/support/Screen.h"
#include "tools/arena/ArenaGame.h"
#include "tools/autoplay/Autoplay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

// Plays whole games through RunGame, whose callback is handed the console and the game state at a
// prompt and returns the keys to type. In the parameterized test PromptOf turns the cursor row
// into a ComputerPrompt, ComputerAnswer gets that prompt with only the public part of the state,
// and FaultOf judges the answer before it is typed. Independence from hidden state is shown by
// asking again on an altered copy of the game and comparing the two answers. Faults are gathered
// in a vector and checked after the run, next to a minimum count that keeps a short game from
// passing unnoticed.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// The prompt the game waits at, as a computer seat is asked it; none for the set-up questions.
std::optional<ComputerPrompt> PromptOf(const Console& console, const GameState& game) {
    const std::string row = test::BufferRow(console, console.cursorRow);
    ComputerPrompt prompt;
    prompt.player = game.currentPlayer;
    if (StartsWith(row, "Player")) {
        prompt.kind = PromptKind::Name;
        // The number of the player being named is read from index 15 of the row on. It replaces
        // currentPlayer, since FaultOf compares the new name with those of lower-numbered players.
        prompt.player = static_cast<Whole>(std::atoi(row.c_str() + 15));
    } else if (StartsWith(row, "What is your move")) {
        prompt.kind = PromptKind::Move;
    } else if (row.find("You now own ") != std::string::npos) {
        prompt.kind = PromptKind::ShareOrder;
        const std::string above = test::BufferRow(console, console.cursorRow - 1);
        // The order prompt does not name the company; the row above it does. If no name is found
        // there, company keeps its initial value, and FaultOf reports a 0 as a fault.
        for (Whole k = 1; k <= CompanyCount; ++k) {
            if (above.find(game.CompanyName[static_cast<std::size_t>(k)]) != std::string::npos) {
                prompt.company = k;
            }
        }
    } else if (StartsWith(row, "Press return")) {
        prompt.kind = PromptKind::Return;
    } else {
        return std::nullopt;
    }
    return prompt;
}

// Whether the game takes the answer at once, and takes it honestly; the fault, or "".
std::string FaultOf(const GameState& game, const ComputerPrompt& prompt,
                    const std::string& answer) {
    const auto p = static_cast<std::size_t>(game.currentPlayer);
    switch (prompt.kind) {
    case PromptKind::Name:
        if (answer.empty())
            return "an empty name";
        // Only the slots before the one being named are compared, starting at 1. Later slots do
        // not matter yet, and the comparison is exact, so case counts here.
        for (std::size_t earlier = 1; earlier < static_cast<std::size_t>(prompt.player);
             ++earlier) {
            if (game.PlayerName[earlier] == answer)
                return "the name of player " + std::to_string(earlier);
        }
        return "";
    case PromptKind::Move:
        for (std::size_t i = 1; i <= static_cast<std::size_t>(game.offersMade); ++i) {
            // Builds the text of each offer as a player would type it: row 3 and column 5 give
            // "3E", because column 1 is 'A'. Offers are numbered from 1 to offersMade.
            if (answer == std::to_string(static_cast<int>(game.OfferRow[i])) +
                              static_cast<char>('A' + game.OfferColumn[i] - 1)) {
                return "";
            }
        }
        return "a space not offered: " + answer;
    case PromptKind::ShareOrder: {
        if (prompt.company == 0)
            return "no company asked";
        const auto k = static_cast<std::size_t>(prompt.company);
        // An empty answer counts as an order for 0 shares. stod stops at the first character it
        // cannot use and also accepts fractions, so the character test that follows is what turns
        // down an answer such as "12.5".
        const double shares = answer.empty() ? 0 : std::stod(answer);
        if (answer.find_first_not_of("-0123456789") != std::string::npos)
            return "not a whole number: " + answer;
        // Buying and selling share one signed number. With cash 100 and a price of 30, 3 shares
        // cost 90 and pass while 4 cost 120 and fail; a sale makes the product negative.
        if (shares * game.SharePrice[k] > game.Cash[p])
            return "more than the cash buys: " + answer;
        // Selling everything is allowed, one share more is not: with 5 held, -5 passes and -6 is a
        // fault.
        if (shares < -game.Holdings[p][k])
            return "more sold than held: " + answer;
        return "";
    }
    case PromptKind::Return:
        return answer.empty() ? "" : "keys at a Return prompt";
    }
    // Reached only for a kind that none of the cases handles.
    return "";
}

// One game to play. The entry at index i is the level of player i + 1, and the length of the list
// is typed as the number of players.
struct Lineup {
    std::vector<ComputerLevel> levels; // every seat the computer's
    int seedNumber;
};

// GoogleTest finds this function through the namespace of Lineup and uses it to show the parameter
// in failure messages, so it has to stay in the same namespace as the struct.
void PrintTo(const Lineup& lineup, std::ostream* out) {
    for (const ComputerLevel level : lineup.levels) {
        *out << (level == ComputerLevel::Strong ? "strong " : "easy ");
    }
    *out << "on seed " << lineup.seedNumber;
}

class ComputerSeats : public testing::TestWithParam<Lineup> {};

TEST_P(ComputerSeats, EveryAnswerIsTakenAtOnceAndIsTheSameWhateverTheRandomSourceHolds) {
    const Lineup lineup = GetParam();
    std::vector<std::string> faults;
    int decisions = 0;
    GameRunOptions options;
    options.drawGraphics = false;
    const GameOutcome outcome = RunGame(
        [&](const Console& console, const GameState& game) -> std::optional<std::string> {
            const std::string row = test::BufferRow(console, console.cursorRow);
            // The set-up questions are answered here, before PromptOf is called, because PromptOf
            // returns nothing for them and that would be recorded as a fault.
            if (StartsWith(row, "Type a 3 digit number"))
                return std::to_string(lineup.seedNumber) + "\r";
            if (StartsWith(row, "How many players"))
                return std::to_string(lineup.levels.size()) + "\r";
            if (StartsWith(row, "Does any player need"))
                return std::string("n\r");
            const std::optional<ComputerPrompt> prompt = PromptOf(console, game);
            if (!prompt) {
                faults.push_back("a prompt no seat answers: " + row);
                return std::nullopt;
            }
            // Players are numbered from 1 and the levels from 0.
            const ComputerLevel level = lineup.levels[static_cast<std::size_t>(prompt->player - 1)];
            const std::string answer = ComputerAnswer(level, PublicPartOf(game), *prompt);
            // The same position with another hidden random state and draw argument; the
            // strong level's thinking is long, so only every fourth of its answers is asked twice.
            ++decisions;
            // The changes go into a copy, as the game being played is const here and must go on
            // undisturbed. The exclusive or with a nonzero constant makes sure that the random
            // state really differs.
            GameState other = game;
            other.random.state ^= 0x5A5A5A5Au;
            other.random.last = Extended(0.75);
            other.drawArgument = Extended(0.125);
            // The count runs over the prompts of all seats, not of one level: a strong seat is
            // asked again when the decision happens to be number 4, 8, 12 and so on of the game,
            // while an easy seat is asked again each time.
            if ((level == ComputerLevel::Easy || decisions % 4 == 0) &&
                ComputerAnswer(level, PublicPartOf(other), *prompt) != answer) {
                faults.push_back("an answer that changed with the random source at turn " +
                                 std::to_string(static_cast<int>(game.turnNumber)));
            }
            const std::string fault = FaultOf(game, *prompt, answer);
            if (!fault.empty()) {
                faults.push_back(fault + " at turn " +
                                 std::to_string(static_cast<int>(game.turnNumber)));
            }
            return answer + "\r";
        },
        options);
    ASSERT_EQ(outcome.end, GameEnd::ShutDown) << outcome.broken;
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty vector. The recorded keys are added so that the failing game can be followed.
    EXPECT_TRUE(faults.empty()) << faults.front() << "\n" << KeyFileText(outcome.keys);
    // Guards against a run that ends early and so proves little: at least 49 prompts must have
    // been answered.
    EXPECT_GT(decisions, 48);
}

INSTANTIATE_TEST_SUITE_P(
    Lineups, ComputerSeats,
    testing::Values(Lineup{{ComputerLevel::Strong, ComputerLevel::Easy}, 1},
                    Lineup{{ComputerLevel::Easy, ComputerLevel::Easy, ComputerLevel::Easy}, 404},
                    Lineup{{ComputerLevel::Easy, ComputerLevel::Strong, ComputerLevel::Easy,
                            ComputerLevel::Easy},
                           999}),
    [](const testing::TestParamInfo<Lineup>& lineup) {
        // GoogleTest needs test names that are unique and made of letters, digits and underscores,
        // so the lineup is spelled without spaces, for example "StrongEasySeed1".
        std::string name;
        for (const ComputerLevel level : lineup.param.levels) {
            name += level == ComputerLevel::Strong ? "Strong" : "Easy";
        }
        return name + "Seed" + std::to_string(lineup.param.seedNumber);
    });

// The draw of an oversold order is hidden: a person oversells early, and at every prompt of
// the strong computer while his counter is not 0, the same game with the other draw (a
// counter one more or one less) must get the same answer.
TEST(ComputerFairness, AnAnswerIsTheSameWhicheverDrawAnOversoldOrderHad) {
    AutoplayOptions people;
    people.seed = 42;
    people.names = {"Ann"};
    people.computers = 1;
    people.oversellAtMove = 3;
    Autoplay ann = StartAutoplay(people);
    // One book serves all the prompts of the game, so it is declared outside the callback.
    SeatBook book;
    int hidden = 0;
    std::vector<std::string> faults;
    GameRunOptions options;
    options.drawGraphics = false;
    const GameOutcome outcome = RunGame(
        [&](const Console& console, const GameState& game) -> std::optional<std::string> {
            const SeatPrompt asked = WhosePrompt(console, game, book);
            // Seat 2 is the computer's. Whatever is asked of anyone else is answered by the
            // autoplayer.
            if (asked.seat != 2) {
                return NextAnswer(ann, console) + "\r";
            }
            const std::string answer =
                ComputerAnswer(ComputerLevel::Strong, PublicPartOf(game), asked.prompt);
            GameState other = game;
            bool changed = false;
            for (Single& counter : other.FraudCounter) {
                if (counter != 0) {
                    // Swaps the counter within its pair: 1 becomes 2 and 2 becomes 1, 3 becomes 4
                    // and 4 becomes 3. A positive whole counter therefore never drops to 0, which
                    // would be a different situation and not just the other draw.
                    counter += static_cast<int>(counter) % 2 == 1 ? 1.0f : -1.0f;
                    changed = true;
                }
            }
            // A Return prompt offers no choice, so comparing there would only raise the count
            // without testing a decision.
            if (changed && asked.prompt.kind != PromptKind::Return) {
                ++hidden;
                if (ComputerAnswer(ComputerLevel::Strong, PublicPartOf(other), asked.prompt) !=
                    answer) {
                    faults.push_back("turn " + std::to_string(static_cast<int>(game.turnNumber)));
                }
            }
            return answer + "\r";
        },
        options);
    ASSERT_EQ(outcome.end, GameEnd::ShutDown) << outcome.broken;
    // Without this minimum the test would also pass if the oversold order never left a counter
    // running while the computer was deciding.
    EXPECT_GE(hidden, 8);
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << hidden
                                << " answers changed with the hidden draw, the first at "
                                << faults.front();
}

TEST(ComputerNames, EachDiffersFromEveryNameBeforeIt) {
    PublicGame game;
    // The fields are the kind, the player and the company; the company is 0 because a name prompt
    // concerns none.
    const ComputerPrompt second{PromptKind::Name, 2, 0};
    game.PlayerName[1] = ComputerAnswer(ComputerLevel::Strong, game, {PromptKind::Name, 1, 0});
    const std::string next = ComputerAnswer(ComputerLevel::Strong, game, second);
    EXPECT_NE(next, game.PlayerName[1]);
    // A person who took the computer's names, in any case, leaves it another one.
    for (const char* taken : {"VEGA", "rigel", "Mira"}) {
        game.PlayerName[1] = taken;
        // Both sides are put in upper case, so that an answer of "Vega" against a taken "VEGA"
        // counts as the same name and fails.
        EXPECT_NE(UpperCase(ComputerAnswer(ComputerLevel::Strong, game, second)), UpperCase(taken));
    }
    game.PlayerName[1] = "Vega";
    game.PlayerName[2] = "Rigel";
    game.PlayerName[3] = "Mira";
    // With three names gone at once the fourth player must still get a name, and an empty one does
    // not count.
    const std::string fourth =
        ComputerAnswer(ComputerLevel::Strong, game, {PromptKind::Name, 4, 0});
    EXPECT_TRUE(fourth != "Vega" && fourth != "Rigel" && fourth != "Mira" && !fourth.empty())
        << fourth;
}

// The arena's seats: every player it knows finishes whole games by the rules.
TEST(Arena, EveryKindOfPlayerFinishesWholeGames) {
    ArenaGameSetting setting;
    setting.seats = {ArenaPlayer::Random, ArenaPlayer::Autoplay, ArenaPlayer::Easy,
                     ArenaPlayer::Strong};
    for (int seed : {7, 500}) {
        setting.seedNumber = seed;
        setting.choices = static_cast<std::uint64_t>(seed);
        GameRunOptions options;
        // Graphics are drawn in the game on seed 7 and left out in the one on seed 500, so both
        // ways of running are covered.
        options.drawGraphics = seed == 7;
        const ArenaGameResult result = PlayArenaGame(setting, options);
        ASSERT_EQ(result.outcome.end, GameEnd::ShutDown) << result.outcome.broken;
        // Asserted, not just expected, so that a game without final standings ends the test before
        // its seats are examined.
        ASSERT_TRUE(result.standings);
        for (std::size_t s = 0; s < setting.seats.size(); ++s) {
            EXPECT_TRUE(result.seats[s].finished) << ArenaPlayerName(setting.seats[s]);
            // A seat that finished must also have decided at least 12 times, so a game cut short
            // does not count as a whole one.
            EXPECT_GE(result.seats[s].decisionSeconds.size(), 12u)
                << ArenaPlayerName(setting.seats[s]);
        }
    }
}

} // namespace
} // namespace kel
