#pragma once

// The program's options. They concern the platform and the seats only: the game itself takes
// none. One
// table serves both the parsing and the help text, so the two cannot drift apart.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

struct OptionSpec {
    std::string_view name;     // "--scale"
    std::string_view argument; // "N", "[FILE]" when it may be left out, or empty for a flag
    std::string_view help;
};

inline constexpr std::array<OptionSpec, 16> ProgramOptions{{
    {"--computer", "N", "the last N seats are the computer's (N:easy, N:strong)"},
    {"--pace", "PACE", "how fast the computer types: slow, normal, fast, instant"},
    {"--text", "", "start in the terminal; the window opens only when Tab asks for it"},
    {"--scale", "N", "draw each pixel of the window as N x N pixels (1-8)"},
    {"--fullscreen", "", "open the window full screen (Alt+Enter switches)"},
    {"--mute", "", "no sound"},
    {"--resume", "[FILE]", "continue the game that was stopped, or the one kept in FILE"},
    {"--replay", "FILE", "play back FILE, a recorded game, at a pace to watch (or last, or N)"},
    {"--games", "", "list the kept games, newest first, numbered for --replay N"},
    {"--no-journal", "", "keep no journal of the keys of this game"},
    {"--online", "HOST", "make a room on the room server at HOST[:PORT][,HOST[:PORT]...]"},
    {"--join", "ROOM", "take a seat in ROOM (CODE@HOST[:PORT],...): the first free or yours"},
    {"--seat", "N", "with --join: take seat N (1-4)"},
    {"--watch", "ROOM", "watch ROOM (CODE@HOST[:PORT]) from its first line"},
    {"--help", "", "show this help and exit"},
    {"--version", "", "show the version and exit"},
}};

inline constexpr int LargestScale = 8;

// How the program takes part in an online room.
enum class RoomRole { None, Make, Join, Watch };

struct RealSettings {
    bool textFirst = false;
    int scale = 0; // 0: the largest that fits the desktop
    bool fullscreen = false;
    bool mute = false;
    bool journal = true;
    bool resume = false;
    std::string resumeFile; // a game moved aside, for --resume FILE
    std::string replay;     // the key file to play back, or empty
    bool listGames = false;
    RoomRole room = RoomRole::None;
    std::string server;   // the room server's address
    std::string roomCode; // the room's code, checked: ten symbols in capitals
    int seat = 0;         // --seat, or 0
    std::string computer; // the computer's seats as --computer gives them ("2:easy"), or empty
    std::string pace = "normal";
};

enum class CommandAction { Run, ShowHelp, ShowVersion, Refuse };

struct CommandLine {
    CommandAction action = CommandAction::Run;
    RealSettings settings;
    std::string error; // why the command line was refused
};

// `arguments` without the program name. Accepts "--scale N" and "--scale=N".
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

} // namespace kel
