#include "journal/Question.h"

#include "console/Console.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kel {
namespace {

UnfinishedRecord Stored(std::optional<std::string> text, std::string error = {},
                        std::string seats = {}) {
    UnfinishedRecord stored;
    stored.text = std::move(text);
    stored.error = std::move(error);
    stored.seats = std::move(seats);
    stored.stamp = "20261218-214000";
    stored.path = "/home/ann/.local/state/kelvaranthos/unfinished.keys";
    return stored;
}

// What both builds offer at a start, decided once: nothing, a game to continue, or a game
// only to set aside with what is wrong with it.
TEST(StartOffer, IsDecidedOnTheStoredGameAndItsMarks) {
    struct Case {
        const char* what;
        UnfinishedRecord stored;
        bool offered;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"no game", Stored(std::nullopt), false, ""},
        {"an empty journal", Stored(""), false, ""},
        {"only Tabs", Stored("\\t\\t"), false, ""},
        {"a game", Stored("42\n3\n"), true, ""},
        {"an answer being typed", Stored("42\n3"), true, ""},
        {"CR LF", Stored("42\r\n"), true, "line 1 ends with CR LF"},
        {"a file that cannot be read, named in its folder",
         Stored(std::nullopt,
                "/home/ann/.local/state/kelvaranthos/unfinished.keys.seats: a link, not a file"),
         true, "unfinished.keys.seats: a link, not a file"},
        {"an error elsewhere keeps its whole name", Stored("42\n", "/tmp/x: a folder"), true,
         "/tmp/x: a folder"},
        {"seats the game did not write", Stored("42\n", "", "two:clever"), true,
         "the seats stored beside it are not"},
    };
    for (const Case& c : cases) {
        const std::optional<Offer> offer = OfferOf(c.stored);
        ASSERT_EQ(offer.has_value(), c.offered) << c.what;
        if (offer) {
            EXPECT_TRUE(offer->fault.starts_with(c.fault) &&
                        (c.fault.empty() == offer->fault.empty()))
                << c.what << ": " << offer->fault;
            EXPECT_EQ(offer->when, "18 Dec 21:40") << c.what;
        }
    }
}

TEST(StartOffer, TakesTheStoppedGamesSeatsAndDisplay) {
    UnfinishedRecord stored = Stored("42\n3\n", "", "1:easy");
    stored.startedInText = true;
    const std::optional<Offer> offer = OfferOf(stored);
    ASSERT_TRUE(offer && offer->computers);
    EXPECT_EQ(offer->computers->count, 1);
    EXPECT_EQ(offer->computers->level, ComputerLevel::Easy);
    EXPECT_TRUE(offer->startedInText);
    EXPECT_EQ(offer->journal.kept, 5u);
    // No mark: the seats are left to the start (the page's bar keeps its choice).
    EXPECT_FALSE(OfferOf(Stored("42\n"))->computers.has_value());
}

// --resume judges the stored game in the start's order, but refuses each case a start folds
// into "nothing to offer" in words of its own, and goes on with a game of only Tabs.
TEST(ResumeOf, RefusesEachStoredStateInItsOwnWords) {
    const std::string path = "/home/ann/.local/state/kelvaranthos/unfinished.keys";
    struct Case {
        const char* what;
        UnfinishedRecord stored;
        bool named;
        bool noGame;
        std::string refusal; // empty: resumed
    };
    const std::vector<Case> cases = {
        {"no game", Stored(std::nullopt), false, true,
         "kelvaranthos: there is no unfinished game to resume"},
        {"no journal named", Stored(std::nullopt), true, true,
         "kelvaranthos: there is no journal " + path},
        {"an empty journal", Stored(""), false, true,
         "kelvaranthos: " + path + " is empty: there is nothing to resume"},
        {"the store's error before the keys", Stored("42\r\n", path + ".seats is not a file"),
         false, false, "kelvaranthos: " + path + ".seats is not a file"},
        {"keys the game never wrote", Stored("42\n\\q\n"), false, false,
         path + ":2: unknown escape \\q"},
        {"only Tabs", Stored("\\t\\t"), false, false, ""},
    };
    for (const Case& c : cases) {
        const Resumed resumed = ResumeOf(c.stored, c.named, false);
        EXPECT_EQ(resumed.offer.has_value(), c.refusal.empty()) << c.what;
        EXPECT_EQ(resumed.refusal.message, c.refusal) << c.what;
        EXPECT_EQ(resumed.refusal.noGame, c.noGame) << c.what;
    }
}

TEST(ResumeOf, GoesOnWithTheStoppedGamesSeatsAndDisplay) {
    UnfinishedRecord stored = Stored("42\n3\n", "", "2:easy");
    const Offer marked = *ResumeOf(stored, false, true).offer;
    EXPECT_TRUE(marked.startedInText); // no display mark: as this start asks
    ASSERT_TRUE(marked.computers);
    EXPECT_EQ(marked.computers->count, 2);
    EXPECT_EQ(marked.journal.kept, 5u);
    stored.startedInText = false;
    EXPECT_FALSE(ResumeOf(stored, false, true).offer->startedInText);
}

