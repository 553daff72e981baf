#include "journal/GameFlow.h"
#include "app/Program.h"
#include "journal/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kel {
namespace {

std::string GoldenText(const std::string& name) {
    std::ifstream file("tests/golden/" + name + ".keys", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The first `count` lines of the two players' golden game.
std::string GoldenLines(std::size_t count) {
    const std::string all = GoldenText("game_two_players");
    std::size_t end = 0;
    for (std::size_t line = 0; line < count; ++line) {
        end = all.find('\n', end) + 1;
    }
    return all.substr(0, end);
}

// Writes nothing: keeps what the flow asks of a journal.
class WriterInMemory final : public JournalWriter {
  public:
    class Recorder final : public Keyboard {
      public:
        Recorder(Keyboard& keys, std::vector<std::string>& into) : inner(keys), read(into) {}
        std::string PollKey() override {
            std::string key = inner.PollKey();
            if (!key.empty()) {
                read.push_back(key);
            }
            return key;
        }
        void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }

      private:
        Keyboard& inner;
        std::vector<std::string>& read;
    };

    std::string Failure() const override { return {}; }
    void GoOn(const Offer& offer, const std::string* namedText) override {
        goneOn.push_back(offer.journal.kept);
        named = namedText != nullptr ? *namedText : "";
    }
    Keyboard& Record(Keyboard& keys) override {
        games.emplace_back();
        recorder = std::make_unique<Recorder>(keys, games.back());
        return *recorder;
    }
    void Watch(const Console&) override {}
    bool EndedByRules() const override { return false; }

    std::vector<std::size_t> goneOn; // the kept bytes of each game gone on with
    std::string named;
    std::vector<std::vector<std::string>> games; // the live keys each game recorded
    std::unique_ptr<Recorder> recorder;
};

class StoreInMemory final : public GameStore {
  public:
    UnfinishedRecord Unfinished() override { return unfinished; }
    SetAsideOutcome Keep(const Keeping& keeping) override {
        kept.push_back(keeping);
        return outcome;
    }
    UnfinishedRecord unfinished;
    SetAsideOutcome outcome;
    std::vector<Keeping> kept;
};

class HeadlessScreen final : public GameScreen {
  public:
    Platform& Bundle() override { return machine.platform; }
    void ShowStatus(const std::string& line) override { status.push_back(line); }
    void NoteInTitle(const std::string&) override {}
    bool CanShowAnything() override { return true; }
    HeadlessPlatform machine;
    std::vector<std::string> status;
};

UnfinishedRecord Stored(const std::string& text) {
    UnfinishedRecord stored;
    stored.text = text;
    stored.stamp = "20261218-214000";
    stored.path = "/s/unfinished.keys";
    return stored;
}

const std::string Esc = "\x1b";

// A plain start's offer, by how its keys end and what the player answers: one that can go on
// is asked about once its keys are replayed, and goes on (its journal cut to the keys it
// keeps) or is set aside before a new game; one whose own keys end it is not asked about but
// kept at once, under the time of its last key, as it ended. The new game then begins: its
// first key (Esc) is the only key it records.
TEST(GameFlow, TheStartsOfferGoesOnOrIsKeptAsItsKeysAndTheAnswerSay) {
    const std::string stopped = GoldenLines(12);
    const std::string byEsc =
        GoldenLines(5) + "\\e\n" + GoldenLines(12).substr(GoldenLines(5).size());
    const std::string finished = GoldenText("game_two_players");
    struct Case {
        const char* name;
        std::string text;
        std::string typed;
        bool goneOn;
        std::optional<bool> keptFinished; // kept, and whether with the finished games
    };
    const std::vector<Case> cases = {
        {"continued", stopped, "\r" + Esc, true, std::nullopt},
        {"set aside", stopped, "n\r\r" + Esc, false, false}, // Return after where it went
        {"ended by an Esc among its keys", byEsc, Esc, false, false},
        {"ended by its rules", finished, Esc, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessScreen screen;
        screen.machine.keyboard.Type(c.typed);
        WriterInMemory journal;
        StoreInMemory store;
        store.outcome.where = "/s/games/20261218-214000.keys";
        const Offer offer = *OfferOf(Stored(c.text));
        GameStart start;
        start.offer = &offer;
        start.store = &store;
        const GamePlayed played = PlayGame(screen, RunObservedProgram, journal, start);
        EXPECT_FALSE(played.quit);
        EXPECT_EQ(journal.goneOn, c.goneOn ? std::vector<std::size_t>{offer.journal.kept}
                                           : std::vector<std::size_t>{});
        ASSERT_EQ(store.kept.size(), c.keptFinished ? 1u : 0u);
        if (c.keptFinished) {
            EXPECT_EQ(store.kept[0].stamp, "20261218-214000");
            EXPECT_EQ(store.kept[0].finished, *c.keptFinished);
            EXPECT_EQ(played.keptEnded, *c.keptFinished ? store.outcome.where : "");
        }
        // The game that went on, or the new one, read Esc: the replayed keys are no keys of it.
        ASSERT_FALSE(journal.games.empty());
        EXPECT_EQ(journal.games.back(), std::vector<std::string>{Esc});
        EXPECT_EQ(journal.games.size(), c.goneOn ? 1u : 2u);
    }
}

// --resume goes on with a game that leads to a prompt, and refuses one whose keys end it,
// but keeps the folder's own unfinished game that ended by its rules with the finished games
// (saying where), and refuses it only when it cannot be kept. A game the player named is
// adopted with its text.
TEST(GameFlow, ResumeGoesOnKeepsOrRefusesAsTheKeysEnd) {
    const std::string stopped = GoldenLines(12);
    const std::string finished = GoldenText("game_two_players");
    struct Case {
        const char* name;
        std::string text;
        bool named;
        std::string whyNotKept;
        int status;
        std::string said; // the refusal's message, or the line said
    };
    const std::vector<Case> cases = {
        {"stopped", stopped, false, "", 0, ""},
        {"stopped, named", stopped, true, "", 0, ""},
        {"finished", finished, false, "", 0,
         "kelvaranthos: the game in /s/unfinished.keys had ended: it is kept as /s/games/x.keys"},
        {"finished, named", finished, true, "", 7,
         "/s/unfinished.keys:254: the game ends at this key: there is nothing to resume"},
        {"finished, not kept", finished, false, "the folder is read-only", 7,
         "/s/unfinished.keys:254: the game ends at this key, and it cannot be kept: the folder "
         "is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessScreen screen;
        screen.machine.keyboard.Type(Esc);
        WriterInMemory journal;
        StoreInMemory store;
        store.unfinished = Stored(c.text);
        store.outcome = c.whyNotKept.empty() ? SetAsideOutcome{"/s/games/x.keys", ""}
                                             : SetAsideOutcome{"", c.whyNotKept};
        std::string said;
        ResumeWiring wiring;
        wiring.play = [&](const GameStart& start) {
            return PlayGame(screen, RunObservedProgram, journal, start);
        };
        wiring.refuse = [&](const Refusal& refusal) {
            said = refusal.message;
            return 7;
        };
        wiring.say = [&](const std::string& line) { said = line; };
        EXPECT_EQ(ResumeGame(store, c.named, false, wiring), c.status);
        EXPECT_EQ(said, c.said);
        const bool goesOn = c.text == stopped;
        EXPECT_EQ(journal.goneOn.size(), goesOn ? 1u : 0u);
        EXPECT_EQ(journal.named, goesOn && c.named ? stopped : "");
        EXPECT_EQ(store.kept.size(), !goesOn && !c.named ? 1u : 0u);
        if (!store.kept.empty()) {
            EXPECT_TRUE(store.kept[0].finished);
            EXPECT_EQ(store.kept[0].stamp, "20261218-214000");
        }
    }
}

} // namespace
} // namespace kel
