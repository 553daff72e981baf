#include "platform/real/RealMain.h"

#include "journal/GameSummary.h"
#include "journal/KeptGames.h"
#include "journal/KeyFile.h"
#include "journal/OwnConsole.h"
#include "journal/Question.h"
#include "journal/Watch.h"
#include "platform/online/OnlineMain.h"
#include "platform/real/GameFolder.h"
#include "platform/real/Journal.h"
#include "platform/real/Options.h"
#include "platform/real/RealPlatform.h"
#include "platform/terminal/Terminal.h"
#include "seats/ComputerSeat.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Names the folder, and the command exactly as it continues the game where it was shown.
std::string SavedMessage(const Journal& journal, const Console* console) {
    const bool inTerminal = console != nullptr && console->graphicsActive == 0;
    return "The game is saved in " + journal.folder + ": kelvaranthos " +
           (inTerminal ? "--text " : "") + "--resume continues it.\n";
}

// A journal to go on with. Its keys are replayed with nothing shown and nothing written;
// once they are used up and the game goes on, `prepare` makes the journal ready to go on.
// When the game ends among them instead, `end` says where, and the caller says why.
struct Resumption {
    const JournalKeys* journal = nullptr;
    bool startedInText = false;
    std::function<void()> prepare;
    std::optional<JournalEnd> end;
    std::vector<std::string> notices; // said before the game goes on
};

// Thrown when a resumed game is to go on and nothing can show it.
struct NothingToShowOn {};

