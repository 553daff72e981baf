#include "journal/Resume.h"
#include "app/Program.h"
#include "journal/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kel {
namespace {

using Keys = std::vector<std::string>;

Keys GoldenKeys(const std::string& name) {
    std::ifstream file("tests/golden/" + name + ".keys", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return ParseKeyFile(content.str());
}

// What a player sees: the mode, the frame or the text screen, without the cursor's cell,
// whose blink phase depends on the time of day.
struct Seen {
    bool graphics = false;
    std::vector<std::uint8_t> frame;
    std::vector<std::string> text;
    Whole cursorRow = 0;
    Whole cursorColumn = 0;
    Whole capitalsView = 0;

    bool operator==(const Seen&) const = default;
};

// A failure shows the screen and where the frames differ, not a dump of the pixels.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << (seen.graphics ? "graphics" : "text") << ", cursor " << seen.cursorRow << ","
         << seen.cursorColumn << ", capitals view " << seen.capitalsView;
    for (const std::string& line : seen.text) {
        *out << "\n|" << line;
    }
    std::size_t ink = 0;
    for (std::size_t i = 0; i < seen.frame.size(); ++i) {
        if (seen.frame[i] != 0) {
            ink = ink * 31 + i * 7 + seen.frame[i];
        }
    }
    *out << ", frame hash " << ink;
}

Seen Look(const HeadlessPlatform& machine, const Console& console) {
    Seen seen;
    // The headless displays each remember being set; the one the console set last shows.
    seen.graphics = console.graphicsActive == 1;
    EXPECT_TRUE(seen.graphics ? machine.graphics.active : machine.text.active);
    seen.cursorRow = console.cursorRow;
    seen.cursorColumn = console.cursorColumn;
    seen.capitalsView = console.capitalsView;
    if (seen.graphics) {
        seen.frame = machine.graphics.frame;
        const int top = TextAreaTop + CellHeight * console.cursorRow;
        for (int y = top; y < top + CellHeight; ++y) {
            for (int x = 0; x < CellWidth; ++x) {
                seen.frame[static_cast<std::size_t>(y * HeadlessGraphics::Width +
                                                    CellWidth * console.cursorColumn + x)] = 0;
            }
        }
    } else {
        seen.text = machine.text.Lines();
    }
    return seen;
}

// The console is gone once the program returns, so the screen is looked at when the keys
// run out, while the program waits for one more.
class LookingKeyboard final : public Keyboard {
  public:
    explicit LookingKeyboard(HeadlessPlatform& machine) : seen(machine) {}
    std::string PollKey() override { return seen.keyboard.PollKey(); }
    void WaitForKey(double maxSeconds) override {
        if (seen.keyboard.keys.empty() && console != nullptr) {
            last = Look(seen, *console);
        }
        seen.keyboard.WaitForKey(maxSeconds);
    }
    Platform Bundle() { return {seen.graphics, seen.text, *this, seen.clock, seen.speaker}; }

