/*
 * Checks what ParseCommandLine makes of the program's arguments: an action, the settings for the
 * run and, for a refusal, a message. Most tests give it short lists of arguments and compare
 * single settings or expect CommandAction::Refuse. The last two hold the ProgramOptions table
 * against the help text and the manual page, so a change to an option has to be made in all of
 * these places.
 */
#include "platform/real/Options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kel {
namespace {

TEST(Options, EachOptionSetsItsSetting) {
    const CommandLine line = ParseCommandLine({"--text", "--scale", "2", "--fullscreen", "--mute"});
    EXPECT_EQ(line.action, CommandAction::Run);
    EXPECT_TRUE(line.settings.textFirst);
    EXPECT_EQ(line.settings.scale, 2);
    EXPECT_TRUE(line.settings.fullscreen);
    EXPECT_TRUE(line.settings.mute);

    const CommandLine none = ParseCommandLine({});
    EXPECT_EQ(none.action, CommandAction::Run);
    EXPECT_FALSE(none.settings.textFirst);
    // 0 cannot be given on the command line, where it is refused, so it can stand for no scale
    // chosen.
    EXPECT_EQ(none.settings.scale, 0);
    EXPECT_FALSE(none.settings.fullscreen);
    EXPECT_FALSE(none.settings.mute);

    EXPECT_EQ(ParseCommandLine({"--scale=3"}).settings.scale, 3);
    EXPECT_EQ(ParseCommandLine({"--help"}).action, CommandAction::ShowHelp);
    // A request for information wins over running, even when an ordinary option comes before it.
    EXPECT_EQ(ParseCommandLine({"--mute", "--version"}).action, CommandAction::ShowVersion);
}

TEST(Options, TheJournalOptionsSayWhereTheKeysComeFromAndWhetherTheyAreKept) {
    EXPECT_TRUE(ParseCommandLine({}).settings.journal);
    EXPECT_FALSE(ParseCommandLine({}).settings.resume);
    EXPECT_EQ(ParseCommandLine({}).settings.replay, "");
    EXPECT_FALSE(ParseCommandLine({"--no-journal"}).settings.journal);
    // The file name after --resume is optional. An argument that is itself an option is not taken
    // for it, so --no-journal keeps its own meaning and the file name stays empty.
    EXPECT_TRUE(ParseCommandLine({"--resume", "--no-journal"}).settings.resume);
    EXPECT_EQ(ParseCommandLine({"--resume", "--no-journal"}).settings.resumeFile, "");
    EXPECT_EQ(ParseCommandLine({"--resume", "g/old.keys", "--text"}).settings.resumeFile,
              "g/old.keys");
    EXPECT_EQ(ParseCommandLine({"--resume=old.keys"}).settings.resumeFile, "old.keys");
    EXPECT_EQ(ParseCommandLine({"--replay", "a.keys"}).settings.replay, "a.keys");
    EXPECT_EQ(ParseCommandLine({"--replay=b.keys", "--text"}).settings.replay, "b.keys");
    // --replay cannot do without a file name, it excludes --resume because both say where the keys
    // come from, and --no-journal takes no value.
    const std::vector<std::vector<std::string>> refused{
        {"--replay"}, {"--replay="}, {"--resume", "--replay", "a.keys"}, {"--no-journal=1"}};
    for (const auto& arguments : refused) {
        EXPECT_EQ(ParseCommandLine(arguments).action, CommandAction::Refuse) << arguments[0];
    }
}

TEST(Options, TheRoomOptionsNameTheRoomAndItsServer) {
    const RealSettings made = ParseCommandLine({"--online", "example.org:4222"}).settings;
    EXPECT_EQ(made.room, RoomRole::Make);
    EXPECT_EQ(made.server, "example.org:4222");
    // The part before "@" is the room's code and the rest is the server. The code is stored in
    // capitals without its hyphen, so "ace34-mnprt" and "ACE34MNPRT" name the same room.
    const RealSettings joined =
        ParseCommandLine({"--join", "ace34-mnprt@127.0.0.1:4222", "--seat", "3"}).settings;
    EXPECT_EQ(joined.room, RoomRole::Join);
    EXPECT_EQ(joined.roomCode, "ACE34MNPRT");
    EXPECT_EQ(joined.server, "127.0.0.1:4222");
    EXPECT_EQ(joined.seat, 3);
    EXPECT_EQ(ParseCommandLine({"--watch=ACE34MNPRT@h"}).settings.room, RoomRole::Watch);
    // A cluster's servers, as the join line shown to friends lists them.
    EXPECT_EQ(ParseCommandLine({"--join", "ACE34MNPRT@a:4222,b,tls://c:4"}).settings.server,
              "a:4222,b,tls://c:4");
    // The two codes ending in "*" and "O" differ from the accepted one only in that last
    // character, so it alone is what gets them refused. A list of servers may have no empty entry
    // and no space. --seat needs --join and a seat from 1 to 4, and a room cannot be combined with
    // --resume or --replay.
    const std::vector<std::vector<std::string>> refused{
        {"--online", "a,,b"},
        {"--online", "a,"},
        {"--join", "ACE34MNPRT@,b"},
        {"--watch", "ACE34MNPRT@a, b"},
        {"--join", "ACE34MNPRT"},
        {"--join", "ACE34MNPRT@"},
        {"--join", "ACE34MNPR*@host"},
        {"--join", "ACE34MNPRO@host"},
        {"--watch", "@host"},
        {"--online", ""},
        {"--seat", "2"},
        {"--join", "ACE34MNPRT@h", "--seat", "5"},
        {"--online", "h", "--resume"},
        {"--watch", "ACE34MNPRT@h", "--replay", "a.keys"},
        {"--online", "h", "--seat", "2"},
    };
    for (const auto& arguments : refused) {
        EXPECT_EQ(ParseCommandLine(arguments).action, CommandAction::Refuse)
            << arguments[0] << " " << arguments.back();
    }
    // A mistyped code is told what is wrong with it, not the usage of --join.
    EXPECT_NE(ParseCommandLine({"--join", "ABCDE-12345@h"}).error.find("B, D, 1, 2 and 5"),
              std::string::npos);
    // The maker's program plays the computer's seats; a friend's may not give seats away, and
    // the maker joining again plays them by itself.
    EXPECT_EQ(ParseCommandLine({"--join", "ACE34MNPRT@h", "--computer", "1"}).action,
              CommandAction::Refuse);
    EXPECT_EQ(ParseCommandLine({"--watch", "ACE34MNPRT@h", "--computer", "1"}).action,
              CommandAction::Refuse);
    // The maker of a room may give a seat to the computer, and the two settings must not displace
    // each other.
    const CommandLine withComputer = ParseCommandLine({"--online", "h", "--computer", "1:easy"});
    EXPECT_NE(withComputer.action, CommandAction::Refuse);
    EXPECT_EQ(withComputer.settings.computer, "1:easy");
    EXPECT_EQ(withComputer.settings.room, RoomRole::Make);
}

TEST(Options, TheSeatOptionsSayWhichSeatsTheComputerPlaysAndHowFast) {
    EXPECT_EQ(ParseCommandLine({}).settings.computer, "");
    EXPECT_EQ(ParseCommandLine({}).settings.pace, "normal");
    EXPECT_EQ(ParseCommandLine({"--computer", "2"}).settings.computer, "2");
    EXPECT_EQ(ParseCommandLine({"--computer=1:easy"}).settings.computer, "1:easy");
    EXPECT_EQ(ParseCommandLine({"--computer", "4:strong", "--pace", "instant"}).settings.pace,
              "instant");
    // A resumed game goes on with its pace chosen anew, and with its own seats.
    EXPECT_EQ(ParseCommandLine({"--resume", "--pace", "slow"}).settings.pace, "slow");
    // Covers a missing value, a seat beyond the fourth, an unknown strength or pace, and seats
    // given for a game that is resumed or replayed, whose seats are already settled.
    const std::vector<std::vector<std::string>> refused{
        {"--computer"},
        {"--computer", "5"},
        {"--computer", "1:hard"},
        {"--computer", "x"},
        {"--pace", "quick"},
        {"--pace"},
        {"--resume", "--computer", "1"},
        {"--replay", "a.keys", "--computer", "1"},
    };
    for (const auto& arguments : refused) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.action, CommandAction::Refuse) << arguments[0] << " " << arguments.back();
        // A refusal must say why, since the message is what the user gets to see.
        EXPECT_FALSE(line.error.empty());
    }
}

