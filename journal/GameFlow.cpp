#include "journal/GameFlow.h"

#include "console/Console.h"
#include "journal/OwnConsole.h"
#include "seats/SeatRouter.h"

#include <utility>

namespace kel {

namespace {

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

// A journal that fails during the game (a full disk) is said as soon as a key finds it, and
// before each wait (a lost display gives no key to say it with).
class FailureWatch final : public Keyboard {
  public:
    FailureWatch(Keyboard& keys, const JournalWriter& journal,
                 std::function<void(const std::string&)> failed)
        : inner(keys), kept(journal), failure(journal.Failure()), told(std::move(failed)) {}
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (!key.empty()) {
            Check();
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override {
        Check();
        inner.WaitForKey(maxSeconds);
    }

  private:
    void Check() {
        if (std::string now = kept.Failure(); now != failure) {
            failure = std::move(now);
            if (!failure.empty()) {
                told(failure);
            }
        }
    }

    Keyboard& inner;
    const JournalWriter& kept;
    std::string failure;
    std::function<void(const std::string&)> told;
};

// One start's flow: what is said before the game, and each game played.
class Flow {
  public:
    Flow(GameScreen& screen, const ObservedProgram& observed, JournalWriter& writer,
         const GameStart& asked)
        : shownOn(screen), real(screen.Bundle()), asking(screen.Asking()), program(observed),
          journal(writer), start(asked), notices(asked.notices) {}

    GamePlayed Run() {
        if (start.resumed != nullptr) {
            return Resumed(*start.resumed);
        }
        SayNotSaved();
        try {
            TellNotices(start.textFirst);
        } catch (const QuitAtQuestion&) {
            return Quit();
        }
        if (start.offer == nullptr) {
            return New();
        }
        return start.offer->fault.empty() ? Offered(*start.offer) : Faulted(*start.offer);
    }

  private:
    // Said on the game's display before its first screen, so that the player knows it from
    // the first key; for a resumed game, once its keys are replayed and it goes on.
    void SayNotSaved() {
        saidAtStart = journal.Failure();
        if (!saidAtStart.empty()) {
            notices.insert(notices.begin(), {"This game is not being saved:", saidAtStart, ""});
            shownOn.NoteInTitle("this game is not being saved: " + saidAtStart);
        }
    }

    void TellNotices(bool inText) {
        if (!notices.empty()) {
            TellBeforeTheGame(asking, inText, notices);
            notices.clear();
        }
    }

    GamePlayed Quit() {
        played.quit = true;
        played.status = 0;
        return played;
    }

    GamePlayed New() {
        played.status = Play(start.computers, nullptr, false, {}, nullptr);
        return played;
    }

    // One that cannot be continued is asked about before anything is replayed.
    GamePlayed Faulted(const Offer& offer) {
        if (AskBeforeTheGame(asking, start.textFirst, offer, "", *start.store) == Answer::Quit) {
            return Quit();
        }
        return New();
    }

    // Its keys are replayed quietly first, and the question is asked when they are used up:
    // the replay tells how far the game got, and a game that ends among them is not offered.
    GamePlayed Offered(const Offer& offer) {
        GameSummary told;
        const auto ask = [&]() {
            const Answer answer = AskBeforeTheGame(asking, start.textFirst, offer,
                                                   DescribeProgress(told), *start.store);
            if (answer == Answer::Quit) {
                throw QuitAtQuestion{};
            }
            if (answer == Answer::StartNew) {
                throw NewGameAtQuestion{};
            }
            journal.GoOn(offer, nullptr);
            if (start.textFirst && real.text.Exists()) {
                // The resumed game's Tabs choose its display, not --text: the platform's one
                // refusal of the window is spent here, where it opens nothing.
                real.graphics.SetGraphicsMode();
            }
        };
        try {
            const int result = Play(offer.computers.value_or(ComputerSeats{}), &offer.journal.keys,
                                    offer.startedInText, ask, &told);
            if (!gameEnd) {
                played.status = result;
                return played;
            }
            // It had ended: nothing is offered, it is kept, and a new game starts.
            const SetAsideOutcome kept =
                start.store->Keep(EndedAs(offer, *gameEnd, DescribeProgress(told)));
            if (!gameEnd->byBreakKey) {
                played.keptEnded = kept.where;
            }
            gameEnd.reset();
        } catch (const QuitAtQuestion&) {
            return Quit();
        } catch (const NewGameAtQuestion&) {
        }
        return New();
    }

    // The resumed game goes on once its keys are replayed: its journal made ready, and
    // something to show it on.
    GamePlayed Resumed(const Offer& resumed) {
        const auto goOn = [&]() {
            journal.GoOn(resumed, start.namedText);
            SayNotSaved();
            if (!shownOn.CanShowAnything()) {
                throw NothingToShowOn{saidAtStart}; // nothing else can say it
            }
            TellNotices(playing != nullptr && playing->graphicsActive == 0);
        };
        try {
            played.status =
                Play(start.computers, &resumed.journal.keys, resumed.startedInText, goOn, nullptr);
            played.resumedEnd = gameEnd;
            return played;
        } catch (const QuitAtQuestion&) {
            return Quit();
        }
    }

