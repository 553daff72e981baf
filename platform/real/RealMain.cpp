#include "platform/real/RealMain.h"

#include "journal/GameFlow.h"
#include "journal/GameSummary.h"
#include "journal/KeptGames.h"
#include "journal/OwnConsole.h"
#include "journal/Question.h"
#include "journal/Watch.h"
#include "platform/online/OnlineMain.h"
#include "platform/real/FileJournal.h"
#include "platform/real/GameFolder.h"
#include "platform/real/Journal.h"
#include "platform/real/Options.h"
#include "platform/real/RealPlatform.h"
#include "seats/ComputerSeat.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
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

// Runs the program on the real platform, which is given back (the terminal restored, the
// window closed) before this returns. `run` gets the real platform and gives the status.
// Whether anything can show the game is asked at once, or for a resumed game (`resumed`) by
// `run` once its keys are replayed; `endedAmongKeys` then says that it showed nothing.
int RunShown(const RealSettings& settings, const std::function<int(RealPlatform&)>& run,
             bool resumed = false, const std::function<bool()>& endedAmongKeys = {}) {
    auto real = std::make_unique<RealPlatform>(settings);
    if (!resumed && !real->CanShowAnything()) {
        std::fputs(NoDisplayMessage, stderr);
        return NoDisplayStatus;
    }
    int status = 0;
    bool noDisplay = false;
    try {
        status = run(*real);
        noDisplay = real->FoundNoDisplay() && !(endedAmongKeys && endedAmongKeys());
    } catch (const NothingToShowOn& nothing) {
        if (!nothing.notSaved.empty()) { // nothing else can say it
            std::fprintf(stderr, "kelvaranthos: this game is not being saved: %s\n",
                         nothing.notSaved.c_str());
        }
        noDisplay = true;
    }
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

// A game on the real platform, by the flow around a game (journal/GameFlow.h), and what is
// said after it.
GamePlayed Play(const RealSettings& settings, const ObservedProgram& program, FileJournal& journal,
                GameStart start, const std::string& offeredPath = {}) {
    start.pace = PaceNamed(settings.pace).value_or(Pace::Normal);
    GamePlayed played;
    bool shown = true;
    played.status = RunShown(
        settings,
        [&](RealPlatform& real) {
            RealScreen screen(real);
            try {
                played = PlayGame(screen, program, journal, start);
            } catch (const NothingToShowOn&) {
                shown = false;
                throw;
            }
            return played.status;
        },
        start.resumed != nullptr, [&] { return played.resumedEnd.has_value(); });
    journal.SayAfterTheGame(played, offeredPath, shown);
    return played;
}

// Why --resume cannot go on: said on standard error, and, when there is no terminal to read
// it (the desktop's "Continue the last game"), on a screen of the window that says how to go
// on. Gives the status, or 0 when the player chose to start a new game there.
int Refuse(const RealSettings& settings, const Refusal& refusal, bool& startNew) {
    const int status = refusal.noGame ? NothingToResumeStatus : BadKeysStatus;
    std::fprintf(stderr, "%s\n", refusal.message.c_str());
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return status;
    }
    auto real = std::make_unique<RealPlatform>(settings);
    if (!real->CanShowAnything()) {
        return status; // nowhere to say more than the line above
    }
    try {
        OwnConsole own(real->Bundle(), false);
        SayRefusal(own.Shown(), refusal);
        startNew = true;
    } catch (const ProgramEnded&) {
    }
    return startNew ? 0 : status;
}

int Resume(const RealSettings& settings, const ObservedProgram& observed, bool& startNew) {
    FileJournal journal(Folder(), settings.journal);
    // A game set aside is resumed from its own file, which becomes the unfinished game.
    FolderToResume store(journal, settings.resumeFile);
    // The game comes back on the display it was on: its keys' Tabs go from the display it
    // began on, whatever this start asks for.
    RealSettings shown = settings;
    shown.textFirst = false;
    ResumeWiring wiring;
    wiring.play = [&](const GameStart& start) { return Play(shown, observed, journal, start); };
    wiring.refuse = [&](const Refusal& refusal) { return Refuse(settings, refusal, startNew); };
    wiring.say = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return ResumeGame(store, !settings.resumeFile.empty(), settings.textFirst, wiring);
}