TEST(Options, WhatIsNotUnderstoodIsRefused) {
    // The scales 0 and 9 lie outside the range, and "2x" must not pass as 2. A switch takes no
    // value, and a word that belongs to no option is refused even after a good one.
    const std::vector<std::vector<std::string>> refused{
        {"--bogus"},         {"-t"},           {"text"},
        {"--scale"},         {"--scale", "0"}, {"--scale", "9"},
        {"--scale", "2x"},   {"--scale="},     {"--mute=yes"},
        {"--text", "extra"},
    };
    for (const auto& arguments : refused) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.action, CommandAction::Refuse) << arguments[0];
        EXPECT_FALSE(line.error.empty());
    }
}

// The help is made from the option table; check it against the parser, so that an option
// the parser takes cannot be missing from the help, or the reverse.
TEST(Options, TheHelpListsEveryOptionTheProgramAccepts) {
    const std::string help = UsageText();
    std::vector<std::string> listed;
    // Matches a help line: two spaces, the option, perhaps a value in capitals with or without
    // brackets, then at least two spaces before the description. A help line laid out differently
    // is not listed, and the count below then fails.
    const std::regex optionLine(R"(^  (--[a-z-]+)( \[?[A-Z]+\]?)?  +\S)");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, optionLine)) {
            listed.push_back(match[1]);
            std::vector<std::string> arguments{match[1]};
            // The value's group includes the space before it, hence " ROOM" and " PACE". Those two
            // need a value of their own kind; for the others "1" will do, be it a scale, a seat or
            // a name. A new option that refuses "1" needs its own case here.
            if (match[2].matched) {
                arguments.push_back(match[2] == " ROOM"   ? "ACE34-MNPRT@localhost"
                                    : match[2] == " PACE" ? "fast"
                                                          : "1");
            }
            if (match[1] == "--seat") { // it chooses the seat of a room joined
                arguments.insert(arguments.end(), {"--join", "ACE34MNPRT@localhost"});
            }
            EXPECT_NE(ParseCommandLine(arguments).action, CommandAction::Refuse) << line;
        }
    }
    // Has to stop the test on a difference, because the loop below uses the same index for both
    // lists. The help must also keep the order of the table.
    ASSERT_EQ(listed.size(), ProgramOptions.size());
    for (std::size_t i = 0; i < ProgramOptions.size(); ++i) {
        EXPECT_EQ(listed[i], ProgramOptions[i].name);
    }
}

