#include "platform/real/RealMain.h"

#include "platform/KeyFile.h"
#include "platform/online/OnlineMain.h"
#include "platform/real/Journal.h"
#include "platform/real/Options.h"
#include "platform/real/RealPlatform.h"
#include "platform/real/Replay.h"
#include "platform/terminal/Terminal.h"
#include "seats/ComputerSeat.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kel {

namespace {

constexpr int NoDisplayStatus = 1;
constexpr int NothingToResumeStatus = 1;
constexpr int UsageStatus = 2;
constexpr int BadKeysStatus = 2;

constexpr const char* NoDisplayMessage =
    "kelvaranthos: nothing to play on: standard input and output are not a terminal and no "
    "graphical display can be opened (is DISPLAY or WAYLAND_DISPLAY set?)\n";
constexpr const char* SavedMessage = "The game is saved: kelvaranthos --resume continues it.\n";

// Runs the program on the real platform, which is given back (the terminal restored, the
// window closed) before this returns. `run` gets the real platform and gives the status.
int RunShown(const RealSettings& settings, const std::function<int(Platform&)>& run) {
    auto real = std::make_unique<RealPlatform>(settings);
    if (!real->CanShowAnything()) {
        std::fputs(NoDisplayMessage, stderr);
        return NoDisplayStatus;
    }
    const int status = run(real->Bundle());
    const bool noDisplay = real->FoundNoDisplay();
    real.reset();
    if (noDisplay) {
        std::fputs(NoDisplayMessage, stderr);
        return NoDisplayStatus;
    }
    return status;
}

std::string Folder() {
    return JournalFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

bool Saving(const Journal& journal) {
    return journal.file >= 0 && journal.failure.empty();
}

// After the game: a finished game is kept with the others, an unfinished one is said to be
// saved, or why it is not.
void CloseGame(Journal& journal, bool endedByRules) {
    if (endedByRules) {
        KeepFinishedGame(journal, std::time(nullptr));
    }
    if (!journal.failure.empty()) {
        std::fprintf(stderr, "kelvaranthos: the game was not saved: %s\n", journal.failure.c_str());
    } else if (!endedByRules && Saving(journal)) {
        std::fputs(SavedMessage, stderr);
    }
}

// From the first key written on, a signal that ends the program leaves a game to resume,
// which it says; no longer once the journal has failed.
class FarewellKeyboard final : public Keyboard {
  public:
    FarewellKeyboard(Keyboard& keys, const Journal& journal) : inner(keys), kept(journal) { Say(); }
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (!key.empty() && Saving(kept) != said) {
            Say();
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }

  private:
    void Say() {
        said = Saving(kept);
        SetSignalFarewell(said ? SavedMessage : "");
    }

    Keyboard& inner;
    const Journal& kept;
    bool said = false;
};

// The journal records what the seats hand the console, the computer's keys with the
// people's. A resumed game's keys are played as they were written; the seats answer only
// the prompts after them.
int Play(const RealSettings& settings, const ObservedProgram& program, Journal& journal,
         const std::vector<std::string>& resumed, const ComputerSeats& computers) {
    bool endedByRules = false;
    const int status = RunShown(settings, [&](Platform& real) {
        SeatRouter seats(real.keyboard,
                         ComputerSeatPlan(computers,
                                          PaceNamed(settings.pace).value_or(Pace::Normal),
                                          real.clock));
        JournalKeyboard recorder(seats, journal);
        FarewellKeyboard farewell(recorder, journal);
        Platform live{real.graphics, real.text, farewell, real.clock, real.speaker};
        int result = 0;
        if (resumed.empty()) { // a new game, or one stopped before its first Enter was synced
            result = program(live, [&](Console& console, const GameState& game) {
                seats.Attach(console, game);
            });
        } else {
            ResumingPlatform resuming(live, resumed);
            result = program(resuming.Bundle(), [&](Console& console, const GameState& game) {
                resuming.Attach(console);
                seats.Attach(console, game);
            });
        }
        endedByRules = recorder.EndedByRules();
        return result;
    });
    SetSignalFarewell("");
    CloseGame(journal, endedByRules);
    return status;
}

// The program seen as the platform's own code sees it, with a hook on the console only.
GameProgram Unobserved(const ObservedProgram& program) {
    return [&program](Platform& platform, const ConsoleHook& hook) {
        return program(platform, [&hook](Console& console, const GameState&) {
            if (hook) {
                hook(console);
            }
        });
    };
}

int Resume(const RealSettings& settings, const ObservedProgram& program) {
    const std::string folder = Folder();
    const std::optional<std::string> content = ReadUnfinished(folder);
    if (!content) {
        std::fputs("kelvaranthos: there is no unfinished game to resume\n", stderr);
        return NothingToResumeStatus;
    }
    const std::string seatsText = ReadUnfinishedSeats(folder);
    const std::optional<ComputerSeats> computers =
        seatsText.empty() ? ComputerSeats{} : ComputerSeatsNamed(seatsText);
    if (!computers) {
        std::fprintf(stderr, "%s/unfinished.seats:1: not the computer's seats: %s\n",
                     folder.c_str(), seatsText.c_str());
        return BadKeysStatus;
    }
    const std::string path = folder + "/unfinished.keys";
    JournalKeys journalKeys;
    try {
        journalKeys = ParseJournal(*content);
    } catch (const KeyFileError& error) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), error.lineNumber, error.what());
        return BadKeysStatus;
    }
    if (const std::optional<int> line = LineWhereGameEnds(Unobserved(program), journalKeys)) {
        std::fprintf(stderr, "%s:%d: the game ends at this key: there is nothing to resume\n",
                     path.c_str(), *line);
        return BadKeysStatus;
    }
    Journal journal;
    if (settings.journal) {
        journal = OpenJournal(folder);
        ContinueJournal(journal, journalKeys.kept);
    }
    return Play(settings, program, journal, journalKeys.keys, *computers);
}