int ListGames(const ObservedProgram& observed) {
    std::string why;
    std::vector<KeptRecord> games = GameFolder(Folder()).Kept(why);
    if (!why.empty()) {
        std::fprintf(stderr, "kelvaranthos: %s\n", why.c_str());
        return BadKeysStatus;
    }
    if (games.empty()) {
        std::printf("No games are kept in %s/games.\n", Folder().c_str());
        return 0;
    }
    TellEachKept(observed, games, ReadKept,
                 [](const std::string& entry) { std::fputs(entry.c_str(), stdout); });
    return 0;
}

// --replay last and --replay N pick from the list of --games, read by the journal's rules as
// --games reads it; a file the player names may be any key file. Gives the status of a
// refusal, or 0 with `game` read.
int GameToReplay(const std::string& asked, KeptRecord& game) {
    const std::optional<std::size_t> place = KeptPlaceAsked(asked);
    if (!place) {
        UnfinishedGame file = ReadKeyFile(asked);
        game = {std::move(file.content), asked, asked, std::move(file.error)};
        return 0;
    }
    std::string why;
    std::vector<KeptRecord> games = GameFolder(Folder()).Kept(why);
    if (!why.empty()) {
        std::fprintf(stderr, "kelvaranthos: %s\n", why.c_str());
        return BadKeysStatus;
    }
    if (*place < 1 || *place > games.size()) {
        std::fprintf(stderr, "kelvaranthos: there is no game %s in the list of --games\n",
                     asked.c_str());
        return NothingToResumeStatus;
    }
    game = std::move(games[*place - 1]);
    ReadKept(game);
    return 0;
}

int Replay(const RealSettings& settings, const GameProgram& program) {
    KeptRecord game;
    if (const int refused = GameToReplay(settings.replay, game); refused != 0) {
        return refused;
    }
    if (!game.error.empty() || !game.text) {
        std::fprintf(stderr, "kelvaranthos: %s\n",
                     game.error.empty() ? ("cannot read " + game.where).c_str()
                                        : game.error.c_str());
        return BadKeysStatus;
    }
    const bool kept = game.where != settings.replay; // one of the list's, not a file named
    const KeysToWatch watched = WatchedKeys(game.where, *game.text, kept);
    if (!watched.error.empty()) {
        std::fprintf(stderr, "%s\n", watched.error.c_str());
        return BadKeysStatus;
    }
    return RunShown(settings, [&](RealPlatform& shownOn) {
        return WatchGame(shownOn.Bundle(), watched.keys, ReplayKeysPerSecond, true, program);
    });
}

} // namespace

int RunOnRealPlatform(int argc, char** argv, const ObservedProgram& observed) {
    const GameProgram program = Unobserved(observed);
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
        return PlayInRoom(settings, observed);
    }
    if (settings.resume) {
        bool startNew = false;
        const int status = Resume(settings, observed, startNew);
        if (!startNew) {
            return status;
        }
    }
    if (!settings.replay.empty()) {
        return Replay(settings, program);
    }
    if (settings.listGames) {
        return ListGames(observed);
    }
    const ComputerSeats computers =
        settings.computer.empty() ? ComputerSeats{} : ComputerSeatsNamed(settings.computer).value();
    FileJournal journal(Folder(), settings.journal);
    GameFolder folder(Folder(), journal.journal);
    std::optional<Offer> offer;
    if (settings.journal) {
        journal.Open();
        journal.journal.seats = SeatsMark(computers, true);
        // A folder that cannot be written (read-only, or another game's lock) does not hide
        // the stopped game, which can still be played on unsaved; one that cannot even be
        // read hides only what it would offer to set aside, which it could not do.
        offer = OfferOf(folder.Unfinished());
        if (offer && !offer->fault.empty() && !journal.Failure().empty()) {
            offer.reset();
        }
        if (!offer && journal.Failure().empty()) {
            journal.journal.failure = MarkInTheWay(UnfinishedPath(journal.journal));
        }
    }
    GameStart start;
    start.computers = computers;
    start.textFirst = settings.textFirst;
    start.offer = offer ? &*offer : nullptr;
    start.store = &folder;
    return Play(settings, observed, journal, start, offer ? offer->path : "").status;
}

} // namespace kel