// The refusals of a game whose own keys end it name the key's line.
TEST(ResumeOf, AGameEndedAmongItsKeysIsRefusedAtItsLine) {
    EXPECT_EQ(EndedAmongItsKeys("/s/unfinished.keys", JournalEnd{7, true}).message,
              "/s/unfinished.keys:7: the game ends at this key: there is nothing to resume");
    EXPECT_EQ(EndedAmongItsKeys("/s/unfinished.keys", JournalEnd{48, false}, "no room").message,
              "/s/unfinished.keys:48: the game ends at this key, and it cannot be kept: no room");
}

// A store in memory that keeps what it was asked to set aside.
class StoreInMemory final : public GameStore {
  public:
    UnfinishedRecord Unfinished() override { return unfinished; }
    SetAsideOutcome SetAside(const std::string& about) override {
        setAside.push_back(about);
        return outcome;
    }
    UnfinishedRecord unfinished;
    SetAsideOutcome outcome; // says nothing, as the page's list does
    std::vector<std::string> setAside;
};

struct Asked {
    HeadlessPlatform machine;
    std::unique_ptr<Console> console;
    explicit Asked(const std::string& typed, bool inText = false) {
        machine.keyboard.Type(typed);
        machine.graphics.failMode = inText;
        console = std::make_unique<Console>(machine.platform);
        LoadGlyphFont(*console);
        StartConsole(*console);
    }
};

// The answers, as the player types them, for a game that can be continued and for one that
// can only be set aside: N must never set aside a game that cannot be continued, and a new
// game always sets the stopped one aside first, told as the list of kept games tells it.
TEST(StartOffer, TheAnswersDecideWhatTheStartDoes) {
    struct Case {
        const char* typed;
        bool faulted;
        Answer answer;
    };
    const std::vector<Case> cases = {
        {"\r", false, Answer::Continue},          {"y\r", false, Answer::Continue},
        {"yes\r", false, Answer::Continue},       {"n\r", false, Answer::StartNew},
        {"maybe\rNo\r", false, Answer::StartNew}, {"\r", true, Answer::StartNew},
        {"Y\r", true, Answer::StartNew},          {"n\r", true, Answer::Quit},
        {"x\rNO\r", true, Answer::Quit},
    };
    for (const Case& c : cases) {
        const Offer offer = *OfferOf(Stored(c.faulted ? "42\r\n" : "42\n"));
        Asked asked(c.typed);
        StoreInMemory store;
        const std::string about = "Ann, Bob; move 1 of 48";
        EXPECT_EQ(AnswerOffer(*asked.console, offer, about, store), c.answer)
            << c.typed << (c.faulted ? " (cannot be continued)" : "");
        // One that cannot be continued is listed as such, whatever the start knew of it.
        const std::string listed =
            c.faulted ? "cannot be read: line 1 ends with CR LF, which the game never writes"
                      : about;
        const std::vector<std::string> setAside = c.answer == Answer::StartNew
                                                      ? std::vector<std::string>{listed}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(store.setAside, setAside) << c.typed;
    }
}

// Where the game set aside went is said on the display of the question, with the command as
// it continues it there, and stays until Return.
TEST(StartOffer, SaysWhereTheGameSetAsideIsKept) {
    const std::string where = "/s/games/20261218-214000-unfinished.keys";
    const std::vector<std::pair<SetAsideOutcome, std::vector<std::string>>> cases = {
        {{where, ""},
         {"It is kept in /s/games as", "20261218-214000-unfinished.keys:",
          "kelvaranthos --text --resume " + where + " continues"}},
        {{"", "the folder is read-only"}, {"It cannot be moved aside: the folder is read-only"}},
    };
    for (const auto& [outcome, said] : cases) {
        Asked asked("n\r", true);
        StoreInMemory store;
        store.outcome = outcome;
        // The keys run out at the wait for Return, with the lines on the screen.
        EXPECT_THROW(AnswerOffer(*asked.console, *OfferOf(Stored("42\n")), "Ann", store),
                     KeysExhausted);
        const std::vector<std::string> screen = asked.machine.text.Lines();
        for (const std::string& line : said) {
            EXPECT_NE(std::find(screen.begin(), screen.end(), line), screen.end())
                << line << " not in:\n"
                << testing::PrintToString(screen);
        }
        EXPECT_EQ(store.setAside.size(), 1u);
    }
}

// The seats' mark is written and read by one rule on both builds: a game of people only has
// none natively, and "0:strong" on the page, which decides the seats when the names are in;
// each reads back as the seats it was written for.
TEST(SeatsMark, IsWrittenOnceTheSeatsAreDecidedAndReadBack) {
    struct Case {
        ComputerSeats seats;
        bool decidedBeforeTheGame;
        std::string mark;
    };
    const std::vector<Case> cases = {
        {{0, ComputerLevel::Strong}, true, ""},
        {{0, ComputerLevel::Strong}, false, "0:strong"},
        {{1, ComputerLevel::Strong}, true, "1:strong"},
        {{3, ComputerLevel::Easy}, false, "3:easy"},
    };
    for (const Case& c : cases) {
        const std::string mark = SeatsMark(c.seats, c.decidedBeforeTheGame);
        EXPECT_EQ(mark, c.mark);
        const ComputerSeats read = MarkedSeats(mark).value_or(ComputerSeats{});
        EXPECT_EQ(read.count, c.seats.count) << c.mark;
        EXPECT_EQ(read.level, c.seats.level) << c.mark;
    }
    EXPECT_FALSE(MarkedSeats(""));   // no mark: the offer takes no seats of its own
    EXPECT_FALSE(MarkedSeats("5:")); // not seats
}

} // namespace
} // namespace kel
