#include "seats/ComputerSeat.h"

#include "app/Program.h"
#include "platform/PlacedCursorWatch.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"
#include "tools/autoplay/Autoplay.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <regex>

namespace kel {
namespace {

constexpr double Close = 1e-9;

struct Typed {
    double at; // seconds after the prompt began
    std::string key;
};

PublicGame TwoNamedPlayers() {
    PublicGame game;
    game.playerCount = 2;
    game.PlayerName[1] = "Ann";
    return game;
}

// Polls the seat on the virtual clock, sleeping as long as it asks, until its Enter.
std::vector<Typed> TypeAnswer(Seat& seat, HeadlessClock& clock, const SeatPrompt& prompt,
                              int hurryAfter = -1) {
    const double start = clock.now;
    seat.source.begin(prompt, TwoNamedPlayers());
    std::vector<Typed> typed;
    while (typed.empty() || typed.back().key != "\r") {
        if (static_cast<int>(typed.size()) == hurryAfter) {
            seat.source.pressed("x");
            hurryAfter = -1;
        }
        const std::string key = seat.source.poll();
        if (key.empty()) {
            const double wait = seat.source.untilNext();
            EXPECT_GT(wait, 0) << "no key and no wait: a busy loop";
            clock.Sleep(wait);
        } else {
            typed.push_back({clock.now - start, key});
        }
    }
    return typed;
}

std::string KeysOf(const std::vector<Typed>& typed) {
    std::string keys;
    for (const Typed& one : typed) {
        keys += one.key;
    }
    return keys;
}

SeatPrompt NamePrompt(const std::string& typed = "") {
    SeatPrompt prompt;
    prompt.seat = 2;
    prompt.prompt = {PromptKind::Name, 2, 0};
    prompt.typed = typed;
    return prompt;
}

std::string NameAnswer() {
    return ComputerAnswer(ComputerLevel::Easy, TwoNamedPlayers(), NamePrompt().prompt);
}

TEST(ComputerSeat, TypesEachKeyAndTheEnterAtThePace) {
    struct Case {
        Pace pace;
        double perKey;
        double reading;
    };
    const Case cases[] = {
        {Pace::Slow, 0.2, 4},
        {Pace::Normal, 0.1, 2},
        {Pace::Fast, 0.03, 0.6},
        {Pace::Instant, 0, 0},
    };
    ASSERT_FALSE(NameAnswer().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pace));
        HeadlessClock clock;
        Seat seat = ComputerSeat(ComputerLevel::Easy, c.pace, clock);
        EXPECT_EQ(seat.kind, SeatKind::Computer);
        const std::vector<Typed> name = TypeAnswer(seat, clock, NamePrompt());
        EXPECT_EQ(KeysOf(name), NameAnswer() + "\r");
        for (std::size_t i = 0; i < name.size(); ++i) {
            EXPECT_NEAR(name[i].at, static_cast<double>(i + 1) * c.perKey, Close) << i;
        }
        SeatPrompt exposure;
        exposure.seat = 2;
        exposure.prompt = {PromptKind::Return, 0, 0};
        const std::vector<Typed> enter = TypeAnswer(seat, clock, exposure);
        ASSERT_EQ(enter.size(), 1u);
        EXPECT_NEAR(enter[0].at, c.reading, Close);
    }
}

// The clock gives the time of day, which starts again at midnight.
TEST(ComputerSeat, KeepsThePaceOverMidnight) {
    HeadlessClock clock;
    clock.now = 24 * 3600.0 - 0.25;
    Seat seat = ComputerSeat(ComputerLevel::Easy, Pace::Normal, clock);
    const std::vector<Typed> name = TypeAnswer(seat, clock, NamePrompt());
    EXPECT_EQ(KeysOf(name), NameAnswer() + "\r");
    EXPECT_NEAR(name.back().at, static_cast<double>(name.size()) * 0.1, Close);
}

TEST(ComputerSeat, APersonsKeyHurriesTheRestOfTheAnswer) {
    HeadlessClock clock;
    Seat seat = ComputerSeat(ComputerLevel::Easy, Pace::Normal, clock);
    const std::vector<Typed> name = TypeAnswer(seat, clock, NamePrompt(), 2);
    EXPECT_EQ(KeysOf(name), NameAnswer() + "\r");
    for (std::size_t i = 2; i < name.size(); ++i) {
        EXPECT_NEAR(name[i].at, 0.2, Close) << i;
    }
    // The next answer has its own pace again.
    const std::vector<Typed> again = TypeAnswer(seat, clock, NamePrompt());
    EXPECT_NEAR(again.back().at, static_cast<double>(again.size()) * 0.1, Close);
}