    HeadlessPlatform& seen;
    Console* console = nullptr;
    std::optional<Seen> last;
};

// Runs the program until the keys run out, as a player would have seen it.
Seen PlayedThrough(HeadlessPlatform& machine, const Keys& keys) {
    machine.keyboard.keys.assign(keys.begin(), keys.end());
    LookingKeyboard looking(machine);
    Platform platform = looking.Bundle();
    EXPECT_THROW(RunProgram(platform, [&](Console& c) { looking.console = &c; }), KeysExhausted);
    return looking.last.value_or(Seen{});
}

Seen Resumed(HeadlessPlatform& live, const Keys& journal, const Keys& more) {
    live.keyboard.keys.assign(more.begin(), more.end());
    LookingKeyboard looking(live);
    Platform platform = looking.Bundle();
    ResumingPlatform resuming(platform, journal);
    EXPECT_THROW(RunProgram(resuming.Bundle(),
                            [&](Console& c) {
                                looking.console = &c;
                                resuming.Attach(c);
                            }),
                 KeysExhausted);
    EXPECT_TRUE(resuming.HandedOver());
    return looking.last.value_or(Seen{});
}

struct StopCase {
    std::size_t stop;      // keys of the golden game read before the stop
    Keys displayKeys;      // Tabs typed just before the stop
    std::size_t afterward; // keys read after the resume
};

// A resumed game shows what the game that was never stopped shows at the same key: in the
// window or the terminal, in the capitals view or not, at a prompt or in the middle of an
// answer, right at the resume and after more keys.
TEST(Resume, TheResumedGameShowsWhatTheUnstoppedGameShows) {
    const Keys golden = GoldenKeys("game_two_players");
    const std::vector<StopCase> cases = {
        {3, {}, 0},      {14, {}, 0},           {14, {}, 25},
        {15, {"\t"}, 0}, {15, {"\t", "\t"}, 0}, {16, {"\t", "\t", "\t"}, 30},
        {300, {}, 40},   {430, {"\t"}, 0},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stop after " << c.stop << " keys");
        Keys journal(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(c.stop));
        journal.insert(journal.end(), c.displayKeys.begin(), c.displayKeys.end());
        const Keys more(golden.begin() + static_cast<std::ptrdiff_t>(c.stop),
                        golden.begin() + static_cast<std::ptrdiff_t>(c.stop + c.afterward));
        Keys whole = journal;
        whole.insert(whole.end(), more.begin(), more.end());

        auto unstopped = std::make_unique<HeadlessPlatform>();
        auto live = std::make_unique<HeadlessPlatform>();
        EXPECT_EQ(Resumed(*live, journal, more), PlayedThrough(*unstopped, whole));
    }
}

// The replay before the handover sounds nothing and waits for nothing: the set-up pause
// and the bell of a Backspace on an empty answer are passed over.
TEST(Resume, TheReplayWaitsNoPauseAndSoundsNoBell) {
    Keys journal = GoldenKeys("game_two_players");
    journal.resize(16);
    journal.insert(journal.begin() + 6, "\b");
    auto unstopped = std::make_unique<HeadlessPlatform>();
    const Seen seen = PlayedThrough(*unstopped, journal);
    ASSERT_GT(unstopped->clock.slept, 0);
    ASSERT_FALSE(unstopped->speaker.tones.empty());

    auto live = std::make_unique<HeadlessPlatform>();
    EXPECT_EQ(Resumed(*live, journal, {}), seen);
    EXPECT_EQ(live->clock.slept, 0);
    EXPECT_TRUE(live->speaker.tones.empty());
}

// The replay is the check that the keys lead to a prompt: what a game that goes on needs
// (its journal made ready) is done once, when the keys are used up, and nothing reaches the
// live displays before it; a game that ends among the keys never reaches them at all.
TEST(Resume, OnlyAGameThatGoesOnIsHandedOverAndNothingIsShownBefore) {
    const Keys golden = GoldenKeys("game_two_players");
    const auto drawn = [](const HeadlessPlatform& machine) {
        const DrawCounters& g = machine.graphics.counters;
        const DrawCounters& t = machine.text.counters;
        return g.clears + g.fillRects + g.setPixels + g.presents + t.textWrites + t.textClears +
               t.textPresents + machine.graphics.modeSets + machine.text.modeSets;
    };
    struct Case {
        Keys journal;
        bool goesOn;
    };
    Keys broken(golden.begin(), golden.begin() + 8);
    broken.insert(broken.begin() + 4, "\x1b");
    const std::vector<Case> cases = {
        {Keys(golden.begin(), golden.begin() + 300), true},
        {{}, true},
        {broken, false}, // Esc among the keys
        {golden, false}, // the whole game, up to its last Enter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.journal.size() << " keys");
        auto live = std::make_unique<HeadlessPlatform>();
        ResumingPlatform resuming(live->platform, c.journal);
        int handovers = 0;
        resuming.AtHandover([&] {
            ++handovers;
            EXPECT_EQ(drawn(*live), 0);
        });
        try {
            RunProgram(resuming.Bundle(), [&](Console& console) { resuming.Attach(console); });
        } catch (const KeysExhausted&) {
        }
        EXPECT_EQ(handovers, c.goesOn ? 1 : 0);
        EXPECT_EQ(resuming.HandedOver(), c.goesOn);
        EXPECT_EQ(drawn(*live) > 0, c.goesOn);
    }
}

TEST(Resume, AJournalWhoseGameEndsBeforeItsLastKeyIsRefusedAtThatLine) {
    const Keys golden = GoldenKeys("game_two_players");
    const auto ending = [](const std::string& text) {
        return LineWhereGameEnds(RunProgram, ParseJournal(text));
    };
    EXPECT_EQ(ending("1\n2\nn\nAnn\nBo"), std::nullopt);
    EXPECT_EQ(ending(""), std::nullopt);
    EXPECT_EQ(ending("1\n2\n\\e\nAnn\n"), 3);
    EXPECT_EQ(ending("1\n\\c"), std::nullopt); // the break key at the end is dropped
    std::string whole;
    for (const std::string& key : golden) {
        whole += JournalText(key);
    }
    EXPECT_EQ(ending(whole), 254); // the final standings' Enter
    EXPECT_EQ(ending(whole.substr(0, whole.size() - 1)), std::nullopt);
}

} // namespace
} // namespace kel
