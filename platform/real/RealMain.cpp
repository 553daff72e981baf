#include "platform/real/RealMain.h"

#include "journal/KeyFile.h"
#include "platform/real/Journal.h"
#include "platform/real/Options.h"
#include "platform/real/RealPlatform.h"
#include "platform/real/Replay.h"
#include "platform/terminal/Terminal.h"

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

// Names the folder, and the command exactly as it continues the game where it was shown.
std::string SavedMessage(const Journal& journal, const Console* console) {
    const bool inTerminal = console != nullptr && console->graphicsActive == 0;
    return "The game is saved in " + journal.folder + ": kelvaranthos " +
           (inTerminal ? "--text " : "") + "--resume continues it.\n";
}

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

Journal OpenGameJournal(const std::string& folder) {
    Journal journal = OpenJournal(folder);
    if (folder.empty()) {
        journal.failure = NoFolderReason(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    }
    return journal;
}

bool Saving(const Journal& journal) {
    return journal.file >= 0 && journal.failure.empty() && !journal.finished;
}

// After the game: a finished game is kept with the others, an unfinished one is said to be
// saved, or why it is not.
void CloseGame(Journal& journal, bool endedByRules, const std::string& savedLine,
               const std::string& saidAtStart) {
    if (endedByRules) {
        KeepFinishedGame(journal, std::time(nullptr));
    }
    if (!journal.failure.empty() && journal.failure != saidAtStart) {
        std::fprintf(stderr, "kelvaranthos: the game was not saved: %s\n", journal.failure.c_str());
    } else if (!endedByRules && Saving(journal)) {
        std::fputs(savedLine.c_str(), stderr);
    }
}

// From the first key written on, a signal that ends the program leaves a game to resume,
// which it says; no longer once the journal has failed.
// The saved line follows the display the game is on.
class FarewellKeyboard final : public Keyboard {
  public:
    FarewellKeyboard(Keyboard& keys, const Journal& journal) : inner(keys), kept(journal) { Say(); }
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (!key.empty()) {
            Say();
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    void Watch(const Console& console) { watched = &console; }
    // As of the last key: the console is gone once the program has returned.
    const std::string& SavedLine() const { return saved; }

  private:
    void Say() {
        saved = SavedMessage(kept, watched);
        std::string line = Saving(kept) ? saved : "";
        if (line != said) {
            said = std::move(line);
            SetSignalFarewell(said);
        }
    }

    Keyboard& inner;
    const Journal& kept;
    const Console* watched = nullptr;
    std::string saved;
    std::string said = "-";
};

int Play(const RealSettings& settings, const GameProgram& program, Journal& journal,
         const std::vector<std::string>& resumed) {
    bool endedByRules = false;
    std::string savedLine;
    // Said before the terminal opens, so that the player knows it from the first key.
    const std::string saidAtStart = journal.failure;
    if (!saidAtStart.empty()) {
        std::fprintf(stderr, "kelvaranthos: this game is not being saved: %s\n",
                     saidAtStart.c_str());
    }
    const int status = RunShown(settings, [&](Platform& real) {
        JournalKeyboard recorder(real.keyboard, journal);
        FarewellKeyboard farewell(recorder, journal);
        Platform live{real.graphics, real.text, farewell, real.clock, real.speaker};
        const auto watch = [&](Console& console) {
            recorder.Watch(console);
            farewell.Watch(console);
        };
        int result = 0;
        if (resumed.empty()) { // a new game, or one stopped before its first Enter was synced
            result = program(live, watch);
        } else {
            ResumingPlatform resuming(live, resumed);
            result = program(resuming.Bundle(), [&](Console& console) {
                resuming.Attach(console);
                watch(console);
            });
        }
        endedByRules = recorder.EndedByRules();
        savedLine = farewell.SavedLine();
        return result;
    });
    SetSignalFarewell("");
    CloseGame(journal, endedByRules, savedLine, saidAtStart);
    return status;
}

int Resume(const RealSettings& settings, const GameProgram& program) {
    const std::string folder = Folder();
    // A game moved aside is resumed from its own file, which becomes the unfinished game.
    const bool ownFile = !settings.resumeFile.empty();
    const std::string path = ownFile ? settings.resumeFile : folder + "/unfinished.keys";
    const UnfinishedGame game = ownFile ? ReadJournalFile(path) : ReadUnfinished(folder);
    if (!game.error.empty()) {
        std::fprintf(stderr, "kelvaranthos: %s\n", game.error.c_str());
        return BadKeysStatus;
    }
    if (!game.content) {
        std::fputs(ownFile ? ("kelvaranthos: there is no journal " + path + "\n").c_str()
                           : "kelvaranthos: there is no unfinished game to resume\n",
                   stderr);
        return NothingToResumeStatus;
    }
    if (game.content->empty()) {
        std::fprintf(stderr, "kelvaranthos: %s is empty: there is nothing to resume\n",
                     path.c_str());
        return NothingToResumeStatus;
    }
    JournalKeys journalKeys;
    try {
        journalKeys = ParseJournal(*game.content);
    } catch (const KeyFileError& error) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), error.lineNumber, error.what());
        return BadKeysStatus;
    }
    if (journalKeys.droppedLine > 0) {
        std::fprintf(stderr,
                     "%s:%d: this last line is not what the game wrote (a crash leaves such "
                     "bytes); the game goes on from the line before\n",
                     path.c_str(), journalKeys.droppedLine);
    }
    const std::optional<JournalEnd> end = WhereGameEnds(program, journalKeys);
    if (end && (ownFile || end->byBreakKey)) {
        std::fprintf(stderr, "%s:%d: the game ends at this key: there is nothing to resume\n",
                     path.c_str(), end->line);
        return BadKeysStatus;
    }
    Journal journal;
    if (settings.journal) {
        journal = OpenGameJournal(folder);
    }
    if (end) {
        if (!settings.journal) {
            journal.failure = "--no-journal leaves it where it is";
        }
        const std::string kept =
            journal.failure.empty() ? KeepEndedJournal(journal, std::time(nullptr)) : "";
        if (kept.empty()) {
            std::fprintf(stderr, "%s:%d: the game ends at this key, and it cannot be kept: %s\n",
                         path.c_str(), end->line, journal.failure.c_str());
            return BadKeysStatus;
        }
        std::fprintf(stderr, "kelvaranthos: the game in %s had ended: it is kept as %s\n",
                     path.c_str(), kept.c_str());
        return 0;
    }
    if (ownFile) {
        AdoptJournal(journal, game.content->substr(0, journalKeys.kept), path);
    } else {
        ContinueJournal(journal, journalKeys.kept);
    }
    return Play(settings, program, journal, journalKeys.keys);
}

int Replay(const RealSettings& settings, const GameProgram& program) {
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

int RunOnRealPlatform(int argc, char** argv, const GameProgram& program) {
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
    if (settings.resume) {
        return Resume(settings, program);
    }
    if (!settings.replay.empty()) {
        return Replay(settings, program);
    }
    Journal journal;
    if (settings.journal) {
        journal = OpenGameJournal(Folder());
    }
    return Play(settings, program, journal, {});
}

} // namespace kel