TEST(ComputerSeat, AResumedLineGoesOnFromWhatItHolds) {
    const std::string answer = NameAnswer();
    ASSERT_GE(answer.size(), 2u);
    struct Case {
        std::string typed;
        std::string keys;
    };
    const Case cases[] = {
        {answer.substr(0, 2), answer.substr(2) + "\r"},
        {answer, "\r"},
        {"#", "\b" + answer + "\r"}, // not the computer's: erased first
    };
    for (const Case& c : cases) {
        HeadlessClock clock;
        Seat seat = ComputerSeat(ComputerLevel::Easy, Pace::Instant, clock);
        EXPECT_EQ(KeysOf(TypeAnswer(seat, clock, NamePrompt(c.typed))), c.keys) << c.typed;
    }
}

TEST(ComputerSeat, ReadsItsOptions) {
    struct Case {
        std::string text;
        bool valid;
        Whole count;
        ComputerLevel level;
    };
    const Case cases[] = {
        {"1", true, 1, ComputerLevel::Strong},        {"2:easy", true, 2, ComputerLevel::Easy},
        {"4:strong", true, 4, ComputerLevel::Strong}, {"0", true, 0, ComputerLevel::Strong},
        {"5", false, 0, ComputerLevel::Strong},       {"-1", false, 0, ComputerLevel::Strong},
        {"", false, 0, ComputerLevel::Strong},        {"2:hard", false, 0, ComputerLevel::Strong},
        {"2:", false, 0, ComputerLevel::Strong},      {"1x", false, 0, ComputerLevel::Strong},
        {":easy", false, 0, ComputerLevel::Strong},
    };
    for (const Case& c : cases) {
        const std::optional<ComputerSeats> seats = ComputerSeatsNamed(c.text);
        ASSERT_EQ(seats.has_value(), c.valid) << c.text;
        if (seats) {
            EXPECT_EQ(seats->count, c.count) << c.text;
            EXPECT_EQ(seats->level, c.level) << c.text;
            EXPECT_EQ(ComputerSeatsNamed(ComputerSeatsText(*seats))->level, c.level);
            EXPECT_EQ(ComputerSeatsNamed(ComputerSeatsText(*seats))->count, c.count);
        }
    }
    EXPECT_EQ(PaceNamed("fast"), Pace::Fast);
    EXPECT_EQ(PaceNamed("instant"), Pace::Instant);
    EXPECT_FALSE(PaceNamed("quick"));
}

// Keys a person presses at given times after the arming prompt began.
class TimedKeys final : public Keyboard {
  public:
    explicit TimedKeys(HeadlessClock& time) : clock(time) {}
    std::string PollKey() override {
        if (armed && !keys.empty() && clock.now >= start + keys.front().at) {
            std::string key = keys.front().key;
            keys.pop_front();
            return key;
        }
        return {};
    }
    void WaitForKey(double maxSeconds) override {
        double wait = maxSeconds;
        if (armed && !keys.empty()) {
            wait = std::min(wait, std::max(0.0, start + keys.front().at - clock.now));
        }
        clock.Sleep(wait);
    }
    void Arm() {
        armed = true;
        start = clock.now;
    }
    std::deque<Typed> keys;

  private:
    HeadlessClock& clock;
    bool armed = false;
    double start = 0;
};

