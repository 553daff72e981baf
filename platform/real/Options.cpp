/*
 * Turns the program's arguments into a CommandLine and writes the help and version texts.
 * ParseCommandLine finds each option in the ProgramOptions table, which also tells whether it
 * takes a value, and passes name and value to ApplyOption, which checks the value and stores it in
 * the settings. An error travels back as text, empty for success, and the first one ends the
 * parsing with a refusal. Rules about options that exclude or need each other are tested after the
 * last argument, so their order on the line does not matter. UsageText prints the same table.
 */
#include "platform/real/Options.h"

#include "online/RoomCode.h"
#include "online/ServerList.h"
#include "seats/ComputerSeat.h"

#include <charconv>

#ifndef KEL_VERSION
// Must be a string literal: VersionText joins it to its neighbours at compile time.
#define KEL_VERSION "unknown"
#endif

namespace kel {

namespace {

// Compares the whole name, so shortened options are not found; null means there is no such option.
const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& option : ProgramOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Leaves `scale` untouched unless the whole text is a number from 1 to LargestScale.
bool ReadScale(std::string_view text, int& scale) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "2x" parses as 2 with `end`
    // short of the text's end and is refused here. An empty text, "+2" or a number too large for
    // int comes back as an error.
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 ||
        value > LargestScale) {
        return false;
    }
    scale = value;
    return true;
}

// Starts from a fresh CommandLine, so settings read before the error are dropped.
CommandLine Refused(std::string message) {
    CommandLine line;
    line.action = CommandAction::Refuse;
    line.error = std::move(message);
    return line;
}

// Applies one option; returns the error, or the empty text.
std::string ApplyOption(std::string_view name, std::string_view value, CommandLine& line) {
    RealSettings& settings = line.settings;
    if (name == "--text") {
        settings.textFirst = true;
    } else if (name == "--scale") {
        if (!ReadScale(value, settings.scale)) {
            return "--scale needs a whole number from 1 to " + std::to_string(LargestScale);
        }
    } else if (name == "--fullscreen") {
        settings.fullscreen = true;
    } else if (name == "--mute") {
        settings.mute = true;
    } else if (name == "--resume") {
        // A flag of its own, because `resumeFile` stays empty when no file is named.
        settings.resume = true;
        settings.resumeFile = value;
    } else if (name == "--replay") {
        if (value.empty()) {
            return "--replay needs the name of a key file";
        }
        settings.replay = value;
    } else if (name == "--online") {
        if (value.empty()) {
            return "--online needs the address of a room server";
        }
        // The parsed list serves only as a check; the settings keep the text itself.
        if (!ParseServerList(value)) {
            return "--online needs its servers as HOST[:PORT], several separated by commas";
        }
        // --join and --watch write the same two fields, so the last of the three on the line
        // decides role and server.
        settings.room = RoomRole::Make;
        settings.server = value;
    } else if (name == "--join" || name == "--watch") {
        const std::size_t at = value.find('@');
        // Without an '@', `at` is npos and the whole value is parsed as the code; that result goes
        // unused, as the next test returns first. The code's own error is reported last, after a
        // missing or malformed server.
        const auto code = ParseRoomCode(value.substr(0, at));
        if (at == std::string_view::npos || at + 1 == value.size()) {
            return std::string(name) + " needs a room's code and its server: CODE@SERVER";
        }
        if (!ParseServerList(value.substr(at + 1))) {
            return std::string(name) + " needs the room's servers as CODE@HOST[:PORT], several "
                                       "separated by commas";
        }
        if (!code) {
            return std::string(name) + ": \"" + std::string(value.substr(0, at)) +
                   "\" is not a room's code: " + RoomCodeProblem(value.substr(0, at));
        }
        settings.room = name == "--join" ? RoomRole::Join : RoomRole::Watch;
        settings.roomCode = *code;
        settings.server = value.substr(at + 1);
    } else if (name == "--seat") {
        // The length is tested first, so value[0] is not read from an empty text, and "12" is
        // refused.
        if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
            return "--seat needs a seat from 1 to 4";
        }
        // '3' - '0' gives 3; 0 is left to mean that no seat was asked for.
        settings.seat = value[0] - '0';
    } else if (name == "--computer") {
        if (!ComputerSeatsNamed(value)) {
            return "--computer needs a number of seats from 0 to 4, with :easy or :strong after it "
                   "or not";
        }
        settings.computer = value;
    } else if (name == "--pace") {
        if (!PaceNamed(value)) {
            return "--pace needs slow, normal, fast or instant";
        }
        settings.pace = value;
    } else if (name == "--games") {
        settings.listGames = true;
    } else if (name == "--no-journal") {
        settings.journal = false;
    } else if (name == "--help") {
        // Parsing goes on after this: a later --version replaces the action, and a later error
        // still refuses the line.
        line.action = CommandAction::ShowHelp;
    } else if (name == "--version") {
        line.action = CommandAction::ShowVersion;
    }
    // A name without a branch above also ends here, accepted with no effect, so a new option needs
    // a branch as well as its row in ProgramOptions.
    return {};
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const std::size_t equals = argument.find('=');
        // "--scale=3" gives "--scale"; without '=' the position is npos and the name is the whole
        // argument.
        const std::string_view name = argument.substr(0, equals);
        const OptionSpec* option = FindOption(name);
        if (option == nullptr) {
            return Refused("unknown option " + std::string(argument));
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            // Tests for the '=' and not for a value, so "--mute=" is refused too.
            if (option->argument.empty()) {
                return Refused(std::string(name) + " takes no value");
            }
            // Only the first '=' divides, so a value may contain others.
            value = argument.substr(equals + 1);
        } else if (option->argument.starts_with('[')) {
            // A value that may be left out is the next argument unless that is an option.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with('-')) {
                value = arguments[++i];
            }
        } else if (!option->argument.empty()) {
            // A required value is taken even when it begins with '-': "--scale -1" reaches
            // ReadScale, which refuses it.
            if (i + 1 == arguments.size()) {
                return Refused(std::string(name) + " needs a value " +
                               std::string(option->argument));
            }
            value = arguments[++i];
        }
        const std::string error = ApplyOption(name, value, line);
        if (!error.empty()) {
            return Refused(error);
        }
    }
    // An empty `replay` means the option was not given, since ApplyOption refuses an empty name.
    if (line.settings.resume && !line.settings.replay.empty()) {
        return Refused("--resume and --replay cannot be used together");
    }
    if (line.settings.room != RoomRole::None &&
        (line.settings.resume || !line.settings.replay.empty())) {
        return Refused("a room is played from its own log: no --resume or --replay with it");
    }
    if (line.settings.seat != 0 && line.settings.room != RoomRole::Join) {
        return Refused("--seat goes with --join");
    }
    // RoomRole::None passes, so a game without a room may have computer seats too.
    if (!line.settings.computer.empty() && line.settings.room != RoomRole::None &&
        line.settings.room != RoomRole::Make) {
        return Refused("--computer is for the room's maker (--online); joining again, the "
                       "maker's program plays the computer's seats again by itself");
    }
    // Their keys already hold the computer's answers.
    if (!line.settings.computer.empty() &&
        (line.settings.resume || !line.settings.replay.empty())) {
        return Refused(
            "--computer is for a new game: a resumed or replayed game keeps its own seats");
    }
    return line;
}

