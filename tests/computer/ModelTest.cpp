// The model of the rules against the game itself: whole random games on the headless
// platform, and at every line the game waits for, the record the model predicted from the
// previous line and the answer typed there must be the game's record, field for field.
// The model is given a copy of the game's random source, so that even the offers of the
// next turn and the draws of oversold orders must agree.

#include "computer/Model.h"
#include "tests/support/Screen.h"
#include "tools/soak/GameRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

namespace kel {
namespace {

struct GameDraws {
    RandomSource random;
    Extended argument = 0;
};

Extended DrawFromGame(void* source) {
    auto* draws = static_cast<GameDraws*>(source);
    return draws->random.draw(draws->argument);
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// The model's position of the game with the counters the game holds, which the public record
// does not give: so that the model can be shown to follow the game draw for draw.
Position GamePosition(const GameState& game) {
    Position position = PositionOf(PublicPartOf(game));
    position.FraudCounter = game.FraudCounter;
    return position;
}

std::string Differences(const Position& model, const std::array<std::string, MaxPlayers + 1>& names,
                        const GameState& game, bool withOffers) {
    std::ostringstream out;
    const Position real = GamePosition(game);
    if (model.Galaxy != real.Galaxy)
        out << "board; ";
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (model.SharePrice[k] != real.SharePrice[k])
            out << "price " << k << ": " << model.SharePrice[k] << " vs " << real.SharePrice[k]
                << "; ";
        if (model.CompanySize[k] != real.CompanySize[k])
            out << "size " << k << "; ";
    }
    if (model.playerCount != real.playerCount)
        out << "player count; ";
    if (model.currentPlayer != real.currentPlayer)
        out << "current player; ";
    if (model.turnNumber != real.turnNumber)
        out << "turn; ";
    for (std::size_t p = 1; p <= static_cast<std::size_t>(real.playerCount); ++p) {
        if (model.Cash[p] != real.Cash[p])
            out << "cash " << p << ": " << model.Cash[p] << " vs " << real.Cash[p] << "; ";
        if (model.Holdings[p] != real.Holdings[p])
            out << "holdings " << p << "; ";
        if (model.FraudCounter[p] != real.FraudCounter[p])
            out << "fraud counter " << p << "; ";
        if (model.FraudSeen[p].ways != game.FraudSeen[p].ways)
            out << "fraud counter as seen " << p << "; ";
        if (names[static_cast<std::size_t>(model.Seat[p])] != game.PlayerName[p])
            out << "player in slot " << p << "; ";
    }
    if (withOffers && (model.offersMade != real.offersMade || model.OfferRow != real.OfferRow ||
                       model.OfferColumn != real.OfferColumn)) {
        out << "offers; ";
    }
    return out.str();
}

// A player who types random answers, sells now and then, and in some games oversells or asks
// for more than his cash, so that frauds, exposures and refusals happen too.
struct RandomGame {
    OwnRandom random{0};
    bool cheats = false;
    int players = 2;
    std::optional<Position> predicted;
    bool offersKnown = false;
    std::array<std::string, MaxPlayers + 1> names{};
    std::vector<std::string> failures;
    int comparisons = 0;
    int mergers = 0;

    void Check(const GameState& game, const std::string& where) {
        if (!predicted) {
            return;
        }
        ++comparisons;
        const std::string differences = Differences(*predicted, names, game, offersKnown);
        if (!differences.empty() && failures.size() < 5) {
            failures.push_back(where + ": " + differences);
        }
    }

    // The turn is over: the model starts the next one with the draws the game will make.
    void EndTurn(Position position, GameDraws draws) {
        offersKnown = true;
        StartNextTurn(position, DrawFromGame, &draws);
        predicted = position;
    }

    std::string Move(const GameState& game) {
        names = game.PlayerName; // the model's seats are the slots of the position it was given
        if (random.Below(20) == 0) {
            predicted = GamePosition(game);
            offersKnown = true;
            return "M"; // nothing changes
        }
        const auto i = static_cast<std::size_t>(1 + random.Below(game.offersMade));
        Position position = GamePosition(game);
        if (KindOfMove(position, static_cast<int>(game.OfferRow[i]), game.OfferColumn[i]) ==
            MoveKind::Merge) {
            ++mergers;
        }
        ApplyMove(position, static_cast<int>(game.OfferRow[i]), game.OfferColumn[i]);
        PayDividends(position);
        bool anyCompany = false;
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            anyCompany = anyCompany || position.CompanySize[k] != 0;
        }
        if (anyCompany) {
            predicted = position;
            offersKnown = true;
        } else {
            EndTurn(position, GameDraws{game.random, game.drawArgument});
        }
        return std::to_string(static_cast<int>(game.OfferRow[i])) +
               static_cast<char>('A' + game.OfferColumn[i] - 1);
    }