// Runs the program on the real platform, which is given back (the terminal restored, the
// window closed) before this returns. `run` gets the real platform and gives the status.
// Whether anything can show the game is asked at once, or for a resumed game by `run` once
// its keys are replayed.
int RunShown(const RealSettings& settings, const std::function<int(RealPlatform&)>& run,
             const std::string& titleNote = {}, const Resumption* resumption = nullptr) {
    auto real = std::make_unique<RealPlatform>(settings);
    if (!titleNote.empty()) {
        real->NoteInTitle(titleNote);
    }
    if (resumption == nullptr && !real->CanShowAnything()) {
        std::fputs(NoDisplayMessage, stderr);
        return NoDisplayStatus;
    }
    int status = 0;
    bool noDisplay = false;
    try {
        status = run(*real);
        noDisplay = real->FoundNoDisplay() && (resumption == nullptr || !resumption->end);
    } catch (const NothingToShowOn&) {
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
void CloseGame(Journal& journal, bool endedByRules, const std::string& savedLine) {
    if (endedByRules) {
        KeepFinishedGame(journal, std::time(nullptr));
    }
    // Also when it was said at the start: the terminal's last screen, reprinted at the end,
    // has covered what was said then.
    if (!journal.failure.empty()) {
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
    // Also before each wait: a switch of display made by the last key is done by then, and a
    // lost display gives no key to say it with.
    void WaitForKey(double maxSeconds) override {
        Say();
        inner.WaitForKey(maxSeconds);
    }
    void Watch(const Console& console) { watched = &console; }
    // As of the last key: the console is gone once the program has returned.
    const std::string& SavedLine() const { return saved; }
    // Told the journal's failure as soon as a key finds it (a full disk), to say it then.
    std::function<void(const std::string&)> failed;

  private:
    void Say() {
        if (kept.failure != failure) {
            failure = kept.failure;
            if (failed && !failure.empty()) {
                failed(failure);
            }
        }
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
    std::string failure;
};

// A stopped game that a plain start offers to continue (journal/Question.h).
// Its keys are replayed quietly first, and the question is asked when they are used up: the
// replay tells how far the game got, and a game that ends among its keys is not offered.

// Thrown out of the replayed game at the question: a new game starts.
struct NewGameAtQuestion {};

// Thrown out of the game when the player ends the program at a notice before it.
struct QuitAtQuestion {};

// A notice before the game's first screen (journal/OwnConsole.h); a break key there ends the
// program, rather than the game the notice may be shown in.
void TellBeforeTheGame(Platform& real, bool inText, const std::vector<std::string>& lines) {
    try {
        ShowNotice(real, inText, lines);
    } catch (const ProgramEnded&) {
        throw QuitAtQuestion{};
    }
}

// The journal records what the seats hand the console, the computer's keys with the
// people's. A resumed game's keys are played as they were written; the seats answer only
// the prompts after them.
int Play(const RealSettings& settings, const ObservedProgram& program, Journal& journal,
         Resumption* resumption, ComputerSeats computers, const Offer* offer = nullptr,
         GameStore* folder = nullptr) {
    // No copy of a large journal.
    const KeyList* resumed = resumption != nullptr ? &resumption->journal->keys : nullptr;
    const bool startedInText = resumption != nullptr && resumption->startedInText;
    bool endedByRules = false;
    std::string savedLine;
    // Said on the game's display before its first screen, so that the player knows it from
    // the first key; for a resumed game, once its keys are replayed and it goes on.
    std::string saidAtStart;
    std::vector<std::string> notices =
        resumption != nullptr ? resumption->notices : std::vector<std::string>{};
    const auto sayNotSaved = [&]() {
        saidAtStart = journal.failure;
        if (!saidAtStart.empty()) {
            notices.insert(notices.begin(), {"This game is not being saved:", saidAtStart, ""});
        }
    };
    if (resumption == nullptr) {
        sayNotSaved();
    }
    const Console* playing = nullptr; // the game's console, whose display a notice uses
    bool quit = false;
    std::optional<JournalEnd> gameEnd; // of a replayed game that ended among its keys
    const int status = RunShown(
        settings,
        [&](RealPlatform& shownOn) {
            Platform& real = shownOn.Bundle();
            // One game: a new one, or one resumed from `keys`, which are replayed quietly;
            // `atHandover` is done once they are used up and the game goes on.
            const auto playGame = [&](const ComputerSeats& seated, const KeyList* keys, bool inText,
                                      const std::function<void()>& atHandover, GameSummary* told) {
                // What the computer did in its turn stays said outside the game's screen, in
                // the status rows and the title, with the note of a journal not kept.
                const auto tell = [&shownOn, &saidAtStart](const std::string& line) {
                    shownOn.ShowStatus(
                        {saidAtStart.empty()
                             ? line
                             : line + " - this game is not being saved: " + saidAtStart});
                };
                SeatRouter seats(real.keyboard,
                                 ComputerSeatPlan(seated,
                                                  PaceNamed(settings.pace).value_or(Pace::Normal),
                                                  real.clock, tell));
                JournalKeyboard recorder(seats, journal);
                FarewellKeyboard farewell(recorder, journal);
                farewell.failed = [&](const std::string& why) {
                    if (why != saidAtStart) {
                        shownOn.ShowStatus({"this game is not being saved: " + why});
                    }
                };
                Platform live{real.graphics, real.text, farewell, real.clock, real.speaker};
                const auto watch = [&](Console& console, const GameState& game) {
                    playing = &console;
                    recorder.Watch(console);
                    farewell.Watch(console);
                    seats.Attach(console, game);
                };
                int result = 0;
                // A new game, or one stopped before its first Enter was synced.
                if (keys == nullptr || keys->empty()) {
                    if (atHandover) {
                        atHandover();
                    }
                    result = program(live, watch);
                } else {
                    // Without a terminal the game goes on in the window, whatever display
                    // it began on: its Tabs then step through the window's states alone.
                    ResumingPlatform resuming(live, *keys, inText && real.text.Exists());
                    ReplayProgress progress(real, [&] {
                        return playing != nullptr ? playing->graphicsActive == 0 : inText;
                    });
                    resuming.OnProgress(
                        [&](std::size_t done, std::size_t all) { progress.Show(done, all); });
                    resuming.AtHandover(atHandover);
                    GameSummary ignored;
                    SummaryWatch summary(resuming, *keys, told != nullptr ? *told : ignored);
                    Platform& replay = resuming.Bundle();
                    Platform watched{replay.graphics, replay.text,
                                     told != nullptr ? static_cast<Keyboard&>(summary)
                                                     : replay.keyboard,
                                     replay.clock, replay.speaker};
                    result = program(watched, [&](Console& console, const GameState& game) {
                        resuming.Attach(console);
                        summary.Watch(console, game);
                        watch(console, game);
                    });
                    if (!resuming.HandedOver()) {
                        gameEnd = EndAtKey(offer != nullptr ? offer->journal : *resumption->journal,
                                           resuming.KeysRead());
                    }
                }
                endedByRules = recorder.EndedByRules();
                savedLine = farewell.SavedLine();
                return result;
            };
            const auto tell = [&](bool inText) {
                if (!notices.empty()) {
                    TellBeforeTheGame(real, inText, notices);
                    notices.clear();
                }
            };
            if (resumption == nullptr) {
                try {
                    tell(settings.textFirst);
                } catch (const QuitAtQuestion&) {
                    quit = true;
                    return 0;
                }
            }
            if (offer != nullptr && !offer->fault.empty()) {
                if (AskBeforeTheGame(real, settings.textFirst, *offer, "", *folder) ==
                    Answer::Quit) {
                    quit = true;
                    return 0;
                }
                return playGame(computers, nullptr, false, {}, nullptr);
            }
            if (offer != nullptr) {
                GameSummary told;
                const auto ask = [&]() {
                    const Answer answer = AskBeforeTheGame(real, settings.textFirst, *offer,
                                                           DescribeProgress(told), *folder);
                    if (answer == Answer::Quit) {
                        throw QuitAtQuestion{};
                    }
                    if (answer == Answer::StartNew) {
                        throw NewGameAtQuestion{};
                    }
                    ContinueJournal(journal, offer->journal.kept);
                    if (settings.textFirst && real.text.Exists()) {
                        // The resumed game's Tabs choose its display, not --text: the platform's
                        // one refusal of the window is spent here, where it opens nothing.
                        real.graphics.SetGraphicsMode();
                    }
                };
                try {
                    const int result =
                        playGame(offer->computers.value_or(ComputerSeats{}), &offer->journal.keys,
                                 offer->startedInText, ask, &told);
                    if (!gameEnd) {
                        return result;
                    }
                    gameEnd.reset(); // it had ended: nothing is offered, a new game starts
                } catch (const QuitAtQuestion&) {
                    quit = true;
                    return 0;
                } catch (const NewGameAtQuestion&) {
                }
                return playGame(computers, nullptr, false, {}, nullptr);
            }
            // The resumed game goes on: its journal made ready, and something to show it on.
            const auto goOn = [&]() {
                if (resumption->prepare) {
                    resumption->prepare();
                }
                sayNotSaved();
                if (!saidAtStart.empty()) {
                    shownOn.NoteInTitle("this game is not being saved: " + saidAtStart);
                }
                if (!shownOn.CanShowAnything()) {
                    if (!saidAtStart.empty()) { // nothing else can say it
                        std::fprintf(stderr, "kelvaranthos: this game is not being saved: %s\n",
                                     saidAtStart.c_str());
                    }
                    throw NothingToShowOn{};
                }
                tell(playing != nullptr && playing->graphicsActive == 0);
            };
            if (resumption == nullptr) {
                return playGame(computers, nullptr, false, {}, nullptr);
            }
            try {
                const int result = playGame(computers, resumed, startedInText, goOn, nullptr);
                resumption->end = gameEnd;
                return result;
            } catch (const QuitAtQuestion&) {
                quit = true;
                return 0;
            }
        },
        saidAtStart.empty() ? "" : "this game is not being saved: " + saidAtStart, resumption);
    SetSignalFarewell("");
    // A resumed game that ended among its keys showed nothing and wrote nothing.
    if (quit || (resumption != nullptr && resumption->end)) {
        return status;
    }
    if (!journal.movedAside.empty()) {
        std::fprintf(stderr, "kelvaranthos: the unfinished game was moved aside to %s\n",
                     journal.movedAside.c_str());
    }
    CloseGame(journal, endedByRules, savedLine);
    return status;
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
    const std::string folder = Folder();
    // A game set aside is resumed from its own file, which becomes the unfinished game.
    const bool ownFile = !settings.resumeFile.empty();
    const UnfinishedRecord stored =
        ownFile ? JournalRecord(settings.resumeFile) : GameFolder(folder).Unfinished();
    const Resumed resumed = ResumeOf(stored, ownFile, settings.textFirst);
    if (!resumed.offer) {
        return Refuse(settings, resumed.refusal, startNew);
    }
    const Offer& offer = *resumed.offer;
    const std::string& path = offer.path;
    Resumption resumption;
    if (const int dropped = offer.journal.droppedLine; dropped > 0) {
        std::fprintf(stderr, "%s\n", DroppedLineLine(path, dropped).c_str());
        resumption.notices = DroppedLineNotice(path, dropped);
    }
    // The check that the keys lead to a prompt is the replay itself: a game that ends among
    // them is never shown, and its folder is left as it is until it is known how it ends.
    Journal journal;
    const auto open = [&]() {
        if (settings.journal) {
            journal = OpenGameJournal(folder);
        }
    };
    resumption.journal = &offer.journal;
    resumption.startedInText = offer.startedInText;
    resumption.prepare = [&]() {
        open();
        if (ownFile) {
            AdoptJournal(journal, stored.text->substr(0, offer.journal.kept), path,
                         resumption.startedInText);
        } else {
            ContinueJournal(journal, offer.journal.kept);
        }
    };
    // The game comes back on the display it was on: its keys' Tabs go from the display it
    // began on, whatever this start asks for.
    RealSettings shown = settings;
    shown.textFirst = false;
    const int status =
        Play(shown, observed, journal, &resumption, offer.computers.value_or(ComputerSeats{}));
    const std::optional<JournalEnd>& end = resumption.end;
    if (!end) {
        return status;
    }
    if (ownFile || end->byBreakKey) {
        return Refuse(settings, EndedAmongItsKeys(path, *end), startNew);
    }
    // The game had ended by its rules: it is kept with the others.
    open();
    if (!settings.journal) {
        journal.failure = "--no-journal leaves it where it is";
    }
    const std::string kept =
        journal.failure.empty() ? KeepEndedJournal(journal, std::time(nullptr)) : "";
    if (kept.empty()) {
        return Refuse(settings, EndedAmongItsKeys(path, *end, journal.failure), startNew);
    }
    std::fprintf(stderr, "kelvaranthos: the game in %s had ended: it is kept as %s\n", path.c_str(),
                 kept.c_str());
    return 0;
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
    Journal journal;
    GameFolder folder(Folder(), journal);
    std::optional<Offer> offer;
    if (settings.journal) {
        journal = OpenGameJournal(Folder());
        journal.seats = SeatsMark(computers, true);
        // A folder that cannot be written (read-only, or another game's lock) does not hide
        // the stopped game, which can still be played on unsaved; one that cannot even be
        // read hides only what it would offer to set aside, which it could not do.
        offer = OfferOf(folder.Unfinished());
        if (offer && !offer->fault.empty() && !journal.failure.empty()) {
            offer.reset();
        }
        if (!offer && journal.failure.empty()) {
            journal.failure = MarkInTheWay(UnfinishedPath(journal));
        }
    }
    return Play(settings, observed, journal, nullptr, computers, offer ? &*offer : nullptr,
                &folder);
}

} // namespace kel
