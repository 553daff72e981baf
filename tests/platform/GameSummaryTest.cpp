#include "journal/GameSummary.h"
#include "app/Program.h"
#include "journal/KeptGames.h"
#include "journal/KeyFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kel {
namespace {

std::vector<std::string> GoldenLines(const std::string& name, std::size_t lines) {
    std::ifstream file("tests/golden/" + name + ".keys", std::ios::binary);
    std::string content;
    std::string line;
    for (std::size_t i = 0; i < lines && std::getline(file, line); ++i) {
        content += line + "\n";
    }
    return ParseKeyFile(content);
}

constexpr std::size_t AllLines = 10'000; // more lines than any golden game has

// The list of games tells them apart by what the player saw: who sat down, the seed, how
// far it got and who won. A player exposed as a criminal still belongs to the game.
TEST(GameSummary, WhoPlayedTheSeedHowFarAndTheWinner) {
    struct Case {
        std::string golden;
        std::size_t lines;
        std::string progress;
        std::string seed;
        bool ended;
    };
    const std::vector<Case> cases = {
        {"game_two_players", AllLines, "Ann, Bob; won by Bob", "1", true},
        {"game_four_players", AllLines, "Bo, Maximilian, Cy, Di; won by Maximilian", "999", true},
        {"game_four_players", 11, "Bo, Maximilian, Cy, Di; move 4 of 48", "999", false},
        {"game_four_players", 4, "Bo; move 0 of 48", "999", false}, // names being typed
        {"game_four_players", 0, "move 0 of 48", "", false},
    };
    for (const Case& c : cases) {
        const GameSummary summary =
            DescribeGame(RunObservedProgram, GoldenLines(c.golden, c.lines));
        EXPECT_EQ(DescribeProgress(summary), c.progress) << c.golden << " " << c.lines;
        EXPECT_EQ(summary.seed, c.seed) << c.golden << " " << c.lines;
        EXPECT_EQ(summary.ended, c.ended) << c.golden << " " << c.lines;
    }
}

// A plain start asks both of one replay: how far the game got and whether it goes on.
TEST(GameSummary, OneReplayTellsTheGameAndWhereItEnds) {
    struct Case {
        std::string journal;
        std::string progress;
        std::optional<int> endLine;
    };
    std::ifstream file("tests/golden/game_two_players.keys", std::ios::binary);
    std::ostringstream whole;
    whole << file.rdbuf();
    const std::vector<Case> cases = {
        {"1\n2\nn\nAnn\nBo", "Ann; move 0 of 48", std::nullopt}, // Bo being typed
        {"1\n2\nn\nAnn\nBob\n", "Ann, Bob; move 1 of 48", std::nullopt},
        {"1\n2\n\\e\nAnn\n", "move 0 of 48", 3},    // Esc ends it before the names
        {whole.str(), "Ann, Bob; won by Bob", 254}, // at the final standings' Enter
    };
    for (const Case& c : cases) {
        const JournalKeys journal = ParseJournal(c.journal);
        const JournalStory story = TellJournal(RunObservedProgram, journal);
        EXPECT_EQ(DescribeProgress(story.summary), c.progress) << c.journal;
        EXPECT_EQ(story.end ? std::optional(story.end->line) : std::nullopt, c.endLine)
            << c.journal;
        EXPECT_EQ(DescribeProgress(DescribeGame(RunObservedProgram, journal.keys)), c.progress);
    }
}

TEST(GameSummary, TheStampOfAFileNameIsADate) {
    EXPECT_EQ(StampText("20261218-214005.keys"), "18 Dec 2026 21:40");
    EXPECT_EQ(StampText("20260105-090000-unfinished-2.keys", false), "5 Jan 09:00");
    EXPECT_EQ(StampText("20261318-214005.keys"), "20261318-214005.keys"); // no 13th month
    EXPECT_EQ(StampText("unfinished.keys"), "unfinished.keys");
}

// Both lists of kept games say the same of a game: the terminal's --games line (numbered, with
// the seed, finished or not, and where it is) and the page's label.
TEST(KeptGames, EachGameIsListedAsItsKeysTellIt) {
    struct Case {
        std::optional<std::string> text;
        std::string name;
        std::string lines; // what --games prints
    };
    std::ifstream file("tests/golden/game_two_players.keys", std::ios::binary);
    std::ostringstream whole;
    whole << file.rdbuf();
    const std::vector<Case> cases = {
        {whole.str(), "20261218-214000.keys",
         "18 Dec 2026 21:40  Ann, Bob; won by Bob  seed 1  finished"},
        {"1\n2\nn\nAnn\nBob\n", "20260105-090000-unfinished.keys",
         "5 Jan 2026 09:00  Ann, Bob; move 1 of 48  seed 1  unfinished"},
        {"", "20260105-090000-unfinished-2.keys",
         "5 Jan 2026 09:00  move 0 of 48  seed -  unfinished"},
        {"1\r\n2\r\n", "20260105-090000-unfinished-3.keys",
         "5 Jan 2026 09:00  cannot be read  seed -  unfinished"}, // CR LF: not the journal's
        {std::nullopt, "mine.keys", "mine.keys  cannot be read  seed -  unfinished"},
    };
    for (const Case& c : cases) {
        const KeptRecord game{c.text, c.name, "/home/ann/games/" + c.name, ""};
        const KeptEntry entry = TellKept(RunObservedProgram, game);
        EXPECT_EQ(EntryLines(3, entry, game.where), "3  " + c.lines + "\n    " + game.where + "\n")
            << c.name;
        EXPECT_EQ(c.lines.rfind(EntryLabel(entry) + "  seed ", 0), 0U) << c.name;
    }
}

// The page keeps a game with what it knows then: why it cannot be read, or its story told.
TEST(KeptGames, ThePageLabelsWhatItKeeps) {
    EXPECT_EQ(EntryLabel(UnreadableEntry("20261218-214000", "line 1 ends with CR LF")),
              "18 Dec 2026 21:40  cannot be read: line 1 ends with CR LF");
    const KeptEntry told = ToldEntry("20261218-214000", "Ann, Bob; won by Bob", true);
    EXPECT_EQ(EntryLabel(told), "18 Dec 2026 21:40  Ann, Bob; won by Bob");
    EXPECT_TRUE(told.finished);
    EXPECT_FALSE(UnreadableEntry("20261218-214000").finished);
}

// --games numbers the games as --replay N takes them, and holds one game's text at a time:
// each is read just before it is told and dropped once it is.
TEST(KeptGames, TheListReadsAndDropsOneGameAtATime) {
    std::vector<KeptRecord> games = {{std::nullopt, "20261218-214000.keys", "/g/a.keys", ""},
                                     {std::nullopt, "20261217-100000.keys", "/g/b.keys", ""}};
    std::vector<std::string> said;
    std::size_t heldWhenRead = 0;
    TellEachKept(
        RunObservedProgram, games,
        [&](KeptRecord& game) {
            for (const KeptRecord& other : games) {
                heldWhenRead += other.text ? 1 : 0;
            }
            game.text = "1\n2\nn\nAnn\nBob\n";
        },
        [&](const std::string& entry) { said.push_back(entry); });
    EXPECT_EQ(heldWhenRead, 0U);
    EXPECT_FALSE(games[0].text || games[1].text);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "1  18 Dec 2026 21:40  Ann, Bob; move 1 of 48  seed 1  unfinished\n"
                        "    /g/a.keys\n",
                        "2  17 Dec 2026 10:00  Ann, Bob; move 1 of 48  seed 1  unfinished\n"
                        "    /g/b.keys\n"}));
}

// --replay takes "last" and a place in the list; anything else is a file the player names.
TEST(KeptGames, ReplayAsksForAPlaceOrAFile) {
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"last", 1},
        {"1", 1},
        {"12", 12},
        {"0", 0},
        {"99999", 99999},
        {"100000", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"3x", std::nullopt},
        {"Last", std::nullopt},
        {"game.keys", std::nullopt},
    };
    for (const auto& [asked, place] : cases) {
        EXPECT_EQ(KeptPlaceAsked(asked), place) << asked;
    }
}

} // namespace
} // namespace kel