// What the console reads, and when.
class ReadKeys final : public Keyboard {
  public:
    ReadKeys(Keyboard& keys, HeadlessClock& time) : inner(keys), clock(time) {}
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (!key.empty()) {
            read.push_back({clock.now, key});
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    std::vector<Typed> read;

  private:
    Keyboard& inner;
    HeadlessClock& clock;
};

struct Played {
    std::vector<Typed> computerKeys; // read during the computer's name, times from its start
    std::string name;                // the computer's name in the game record
    Whole capitalsView = 0;
    std::vector<std::string> screen;
    bool ended = false; // the program ended (a break key), not the script
};

// Ann and the computer, at the normal pace; `pressed` come during the computer's name.
Played PlayAgainstComputer(const std::deque<Typed>& pressed) {
    auto hp = std::make_unique<HeadlessPlatform>();
    hp->keyboard.Type("1\r2\rn\rAnn\r");
    TimedKeys person(hp->clock);
    person.keys = pressed;
    SeatRouter router(hp->keyboard, person,
                      ComputerSeatPlan({1, ComputerLevel::Easy}, Pace::Normal, hp->clock));
    ReadKeys reading(router, hp->clock);
    Played played;
    Console* shown = nullptr;
    const GameState* record = nullptr;
    // The console and the record are gone once the program returns: what the test looks at
    // is noted at each prompt and when the program ends.
    const auto note = [&] {
        played.name = record->PlayerName[2];
        played.capitalsView = shown->capitalsView;
        played.screen = test::ScreenLines(*shown);
    };
    PlacedCursorWatch text(hp->text, note);
    Platform platform{hp->graphics, text, reading, hp->clock, hp->speaker};
    double start = 0;
    std::size_t firstKey = 0;
    bool naming = false;
    const auto noteName = [&] {
        if (naming) {
            for (std::size_t i = firstKey; i < reading.read.size(); ++i) {
                played.computerKeys.push_back({reading.read[i].at - start, reading.read[i].key});
            }
            naming = false;
        }
    };
    try {
        played.ended = true;
        RunObservedProgram(platform, [&](Console& console, const GameState& game) {
            shown = &console;
            record = &game;
            router.Attach(console, game);
            auto routing = std::move(console.onLineWait);
            console.onLineWait = [&, routing](const Console& waiting) {
                routing(waiting);
                noteName();
                note();
                if (router.Current().prompt.kind == PromptKind::Name &&
                    router.Current().seat == 2) {
                    naming = true;
                    start = hp->clock.now;
                    firstKey = reading.read.size();
                    person.Arm();
                }
            };
        });
    } catch (const KeysExhausted&) {
        played.ended = false;
    }
    noteName();
    return played;
}

TEST(SeatRouter, TheComputerTypesAtItsPaceThroughTheConsole) {
    const Played played = PlayAgainstComputer({});
    EXPECT_FALSE(played.ended);
    EXPECT_EQ(played.name, NameAnswer());
    ASSERT_EQ(KeysOf(played.computerKeys), NameAnswer() + "\r");
    for (std::size_t i = 0; i < played.computerKeys.size(); ++i) {
        EXPECT_NEAR(played.computerKeys[i].at, static_cast<double>(i + 1) * 0.1, Close) << i;
    }
}

TEST(SeatRouter, APersonsKeyDuringTheComputersTurnHurriesItAndGoesNoFurther) {
    struct Case {
        std::string key;
        bool reachesConsole;
        bool hurries;
    };
    const Case cases[] = {
        {"x", false, true},
        {"\r", false, true},
        {std::string("\0H", 2), false, true}, // an arrow key
        {"\t", true, false},                  // switches the display
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Played played = PlayAgainstComputer({{0.25, c.key}});
        EXPECT_FALSE(played.ended);
        EXPECT_EQ(played.name, NameAnswer());
        std::string expected = NameAnswer() + "\r";
        if (c.reachesConsole) {
            expected.insert(2, c.key);
        }
        EXPECT_EQ(KeysOf(played.computerKeys), expected);
        EXPECT_NEAR(played.computerKeys.back().at,
                    c.hurries ? 0.25 : 0.1 * static_cast<double>(NameAnswer().size() + 1), Close);
        EXPECT_EQ(played.capitalsView, c.key == "\t" ? 1 : 0);
    }
}

TEST(SeatRouter, BreakKeysStillEndTheGameDuringTheComputersTurn) {
    for (const std::string key : {"\x1b", "\x03"}) {
        const Played played = PlayAgainstComputer({{0.25, key}});
        EXPECT_TRUE(played.ended);
        EXPECT_NE(std::find(played.screen.begin(), played.screen.end(), "Break"),
                  played.screen.end());
        EXPECT_NE(played.name, NameAnswer());
    }
}

// The strong level thinks a move over many polls, each a few playouts, asking for a short wait
// between them (on the page the main thread runs then), and answers as one call would.
TEST(ComputerSeat, TheStrongLevelThinksInStepsBetweenPolls) {
    PublicGame game = TwoNamedPlayers();
    game.PlayerName[2] = "Vega";
    game.currentPlayer = 2;
    game.turnNumber = 1;
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            game.Galaxy[r][c] = Empty;
        }
    }
    game.Galaxy[3][4] = Star;
    for (std::size_t p = 1; p <= 2; ++p) {
        game.Cash[p] = StartingCash;
    }
    game.SharePrice.fill(InitialSharePrice);
    game.CompanyName = CompanyNames;
    game.offersMade = OfferCount;
    const int offers[][2] = {{3, 5}, {1, 1}, {9, 12}, {4, 4}, {6, 7}};
    for (std::size_t i = 1; i <= OfferCount; ++i) {
        game.OfferRow[i] = static_cast<Single>(offers[i - 1][0]);
        game.OfferColumn[i] = static_cast<Whole>(offers[i - 1][1]);
    }
    SeatPrompt move;
    move.seat = 2;
    move.prompt = {PromptKind::Move, 2, 0};
    HeadlessClock clock;
    Seat seat = ComputerSeat(ComputerLevel::Strong, Pace::Instant, clock);
    seat.source.begin(move, game);
    int steps = 0; // polls that gave no key and asked for a wait, at the instant pace
    std::string keys;
    for (int polls = 0; (keys.empty() || keys.back() != '\r') && polls < 1000; ++polls) {
        const std::string key = seat.source.poll();
        const double wait = seat.source.untilNext();
        if (key.empty() && wait > 0) {
            ++steps;
            clock.Sleep(wait);
        }
        keys += key;
    }
    EXPECT_EQ(keys, ComputerAnswer(ComputerLevel::Strong, game, move.prompt) + "\r");
    EXPECT_GE(steps, 20); // 5 offers of 160 playouts, 32 a poll
}