    std::string Order(const GameState& game, Whole company) {
        names = game.PlayerName;
        const auto p = static_cast<std::size_t>(game.currentPlayer);
        const auto k = static_cast<std::size_t>(company);
        const double cash = game.Cash[p];
        const double price = game.SharePrice[k];
        const auto held = static_cast<long long>(std::floor(game.Holdings[p][k]));
        long long shares = 0;
        const long long mood = random.Below(40);
        if (mood < 20 && cash > 0) {
            shares = random.Below(static_cast<long long>(cash / price) + 1);
        } else if (mood < 26 && held > 0) {
            shares = -(1 + random.Below(held));
        } else if (mood < 27 && cheats) {
            shares = -(std::max(0LL, held) + 1 + random.Below(3));
        } else if (mood < 29) {
            shares = static_cast<long long>(cash / price) + 1 + random.Below(5);
        }
        Position position = GamePosition(game);
        GameDraws draws{game.random, game.drawArgument};
        const OrderOutcome outcome =
            ApplyOrder(position, company, static_cast<Single>(shares), DrawFromGame, &draws);
        bool lastCompany = true;
        for (std::size_t later = k + 1; later <= CompanyCount; ++later) {
            lastCompany = lastCompany && position.CompanySize[later] == 0;
        }
        if (outcome == OrderOutcome::Done && lastCompany) {
            EndTurn(position, draws);
        } else {
            predicted = position;
            offersKnown = true;
        }
        return std::to_string(shares);
    }

    std::optional<std::string> Answer(const Console& console, const GameState& game) {
        const std::string prompt = test::BufferRow(console, console.cursorRow);
        if (StartsWith(prompt, "Type a 3 digit number")) {
            return std::to_string(1 + random.Below(999)) + "\r";
        }
        if (StartsWith(prompt, "How many players")) {
            return std::to_string(players) + "\r";
        }
        if (StartsWith(prompt, "Does any player need")) {
            return std::string("n\r");
        }
        if (StartsWith(prompt, "Player")) {
            return "P" + std::to_string(std::atoi(prompt.c_str() + 15)) + "\r";
        }
        if (StartsWith(prompt, "What is your move")) {
            Check(game, "move prompt of turn " + std::to_string(static_cast<int>(game.turnNumber)));
            return Move(game) + "\r";
        }
        if (prompt.find("You now own ") != std::string::npos) {
            Check(game,
                  "order prompt of turn " + std::to_string(static_cast<int>(game.turnNumber)));
            const std::string above = test::BufferRow(console, console.cursorRow - 1);
            for (Whole k = 1; k <= CompanyCount; ++k) {
                if (above.find(game.CompanyName[static_cast<std::size_t>(k)]) !=
                    std::string::npos) {
                    return Order(game, k) + "\r";
                }
            }
            failures.push_back("no company named above the order prompt");
            return std::nullopt;
        }
        if (StartsWith(prompt, "Press return to exit")) {
            Check(game, "the end");
        }
        // An exposure's Return comes before the next offers are drawn: they are compared at
        // the move prompt that follows.
        return std::string("\r");
    }
};

TEST(Model, AgreesWithTheGameAtEveryLineOfRandomWholeGames) {
    int exposures = 0;
    int mergers = 0;
    for (std::uint64_t index = 0; index < 160; ++index) {
        RandomGame player;
        player.random = OwnRandom{index * 7919 + 17};
        player.random.Next();
        player.players = 2 + static_cast<int>(index % 3);
        player.cheats = index % 4 == 0;
        GameRunOptions options;
        options.drawGraphics = false;
        Whole lastCount = 0;
        const GameOutcome outcome = RunGame(
            [&](const Console& console, const GameState& game) {
                if (lastCount != 0 && game.playerCount < lastCount) {
                    ++exposures;
                }
                lastCount = game.playerCount;
                return player.Answer(console, game);
            },
            options);
        mergers += player.mergers;
        ASSERT_EQ(outcome.end, GameEnd::ShutDown) << "game " << index << "\n" << outcome.broken;
        ASSERT_TRUE(player.failures.empty())
            << "game " << index << ": " << player.failures.front() << "\n"
            << KeyFileText(outcome.keys);
        EXPECT_GE(player.comparisons, 20) << "game " << index;
    }
    // The cheats' games must have exercised removals, or the comparisons above proved less.
    EXPECT_GT(exposures, 3);
    EXPECT_GT(mergers, 100);
}

} // namespace
} // namespace kel