std::string UsageText() {
    std::string text = "Usage: kelvaranthos [OPTION]...\n"
                       "A game of interstellar trading for 2 to 4 players at one keyboard.\n"
                       "It plays in a window, or in the terminal where there is no display.\n"
                       "\n";
    for (const OptionSpec& option : ProgramOptions) {
        std::string left(2, ' ');
        left += option.name;
        if (!option.argument.empty()) {
            left += ' ';
            left += option.argument;
        }
        // Pads the left column so the help texts line up: "  --mute" has 8 characters and gets 12
        // spaces. A longer column would be cut at 20, so an option and its argument must fit.
        left.resize(20, ' ');
        text += left;
        text += option.help;
        text += '\n';
    }
    text += "\n"
            "Keys: Tab twice switches between the window and the terminal, Esc or Ctrl-C\n"
            "ends the game, Alt+Enter switches the window to full screen and back. While\n"
            "the computer types, any other key hurries it to the end of its answer.\n"
            "\n"
            "Every key of a game is kept as it is read in $XDG_STATE_HOME/kelvaranthos\n"
            "(~/.local/state/kelvaranthos): unfinished.keys holds the game being played,\n"
            "games/ the games that ended, one key file each, to watch with --replay.\n"
            "\n"
            "Online: --online SERVER makes a room and shows its code; friends join with\n"
            "--join CODE@SERVER, anyone may --watch CODE@SERVER. Each player types only at\n"
            "his own seat's prompts. Starting again with the same --join takes the seat\n"
            "again; rooms/CODE.keys in the folder above is the room's game, for --replay.\n"
            "With --online, --computer N gives the last N seats to the computer, which the\n"
            "maker's program plays (and plays again when it joins again).\n"
            "scripts/host starts a room server.\n";
    return text;
}

std::string VersionText() {
    return "kelvaranthos " KEL_VERSION "\n";
}

} // namespace kel