int Replay(const RealSettings& settings, const ObservedProgram& program) {
    const std::optional<std::string> content = ReadKeyFileText(settings.replay);
    if (!content) {
        std::fprintf(stderr, "kelvaranthos: cannot read %s\n", settings.replay.c_str());
        return BadKeysStatus;
    }
    std::vector<std::string> keys;
    try {
        keys = ParseKeyFile(*content);
    } catch (const KeyFileError& error) {
        std::fprintf(stderr, "%s:%d: %s\n", settings.replay.c_str(), error.lineNumber,
                     error.what());
        return BadKeysStatus;
    }
    return RunShown(settings, [&](Platform& real) {
        ReplayState state(real.keyboard, keys);
        ReplayKeyboard keyboard(state);
        ReplayText text(real.text, state);
        Platform watched{real.graphics, text, keyboard, real.clock, real.speaker};
        return program(watched, {});
    });
}

} // namespace

int RunOnRealPlatform(int argc, char** argv, const ObservedProgram& program) {
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandAction::ShowHelp:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case CommandAction::ShowVersion:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case CommandAction::Refuse:
        std::fprintf(stderr, "kelvaranthos: %s\n", line.error.c_str());
        std::fputs(UsageText().c_str(), stderr);
        return UsageStatus;
    case CommandAction::Run:
        break;
    }
    const RealSettings& settings = line.settings;
    if (settings.room != RoomRole::None) {
        return PlayInRoom(settings, program);
    }
    if (settings.resume) {
        return Resume(settings, program);
    }
    if (!settings.replay.empty()) {
        return Replay(settings, program);
    }
    const ComputerSeats computers =
        settings.computer.empty() ? ComputerSeats{} : ComputerSeatsNamed(settings.computer).value();
    Journal journal;
    if (settings.journal) {
        journal = OpenJournal(Folder());
        journal.seats = computers.count == 0 ? "" : ComputerSeatsText(computers);
    }
    return Play(settings, program, journal, {}, computers);
}

} // namespace kel
