/*
 * Checks how the keys of a game are turned into journal text, read back and kept on disk. The
 * tests of reading and writing need only strings: ParseJournal gives the keys, the line of each
 * key and the number of bytes worth keeping, and JournalText goes the other way. The tests of
 * files get a fresh folder from the JournalFiles fixture and open a Journal in it. There the first
 * key recorded moves an older unfinished game aside, unless ContinueJournal was called before it,
 * and KeepFinishedGame moves an ended game into the games folder.
 */
#include "platform/real/Journal.h"
#include "journal/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace kel {
namespace {

namespace fs = std::filesystem;

// A line end in the journal stands for this key, a carriage return, so "1\n" reads as two keys.
const std::string Enter(1, '\r');

// Gives a one-byte key. Extended keys are two bytes, a zero and a scan code, and are spelled out
// with braces below, because a plain literal would end at its zero.
std::string Key(int code) {
    return std::string(1, static_cast<char>(code));
}

// A journal's text and what reading it must give. The number kept counts bytes of the text, not
// keys: it is where a resumed game goes on writing, so it must fall just behind a whole key.
struct JournalCase {
    std::string content;
    std::vector<std::string> keys;
    std::size_t kept;
};

// The last line without its line end is the answer being typed when the program stopped.
TEST(JournalReading, AnUnendedLastLineIsTypedAgainWithoutEnterUpToItsLastWholeKey) {
    // In "\\k48a\\k01\\e" the two extended keys take four bytes each and the "a" one, so 9 bytes
    // are kept and the final escape is left out. In "a\\e\\e" only the last Esc goes, which keeps
    // 1 + 2 = 3 bytes.
    const std::vector<JournalCase> cases = {
        {"", {}, 0},
        {"1\n", {"1", Enter}, 2},
        {"1\nab", {"1", Enter, "a", "b"}, 4},
        {"1\nab\\e", {"1", Enter, "a", "b"}, 4}, // the Esc that stopped the game
        {"1\n\\c", {"1", Enter}, 2},             // Ctrl-C alone on the last line
        {"1\nab\\", {"1", Enter, "a", "b"}, 4},  // escapes cut short by the stop
        {"1\nab\\x", {"1", Enter, "a", "b"}, 4},
        {"1\nab\\x4", {"1", Enter, "a", "b"}, 4},
        {"1\nab\\k", {"1", Enter, "a", "b"}, 4},
        {"1\nab\\kF", {"1", Enter, "a", "b"}, 4},
        {"1\nab\\x41", {"1", Enter, "a", "b", "A"}, 8},
        {"\\e\n2\n", {Key(27), Enter, "2", Enter}, 5}, // only the last line loses a break key
        {"a\\e\\e", {"a", Key(27)}, 3},
        {"1\nab\\-", {"1", Enter, "a", "b"}, 4}, // keys typed on go on with the line
        {"a\\t\\b\\\\", {"a", Key(9), Key(8), "\\"}, 7},
        {"\\k48a\\k01\\e", {std::string{'\0', 'H'}, "a", std::string{'\0', 1}}, 9},
    };
    for (const JournalCase& c : cases) {
        const JournalKeys journal = ParseJournal(c.content);
        EXPECT_EQ(journal.keys, c.keys) << "journal \"" << c.content << "\"";
        EXPECT_EQ(journal.kept, c.kept) << "journal \"" << c.content << "\"";
        EXPECT_EQ(journal.lines.size(), journal.keys.size());
    }
    EXPECT_EQ(ParseJournal("1\n\n33\nx").lines, (std::vector<int>{1, 1, 2, 3, 3, 3, 4}));
}

// The lines are kept compactly: lines without keys, lines of hundreds of keys and thousands
// of lines must still give each key its own line.
TEST(JournalReading, EachKeyKnowsItsLineInAJournalOfThousandsOfLines) {
    std::string text;
    std::vector<int> expected;
    for (int line = 1; line <= 3000; ++line) {
        // Such a line adds nothing to the expected list, not even an Enter, so the line numbers of
        // the keys jump from 96 to 98.
        if (line % 97 == 0) {
            text += "\\-\n"; // a line without keys
            continue;
        }
        const int length = line % 700 == 0 ? 300 : line % 5;
        text += std::string(static_cast<std::size_t>(length), 'a') + "\n";
        expected.insert(expected.end(), static_cast<std::size_t>(length) + 1, line);
    }
    const JournalKeys journal = ParseJournal(text);
    // Stops the test on a wrong count, before the two ways of asking for the lines are compared:
    // all at once through Lines, and key by key through the index.
    ASSERT_EQ(journal.lines.size(), expected.size());
    EXPECT_EQ(journal.lines.Lines(), expected);
    std::vector<int> each;
    for (std::size_t key = 0; key < journal.lines.size(); ++key) {
        each.push_back(journal.lines[key]);
    }
    EXPECT_EQ(each, expected);
}

TEST(JournalReading, WhatTheWriterCannotHaveWrittenIsAnErrorNamingItsLine) {
    // Damage is forgiven only on a last line without its line end. The same cut "\\x4" that is
    // dropped quietly there is an error here, because a line end follows it. The text with a zero
    // byte gives its length, 5, or the string would stop at that byte.
    const std::vector<std::pair<std::string, int>> cases = {
        {"1\n\\x4\n", 2},                // cut short, but not at the end
        {"1\n\\xg", 2},                  // not a cut escape: a wrong one
        {"1\n2\n\\q", 3},                // unknown escape on the last line
        {"1\n\x01\x7f\n", 2},            // binary junk
        {std::string("1\n2\0\n", 5), 2}, // a zero byte on a line the writer ended
        {"1\r\n", 1},                    // a carriage return
        {"\xc3\xa9\n", 1},               // not even text of this program's keys
        {"1\n\\x00\n", 2},
    };
    for (const auto& [content, line] : cases) {
        try {
            ParseJournal(content);
            // Reached only when ParseJournal returns without throwing, so a journal wrongly
            // accepted fails here instead of passing unseen.
            ADD_FAILURE() << "journal \"" << content << "\" was accepted";
        } catch (const KeyFileError& error) {
            EXPECT_EQ(error.lineNumber, line) << "journal \"" << content << "\"";
        }
    }
}

// What a crash leaves after the last synced line: the game goes on from that line, and the
// reader says which line it dropped.
TEST(JournalReading, ADamagedUnendedLastLineIsDroppedWhole) {
    // Unlike an escape cut short, a byte that cannot be a key costs the whole last line, with the
    // good keys before it: "ab" goes too, and 2 bytes are kept. The number beside each case is the
    // line dropped, and 0 means that none was.
    const std::vector<std::pair<JournalCase, int>> cases = {
        {{std::string("1\nab\0\0\0", 6), {"1", Enter}, 2}, 2}, // a file system's NULs
        {{std::string("1\n\0", 3), {"1", Enter}, 2}, 2},
        {{std::string("1\n22\nx\xff", 7), {"1", Enter, "2", "2", Enter}, 5}, 3},
        {{"1\nab", {"1", Enter, "a", "b"}, 4}, 0}, // an answer being typed is no damage
    };
    for (const auto& [c, dropped] : cases) {
        const JournalKeys journal = ParseJournal(c.content);
        EXPECT_EQ(journal.keys, c.keys) << "journal \"" << c.content << "\"";
        EXPECT_EQ(journal.kept, c.kept) << "journal \"" << c.content << "\"";
        EXPECT_EQ(journal.droppedLine, dropped) << "journal \"" << c.content << "\"";
    }
}

TEST(JournalWriting, EveryKeyReadsBackAsItself) {
    std::vector<std::string> keys;
    // Each turn adds a one-byte key and an extended key whose second byte is one less than the
    // code, so the second bytes run from 0 to 254. A single zero byte is left out, as zero is what
    // begins an extended key.
    for (int code = 1; code < 256; ++code) {
        keys.push_back(Key(code));
        keys.push_back(std::string{'\0', static_cast<char>(code - 1)});
    }
    std::string text;
    for (const std::string& key : keys) {
        text += JournalText(key);
    }
    // Ends the last line, so that it is read as a finished one. The line end reads back as an
    // Enter, which is why one more key is expected than was written.
    text += "\n";
    keys.push_back(Enter);
    EXPECT_EQ(ParseJournal(text).keys, keys);
    EXPECT_EQ(ParseKeyFile(text), keys); // the transcript tool reads it too
}

// The first argument counts only if it is an absolute path; null, empty or relative, it gives way
// to the home folder. If that is no absolute path either, the result is empty.
TEST(JournalFolder, TheStateHomeOrTheHomeFolder) {
    EXPECT_EQ(JournalFolder("/s", "/h"), "/s/kelvaranthos");
    EXPECT_EQ(JournalFolder(nullptr, "/h"), "/h/.local/state/kelvaranthos");
    EXPECT_EQ(JournalFolder("", "/h"), "/h/.local/state/kelvaranthos");
    EXPECT_EQ(JournalFolder("relative", "/h"), "/h/.local/state/kelvaranthos");
    EXPECT_EQ(JournalFolder(nullptr, nullptr), "");
    EXPECT_EQ(JournalFolder(nullptr, "relative"), "");
}

// Gives each test an empty folder of its own and removes it afterwards. The journal's folder is
// only named here, not made, so a test that needs it beforehand has to create it.
class JournalFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test's name keep test programs running at the same time out
        // of each other's files.
        base = fs::temp_directory_path() /
               ("kel-journal-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base);
        folder = (base / "state" / "kelvaranthos").string();
    }
    void TearDown() override { fs::remove_all(base); }

