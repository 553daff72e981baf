#include "seats/ComputerSeat.h"

#include "app/Program.h"
#include "platform/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

namespace kel {
namespace {

std::vector<std::string> GoldenKeys(const std::string& name) {
    const std::optional<std::string> text = ReadKeyFileText("tests/golden/" + name + ".keys");
    EXPECT_TRUE(text) << name;
    return text ? ParseKeyFile(*text) : std::vector<std::string>{};
}

struct Asked {
    SeatPrompt prompt;
    std::string row;     // the prompt's row on the screen
    std::string movesOf; // at a move prompt, the name in "NAME, here are your legal moves"
};

// Plays a key file with the router in front, the seats all people's, and notes whose each
// prompt was.
std::vector<Asked> PromptsOf(const std::vector<std::string>& keys) {
    auto hp = std::make_unique<HeadlessPlatform>();
    hp->keyboard.keys.assign(keys.begin(), keys.end());
    SeatRouter router(hp->keyboard, [](Whole players) {
        return std::vector<Seat>(static_cast<std::size_t>(players));
    });
    Platform platform{hp->graphics, hp->text, router, hp->clock, hp->speaker};
    std::vector<Asked> asked;
    try {
        RunObservedProgram(platform, [&](Console& console, const GameState& game) {
            router.Attach(console, game);
            auto routing = std::move(console.onLineWait);
            console.onLineWait = [&asked, &router, routing](const Console& waiting) {
                routing(waiting);
                Asked one{router.Current(), test::BufferRow(waiting, waiting.cursorRow), ""};
                for (int row = 0; row < ScreenRows; ++row) {
                    const std::string line = test::BufferRow(waiting, row);
                    const std::size_t at = line.find(", here are your legal moves");
                    if (at != std::string::npos) {
                        one.movesOf = line.substr(0, at);
                    }
                }
                asked.push_back(one);
            };
        });
    } catch (const KeysExhausted&) {
    }
    return asked;
}

// The four-player golden game: Bo, Maximilian, Cy and Di; Bo is exposed at screen 133, and
// Di, moved into Bo's slot, moves next.
TEST(SeatRouter, EachPromptBelongsToTheSeatTheGameWaitsFor) {
    const std::vector<Asked> asked = PromptsOf(GoldenKeys("game_four_players"));
    ASSERT_EQ(asked.size(), 148u);
    struct Case {
        int screen;
        Whole seat;
        PromptKind kind;
        Whole player;
        Whole company;
    };
    const Case cases[] = {
        {1, 0, PromptKind::Move, 0, 0},         // the seed
        {2, 0, PromptKind::Move, 0, 0},         // the number of players
        {3, 0, PromptKind::Move, 0, 0},         // the instructions
        {4, 1, PromptKind::Name, 1, 0},         // Bo's name
        {7, 4, PromptKind::Name, 4, 0},         // Di's name
        {8, 4, PromptKind::Move, 4, 0},         // Di moves first
        {9, 1, PromptKind::Move, 1, 0},         // then Bo
        {11, 2, PromptKind::ShareOrder, 2, 1},  // Maximilian, Altair Starways
        {12, 3, PromptKind::Move, 3, 0},        // Cy
        {132, 4, PromptKind::ShareOrder, 4, 1}, // Di again
        {133, 1, PromptKind::Return, 0, 0},     // Bo's exposure
        {134, 4, PromptKind::Move, 1, 0},       // Di, now in slot 1
        {148, 0, PromptKind::Move, 0, 0},       // the last screen
    };
    for (const Case& c : cases) {
        const SeatPrompt& prompt = asked[static_cast<std::size_t>(c.screen - 1)].prompt;
        SCOPED_TRACE("screen " + std::to_string(c.screen) + ": " +
                     asked[static_cast<std::size_t>(c.screen - 1)].row);
        EXPECT_EQ(prompt.seat, c.seat);
        if (c.seat != 0) {
            EXPECT_EQ(prompt.prompt.kind, c.kind);
            EXPECT_EQ(prompt.prompt.player, c.player);
            EXPECT_EQ(prompt.prompt.company, c.company);
        }
    }
    // Every move prompt of the game, whoever has which slot by then, is the seat of the name
    // that the screen shows.
    const std::map<Whole, std::string> names = {{1, "Bo"}, {2, "Maximilian"}, {3, "Cy"}, {4, "Di"}};
    int moves = 0;
    for (const Asked& one : asked) {
        if (one.prompt.seat != 0 && one.prompt.prompt.kind == PromptKind::Move) {
            ++moves;
            EXPECT_EQ(names.at(one.prompt.seat), one.movesOf) << one.row;
        }
    }
    EXPECT_EQ(moves, 48); // one prompt for each move: this game asks for no map or stock
}

// The set-up is the people's, the pages of the instructions too; only the names are the seats'.
TEST(SeatRouter, TheSetUpIsThePeoplesButTheNames) {
    const std::vector<Asked> asked = PromptsOf(GoldenKeys("setup_instructions"));
    std::string owners;
    for (const Asked& one : asked) {
        owners += static_cast<char>('0' + one.prompt.seat);
        const bool name = one.row.find("what is your name") != std::string::npos;
        EXPECT_EQ(one.prompt.prompt.kind == PromptKind::Name, name) << one.row;
    }
    // The seed, the players, the instructions, five pages, three names and Cy's first move.
    EXPECT_EQ(owners, "000000001233");
}

// A seat whose keys come from elsewhere, as a room's log: whatever it is asked, the next keys
// of the log, a key a poll.
Seat LogSeat(std::deque<std::string>& log) {
    Seat seat;
    seat.kind = SeatKind::Remote;
    seat.source.begin = [](const SeatPrompt&, const PublicGame&) {};
    seat.source.poll = [&log] {
        if (log.empty()) {
            throw KeysExhausted{}; // the router asked for more than the game's keys
        }
        std::string key = log.front();
        log.pop_front();
        return key;
    };
    seat.source.untilNext = [] { return 0.05; };
    seat.source.pressed = [](const std::string&) {};
    return seat;
}

// Every seat and the people's prompts given to sources of another kind: the router plays the
// whole game from them, and never asks the keyboard.
TEST(SeatRouter, AnotherKindOfSeatPlugsInWithItsOwnSource) {
    const std::vector<std::string> keys = GoldenKeys("game_two_players");
    std::deque<std::string> log(keys.begin(), keys.end());
    auto hp = std::make_unique<HeadlessPlatform>();
    NobodysKeyboard nobody(hp->clock);
    SeatRouter router(
        hp->keyboard, nobody,
        [&log](Whole players) { return std::vector<Seat>(static_cast<std::size_t>(players), LogSeat(log)); },
        LogSeat(log));
    RecordingKeyboard recorder(router);
    Platform platform{hp->graphics, hp->text, recorder, hp->clock, hp->speaker};
    int status = -1;
    EXPECT_NO_THROW(status = RunObservedProgram(platform, [&](Console& console, const GameState& game) {
        router.Attach(console, game);
    }));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(hp->keyboard.polls, 0);
    EXPECT_EQ(ParseKeyFile(recorder.text), keys);
}

TEST(SeatRouter, TheComputerHasTheLastSeats) {
    struct Case {
        Whole players;
        Whole computers;
        std::string kinds;
    };
    const Case cases[] = {
        {2, 0, "PP"}, {3, 1, "PPC"}, {4, 2, "PPCC"}, {2, 2, "CC"}, {2, 4, "CC"}, {4, 4, "CCCC"},
    };
    HeadlessClock clock;
    for (const Case& c : cases) {
        const std::vector<Seat> seats =
            ComputerSeatPlan({c.computers, ComputerLevel::Easy}, Pace::Instant, clock)(c.players);
        std::string kinds;
        for (const Seat& seat : seats) {
            kinds += seat.kind == SeatKind::Computer ? 'C' : 'P';
        }
        EXPECT_EQ(kinds, c.kinds) << c.players << " players, " << c.computers << " computers";
    }
}

} // namespace
} // namespace kel