// A whole game of Ann (the autoplayer) against the computer at the normal pace, with the time
// of every prompt on the virtual clock: whether a person could follow the computer's turns.
struct Followed {
    struct Prompt {
        double at;
        SeatPrompt asked;
        bool announcement; // on the screen at the prompt
    };
    std::vector<Prompt> prompts;
    std::vector<std::string> told; // the computer's lines about its turn, as they came
    std::string computer;          // its name
};

Followed FollowGame(Pace pace) {
    auto hp = std::make_unique<HeadlessPlatform>();
    AutoplayOptions people;
    people.seed = 42;
    people.names = {"Ann"};
    people.computers = 1;
    people.choices = 5;
    Autoplay ann = StartAutoplay(people);
    Followed followed;
    NobodysKeyboard nobody(hp->clock);
    SeatRouter router(
        hp->keyboard, nobody,
        ComputerSeatPlan({1, ComputerLevel::Easy}, pace, hp->clock,
                         [&](const std::string& line) { followed.told.push_back(line); }));
    Platform platform{hp->graphics, hp->text, router, hp->clock, hp->speaker};
    RunObservedProgram(platform, [&](Console& console, const GameState& game) {
        router.Attach(console, game);
        auto routing = std::move(console.onLineWait);
        console.onLineWait = [&, routing](const Console& waiting) {
            routing(waiting);
            bool announcement = false;
            for (const std::string& line : test::ScreenLines(waiting)) {
                announcement =
                    announcement || line.find("Special announcement") != std::string::npos;
            }
            followed.prompts.push_back({hp->clock.now, router.Current(), announcement});
            followed.computer = game.PlayerName[2];
            if (router.CurrentKind() == SeatKind::Person) {
                hp->keyboard.Type(NextAnswer(ann, waiting) + "\r");
            }
        };
    });
    return followed;
}

// At the normal pace a special announcement of the computer's turn (a merger, a split, a new
// company) stays as long as a Return screen of its own, and each order it types stays a
// second before its Enter; afterwards a line says what it did.
TEST(ComputerSeat, ItsTurnCanBeFollowedAtTheNormalPace) {
    const Followed game = FollowGame(Pace::Normal);
    constexpr double ReturnScreen = 2; // as long as the README says a Return screen stays
    constexpr double Order = 1;
    constexpr double Key = 0.1;
    int announcements = 0;
    int orders = 0;
    for (std::size_t i = 0; i + 1 < game.prompts.size(); ++i) {
        const Followed::Prompt& prompt = game.prompts[i];
        if (prompt.asked.seat != 2 || prompt.asked.prompt.kind != PromptKind::ShareOrder) {
            continue;
        }
        const bool first = game.prompts[i - 1].asked.prompt.kind == PromptKind::Move;
        if (first && prompt.announcement) {
            ++announcements;
            std::size_t gone = i + 1;
            while (gone < game.prompts.size() && game.prompts[gone].announcement) {
                ++gone;
            }
            ASSERT_LT(gone, game.prompts.size());
            EXPECT_GE(game.prompts[gone].at - prompt.at, ReturnScreen - 1e-6)
                << "the announcement before prompt " << i;
        }
        const double stayed = game.prompts[i + 1].at - prompt.at;
        // Nothing ordered is an Enter alone, at the pace of a key.
        if (stayed > Key + 1e-6 && !(first && prompt.announcement)) {
            ++orders;
            EXPECT_GE(stayed, Order + Key - 1e-6) << "the order at prompt " << i;
        }
    }
    EXPECT_GE(announcements, 3);
    EXPECT_GE(orders, 10);
    // One line a turn, grown as its answers are typed: the move, then each order.
    const std::regex told(game.computer + ": [1-9][A-L](, (bought|sold) [0-9]+ "
                                          "(Altair|Betelgeuse|Capella|Denebola|Eridani))*");
    int turns = 0;
    for (std::size_t i = 0; i < game.told.size(); ++i) {
        EXPECT_TRUE(std::regex_match(game.told[i], told)) << game.told[i];
        turns += game.told[i].find(',') == std::string::npos ? 1 : 0;
        if (i > 0 && game.told[i].find(',') != std::string::npos) {
            EXPECT_EQ(game.told[i].rfind(game.told[i - 1], 0), 0u) << game.told[i];
        }
    }
    EXPECT_EQ(turns, 24);
}

} // namespace
} // namespace kel