    // A file that cannot be opened reads as empty text, just like an empty file, so whether a file
    // is there has to be asked with fs::exists.
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Replaces what the file held. The stream is a temporary and closes at the end of the
    // statement, so the text is on file before the next step reads it.
    static void Write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Records one key for each character, with "\n" standing for Enter, so that the typed text
    // looks like the journal expected from it.
    static void Type(Journal& journal, const std::string& keys) {
        for (const char key : keys) {
            RecordKey(journal, Key(key == '\n' ? 13 : key));
        }
    }
    // Keeps only the permission bits, without the file type. The status starts as zeros, so a
    // missing file gives 0.
    static unsigned Mode(const fs::path& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode & 0777;
    }
    // Lists everything in the games folder, marks such as ".seats" included, or nothing if there
    // is no such folder. The names are sorted because a directory gives them in no fixed order.
    std::vector<std::string> Games() const {
        std::vector<std::string> names;
        if (fs::exists(fs::path(folder) / "games")) {
            for (const auto& entry : fs::directory_iterator(fs::path(folder) / "games")) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path base;
    std::string folder;
};

TEST_F(JournalFiles, KeysAreWrittenAsReadInPrivateFiles) {
    Journal journal = OpenJournal(folder);
    ASSERT_EQ(journal.failure, "");
    EXPECT_FALSE(fs::exists(fs::path(folder) / "unfinished.keys")); // no key yet, no game
    Type(journal, "1\n2\nAnn");
    RecordKey(journal, Key(27));
    // Read while the journal is still open, so each key has to reach the file as it is typed. The
    // Esc is written as well; it is the reader that leaves it out at the end.
    EXPECT_EQ(Read(fs::path(folder) / "unfinished.keys"), "1\n2\nAnn\\e");
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(base / "state"), 0700u);
    EXPECT_EQ(Mode(fs::path(folder) / "unfinished.keys"), 0600u);
}

TEST_F(JournalFiles, ANewGameMovesTheUnfinishedOneAsideAndNothingIsOverwritten) {
    fs::create_directories(fs::path(folder) / "games");
    Write(fs::path(folder) / "unfinished.keys", "old\n");
    const std::time_t written = 1'700'000'000;
    const utimbuf times{written, written};
    // The old game is filed under the time its file was last changed, so that time is set to a
    // known one and the stamp is made from the same number.
    utime((fs::path(folder) / "unfinished.keys").c_str(), &times);
    const std::string stamp = GameStamp(written);
    // Takes the name the old game would get, so that it has to become "-unfinished-2" and leave
    // this file alone.
    Write(fs::path(folder) / "games" / (stamp + "-unfinished.keys"), "older\n");

    Journal journal = OpenJournal(folder);
    Type(journal, "1\n");
    EXPECT_EQ(Read(fs::path(folder) / "unfinished.keys"), "1\n");
    EXPECT_EQ(Read(fs::path(folder) / "games" / (stamp + "-unfinished.keys")), "older\n");
    EXPECT_EQ(Read(fs::path(folder) / "games" / (stamp + "-unfinished-2.keys")), "old\n");

    Write(fs::path(folder) / "games" / (GameStamp(written + 60) + ".keys"), "earlier\n");
    KeepFinishedGame(journal, written + 60);
    EXPECT_EQ(journal.failure, "");
    EXPECT_FALSE(fs::exists(fs::path(folder) / "unfinished.keys"));
    EXPECT_EQ(Read(fs::path(folder) / "games" / (GameStamp(written + 60) + "-2.keys")), "1\n");
    // The older and the old unfinished game, the earlier finished one and the game just ended.
    EXPECT_EQ(Games().size(), 4u);
}

TEST_F(JournalFiles, AFirstBreakKeyStartsNoJournal) {
    fs::create_directories(folder);
    Write(fs::path(folder) / "unfinished.keys", "kept\n");
    Journal journal = OpenJournal(folder);
    HeadlessKeyboard keys;
    keys.keys = {Key(27)};
    JournalKeyboard keyboard(keys, journal);
    // The break key still reaches the caller, but as a first key it must not push the stopped game
    // aside, which could then no longer be resumed from its place.
    EXPECT_EQ(keyboard.PollKey(), Key(27));
    EXPECT_FALSE(keyboard.EndedByRules());
    EXPECT_EQ(Read(fs::path(folder) / "unfinished.keys"), "kept\n");
    EXPECT_TRUE(Games().empty());
}

TEST_F(JournalFiles, AResumedGameLosesItsCutEndAndGoesOn) {
    fs::create_directories(folder);
    Write(fs::path(folder) / "unfinished.keys", "1\nab\\e");
    const JournalKeys old = ParseJournal(*ReadUnfinished(folder).content);
    Journal journal = OpenJournal(folder);
    // Has to come before the first key, which would otherwise move the old game aside. The text is
    // 6 bytes long and 4 are kept, so the "\\e" is cut off and "c" follows directly on "ab".
    ContinueJournal(journal, old.kept);
    Type(journal, "c\n");
    EXPECT_EQ(Read(fs::path(folder) / "unfinished.keys"), "1\nabc\n");
    EXPECT_TRUE(Games().empty());
}

// The seats go with the unfinished game: written with its first key (not before: until then
// the game stopped earlier is still the one to resume), moved aside with it, replaced by the
// next game's, and gone once the game has ended.
TEST_F(JournalFiles, TheComputersSeatsAreKeptBesideTheUnfinishedGame) {
    const std::string journalPath = folder + "/unfinished.keys";
    const fs::path seats = journalPath + ".seats";
    fs::create_directories(folder);
    Write(fs::path(folder) / "unfinished.keys", "old\n");
    Write(seats, "2:easy\n");
    EXPECT_EQ(JournalSeats(journalPath), "2:easy");

    Journal withComputer = OpenJournal(folder);
    withComputer.seats = "1:strong";
    EXPECT_EQ(JournalSeats(journalPath), "2:easy");
    Type(withComputer, "1\n");
    EXPECT_EQ(Read(seats), "1:strong\n");
    EXPECT_EQ(Mode(seats), 0600u);
    // Gives up the folder: while one journal holds it, a second OpenJournal on the same folder
    // fails.
    withComputer = Journal();

    Journal people = OpenJournal(folder);
    Type(people, "2\n");
    EXPECT_FALSE(fs::exists(seats));
    std::vector<std::string> asideWithSeats;
    for (const std::string& game : Games()) {
        // The list also holds the mark files themselves. Asking for the seats of one looks for a
        // mark beside the mark, finds none and gives an empty text, so the game is counted once.
        if (JournalSeats(folder + "/games/" + game) == "1:strong") {
            asideWithSeats.push_back(game);
        }
    }
    EXPECT_EQ(asideWithSeats.size(), 1u)
        << "the game with the computer moved aside keeps its seats";
    EXPECT_EQ(JournalSeats(journalPath), "");
    people = Journal();

    Journal finished = OpenJournal(folder);
    finished.seats = "4:strong";
    Type(finished, "3\n");
    EXPECT_EQ(JournalSeats(journalPath), "4:strong");
    KeepFinishedGame(finished, 1'700'000'000);
    EXPECT_EQ(finished.failure, "");
    EXPECT_FALSE(fs::exists(seats));
    const std::vector<std::string> games = Games();
    EXPECT_EQ(std::count_if(games.begin(), games.end(),
                            [](const std::string& name) { return name.ends_with(".keys"); }),
              4); // the three stopped games and the finished one, beside the stopped ones' marks
}

// The marks beside a journal are input like the journal: what the game did not write is an
// error naming the mark, never a silent default (a person in the computer's seat).
TEST_F(JournalFiles, AMarkTheGameDidNotWriteIsAnErrorNamingIt) {
    fs::create_directories(folder);
    const std::string journal = folder + "/unfinished.keys";
    Write(journal, "999\n");
    struct MarkCase {
        std::string suffix;
        std::string content; // "<folder>", "<link>", "<huge>" make no file of text
        std::string error;   // the end of the message, or empty for none
    };
    // The marks differ in what a stop may leave: an empty display mark is accepted, while a list
    // of seats without its line end is refused.
    const std::vector<MarkCase> cases = {
        {".display", "text\n", ""},
        {".display", "", ""}, // made, not yet written, when the game stopped
        {".display", "terminal\n", ": this is not the display a game began on"},
        {".display", "<link>", " is a symbolic link, which the journal never follows"},
        {".display", "<folder>", " is not a file"},
        {".display", "<huge>", ": too large to be a journal's mark (65 bytes)"},
        {".seats", "1:strong\n", ""},
        {".seats", "1:strong", ":1: this is not a list of the computer's seats"},
        {".seats", "1:strong\n2\n", ":1: this is not a list of the computer's seats"},
        {".seats", "two:clever\n", ":1: this is not a list of the computer's seats"},
        {".seats", "<link>", " is a symbolic link, which the journal never follows"},
        {".seats", "<folder>", " is not a file"},
        {".seats", "<huge>", ": too large to be a journal's mark (65 bytes)"},
    };
    for (const MarkCase& c : cases) {
        const fs::path mark = journal + c.suffix;
        fs::remove_all(mark);
        if (c.content == "<link>") {
            // The target does not exist, so the mark must be refused for being a link and not be
            // taken for a missing file.
            fs::create_symlink(base / "elsewhere", mark);
        } else if (c.content == "<folder>") {
            fs::create_directory(mark);
        } else {
            Write(mark, c.content == "<huge>" ? std::string(65, 'x') : c.content);
        }
        const JournalMarks marks = ReadMarks(journal);
        EXPECT_EQ(marks.error, c.error.empty() ? "" : mark.string() + c.error)
            << c.suffix << " \"" << c.content << "\"";
        // ReadMarks looks at both marks, so a bad display mark left behind would spoil the cases
        // for the seats.
        fs::remove_all(mark);
    }
}

TEST_F(JournalFiles, AFileBeyondTheBoundIsRefusedUnreadAndAFifoIsNotWaitedOn) {
    fs::create_directories(folder);
    const std::string journal = folder + "/unfinished.keys";
    Write(journal, "");
    // Makes the file larger without writing the bytes out. The bound is 64 MiB, 67108864 bytes,
    // and a file of exactly that size is still read, as the next check but two shows.
    fs::resize_file(journal, LargestJournal + 1);
    EXPECT_EQ(ReadJournalFile(journal).error,
              journal + ": too large to be a game's journal (67108865 bytes)");
    EXPECT_FALSE(ReadJournalFile(journal).content);
    fs::resize_file(journal, LargestJournal);
    EXPECT_EQ(ReadJournalFile(journal).error, "");
    fs::remove(journal);
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that waited would hang the test.
    ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
    EXPECT_EQ(ReadJournalFile(journal).error, journal + " is not a file");
}

TEST_F(JournalFiles, ASecondProgramPlaysWithoutAJournal) {
    Journal first = OpenJournal(folder);
    Journal second = OpenJournal(folder);
    EXPECT_EQ(first.failure, "");
    EXPECT_NE(second.failure.find("another game"), std::string::npos) << second.failure;
    // The second journal types first, so anything it wrote would show in the file that the first
    // one is then checked by.
    Type(second, "9\n");
    Type(first, "1\n");
    EXPECT_EQ(Read(fs::path(folder) / "unfinished.keys"), "1\n");
}

TEST_F(JournalFiles, AWriteErrorStopsTheJournalAndLeavesItReadable) {
    Journal journal = OpenJournal(folder);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard one stays as it was, so the old limit can be set
    // again without special rights.
    rlimit small = saved;
    // "1\n2\nAnn" is exactly 7 bytes, so the line end after "Ann" is the first byte that does not
    // fit.
    small.rlim_cur = 7;
    setrlimit(RLIMIT_FSIZE, &small);
    Type(journal, "1\n2\nAnn\nBob\n");
    // The limit holds for the whole process, so it is lifted before the checks, which may write to
    // a file themselves.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(journal.failure.find("cannot write"), std::string::npos) << journal.failure;
    const std::string left = Read(fs::path(folder) / "unfinished.keys");
    EXPECT_EQ(left, "1\n2\nAnn");
    EXPECT_EQ(ParseJournal(left).keys,
              (std::vector<std::string>{"1", Enter, "2", Enter, "A", "n", "n"}));
    // There is room again, but the journal must stay stopped: keys added now would follow "Ann" as
    // if nothing had been lost between them.
    Type(journal, "more\n");
    EXPECT_EQ(Read(fs::path(folder) / "unfinished.keys"), left);
}

TEST_F(JournalFiles, AFolderThatCannotBeMadeIsAFailureNotAStop) {
    fs::create_directories(base / "state");
    // An ordinary file has the folder's name, so the folder cannot be made. Typing must then do
    // nothing, and the game goes on without a journal.
    Write(folder, "a file where the folder should be");
    Journal journal = OpenJournal(folder);
    EXPECT_NE(journal.failure.find("cannot make the folder"), std::string::npos) << journal.failure;
    Type(journal, "1\n");
    EXPECT_FALSE(fs::is_directory(folder));
}

} // namespace
} // namespace kel