    // One game: a new one, or one resumed from `keys`, which are replayed quietly;
    // `atHandover` is done once they are used up and the game goes on. The journal records
    // what the seats hand the console, the computer's keys with the people's; the replayed
    // keys are played as they were written, and the seats answer only the prompts after them.
    int Play(const ComputerSeats& seated, const KeyList* keys, bool inText,
             const std::function<void()>& atHandover, GameSummary* told) {
        // What the computer did in its turn stays said outside the game's screen, in the
        // status rows and the title, with the note of a journal not kept.
        const auto tell = [this](const std::string& line) {
            shownOn.ShowStatus(saidAtStart.empty()
                                   ? line
                                   : line + " - this game is not being saved: " + saidAtStart);
        };
        SeatRouter seats(real.keyboard,
                         start.seating ? start.seating(real.clock, tell)
                                       : ComputerSeatPlan(seated, start.pace, real.clock, tell));
        FailureWatch failures(journal.Record(seats), journal, [this](const std::string& why) {
            if (why != saidAtStart) {
                shownOn.ShowStatus("this game is not being saved: " + why);
            }
        });
        Platform live{real.graphics, real.text, failures, real.clock, real.speaker};
        const auto watch = [&](Console& console, const GameState& game) {
            playing = &console;
            journal.Watch(console);
            seats.Attach(console, game);
            if (start.onConsole) {
                start.onConsole(console, seats);
            }
        };
        int result = 0;
        // A new game, or one stopped before its first Enter was synced.
        if (keys == nullptr || keys->empty()) {
            if (atHandover) {
                atHandover();
            }
            result = program(live, watch);
        } else {
            result = Replayed(live, *keys, inText, atHandover, told, watch);
        }
        played.endedByRules = journal.EndedByRules();
        return result;
    }

    int Replayed(Platform& live, const KeyList& keys, bool inText,
                 const std::function<void()>& atHandover, GameSummary* told,
                 const std::function<void(Console&, const GameState&)>& watch) {
        // Without a terminal the game goes on in the window, whatever display it began on:
        // its Tabs then step through the window's states alone.
        ResumingPlatform resuming(live, keys, inText && real.text.Exists());
        ReplayProgress progress(
            asking, [&] { return playing != nullptr ? playing->graphicsActive == 0 : inText; });
        resuming.OnProgress([&](std::size_t done, std::size_t all) { progress.Show(done, all); });
        resuming.AtHandover(atHandover);
        GameSummary ignored;
        SummaryWatch summary(resuming, keys, told != nullptr ? *told : ignored);
        Platform& replay = resuming.Bundle();
        Platform watched{replay.graphics, replay.text,
                         told != nullptr ? static_cast<Keyboard&>(summary) : replay.keyboard,
                         replay.clock, replay.speaker};
        const int result = program(watched, [&](Console& console, const GameState& game) {
            resuming.Attach(console);
            summary.Watch(console, game);
            watch(console, game);
        });
        if (!resuming.HandedOver()) {
            const Offer& replayed = start.offer != nullptr ? *start.offer : *start.resumed;
            gameEnd = EndAtKey(replayed.journal, resuming.KeysRead());
        }
        return result;
    }

    GameScreen& shownOn;
    Platform& real;
    Platform& asking;
    const ObservedProgram& program;
    JournalWriter& journal;
    const GameStart& start;
    std::vector<std::string> notices;
    std::string saidAtStart;
    const Console* playing = nullptr;  // the game's console, whose display a notice uses
    std::optional<JournalEnd> gameEnd; // of a replayed game that ended among its keys
    GamePlayed played;
};

} // namespace

GamePlayed PlayGame(GameScreen& shownOn, const ObservedProgram& program, JournalWriter& journal,
                    const GameStart& start) {
    return Flow(shownOn, program, journal, start).Run();
}

int ResumeGame(GameStore& store, bool named, bool textFirst, const ResumeWiring& wiring) {
    const UnfinishedRecord stored = store.Unfinished();
    const Resumed resumed = ResumeOf(stored, named, textFirst);
    if (!resumed.offer) {
        return wiring.refuse(resumed.refusal);
    }
    const Offer& offer = *resumed.offer;
    GameStart start;
    start.resumed = &offer;
    start.namedText = named ? &*stored.text : nullptr;
    start.computers = offer.computers.value_or(ComputerSeats{});
    if (const int dropped = offer.journal.droppedLine; dropped > 0) {
        wiring.say(DroppedLineLine(offer.path, dropped));
        start.notices = DroppedLineNotice(offer.path, dropped);
    }
    // The check that the keys lead to a prompt is the replay itself: a game that ends among
    // them is never shown, and the store is left as it is until it is known how it ends.
    const GamePlayed played = wiring.play(start);
    if (!played.resumedEnd) {
        return played.status;
    }
    const JournalEnd& end = *played.resumedEnd;
    if (named || end.byBreakKey) {
        return wiring.refuse(EndedAmongItsKeys(offer.path, end));
    }
    // The game had ended by its rules: it is kept with the others.
    const SetAsideOutcome kept = store.Keep(EndedAs(offer, end, ""));
    if (kept.where.empty()) {
        return wiring.refuse(EndedAmongItsKeys(offer.path, end, kept.failure));
    }
    wiring.say("kelvaranthos: the game in " + offer.path + " had ended: it is kept as " +
               kept.where);
    return 0;
}

} // namespace kel