// Roff escapes the minus signs and breaks the lines anew; compare the plain words.
std::string PlainManualPage() {
    // The path is relative, so the tests must be started in the folder that holds docs. Otherwise
    // the text stays empty, which the test below reports as a page not found.
    std::ifstream file("docs/kelvaranthos.6");
    std::stringstream text;
    text << file.rdbuf();
    std::string plain;
    for (const char character : text.str()) {
        // Drops only the backslash: "\-\-text" becomes "--text", but a font change such as "\fB"
        // leaves its letters behind. Such a change inside a description would therefore keep it
        // from being found.
        if (character == '\\') {
            continue;
        }
        const bool space = character == '\n' || character == ' ';
        // Turns each run of spaces and line ends into one space and drops those at the start, so
        // "a\n  b" becomes "a b" and a description broken over two lines is still found.
        if (space && (plain.empty() || plain.back() == ' ')) {
            continue;
        }
        plain += space ? ' ' : character;
    }
    return plain;
}

TEST(Options, TheManualPageSaysWhatTheHelpSays) {
    const std::string page = PlainManualPage();
    ASSERT_FALSE(page.empty()) << "docs/kelvaranthos.6 not found";
    for (const OptionSpec& option : ProgramOptions) {
        EXPECT_NE(page.find(std::string(option.name)), std::string::npos) << option.name;
        // The description must stand in the page word for word, so new wording in the option table
        // has to be copied there.
        EXPECT_NE(page.find(std::string(option.help)), std::string::npos) << option.help;
    }
}

} // namespace
} // namespace kel
