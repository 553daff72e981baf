// The game in a web page: one game after another on the page's platform. When a game ends
// its last screen stays, in the view that showed it and with Tab still stepping its views,
// until the player asks for a new game with the Play again button or its key (or, after a
// Break, continues the game). The bar under the screen chooses the computer's seats, which
// are taken as the game asks for the first name; an address with a room (?room=CODE, or
// ?make) plays that online room first, in the build of the page that has rooms.
//
// Every key the game reads is kept in the browser's storage as it is read (WebJournal.h): a
// page opened on an unfinished game offers to continue it, and continuing replays its keys
// with nothing drawn, as the native --resume does, up to the prompt where it stopped.

#include "app/Program.h"
#include "journal/GameSummary.h"
#include "journal/KeyFile.h"
#include "journal/OwnConsole.h"
#include "journal/Question.h"
#include "journal/Resume.h"
#include "journal/Watch.h"
#include "platform/PlacedCursorWatch.h"
#include "platform/web/WebJournal.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPlatform.h"
#include "platform/web/WebRoom.h"
#include "seats/ComputerSeat.h"

#include <limits>
#include <memory>

namespace kel {

namespace {

constexpr Pace Paces[] = {Pace::Slow, Pace::Normal, Pace::Fast, Pace::Instant};

// The page blinks the cursor itself, on the canvas and in the text view alike.
bool Blink(WebPlatform& web, const Console& at) {
    if (at.graphicsActive == 1) {
        return web.BlinkCursor(CellWidth * at.cursorColumn, TextAreaTop + CellHeight * at.cursorRow,
                               at.foregroundColour, at.backgroundColour, at.cursorShown == 1);
    }
    return web.BlinkTextCursor(at.cursorRow, at.cursorColumn, at.foregroundColour,
                               at.backgroundColour);
}

// What follows a game, or the page's opening.
enum class Next { Offer, Continue, NewGame };

// Runs on the last screen, with the console still there to draw it (or none, for a room
// left before its game ended). Only the button or P starts a new game (C continues a game
// broken off, or comes back to a room left): a Return pressed twice at the final standings
// must not take the last screen away.
Next WaitForPlayAgain(WebPlatform& web, Console* console, bool continuable) {
    Platform& page = web.Bundle();
    if (console != nullptr) {
        page.text.Present(console->cursorRow);
    }
    ShowPlayAgain(true, web.LastKeyBroke());
    ShowContinue(continuable);
    while (!PlayAgainChosen() && !ContinueChosen()) {
        const std::string key = page.keyboard.PollKey();
        if (key == "\t" && console != nullptr) {
            StepDisplayState(*console);
            RefreshScreen(*console);
            page.text.Present(console->cursorRow);
        } else if (key == "p" || key == "P") {
            ChoosePlayAgain();
        } else if (continuable && (key == "c" || key == "C")) {
            ChooseContinue();
        } else if (key.empty()) {
            page.keyboard.WaitForKey(60); // a key or the button's click ends it early
        }
    }
    const Next next = ContinueChosen() ? Next::Continue : Next::NewGame;
    ShowContinue(false);
    ShowPlayAgain(false);
    return next;
}

SeatPlan PageSeatPlan(Clock& clock) {
    return [&clock](Whole players) {
        FixSeats(true);
        const PageSeats chosen = ChosenSeats();
        const ComputerSeats computers{static_cast<Whole>(chosen.computers),
                                      chosen.easy ? ComputerLevel::Easy : ComputerLevel::Strong};
        // Kept beside the journal, so that a continued game goes on with the same seats; none
        // too, so that a game continued before the names keeps the bar's choice.
        StoreSeats(SeatsMark(computers, false));
        const Pace pace = Paces[chosen.pace >= 0 && chosen.pace < 4 ? chosen.pace : 1];
        return ComputerSeatPlan(computers, pace, clock, SayTurn)(players);
    };
}

GameProgram QuietProgram() {
    return Unobserved(RunObservedProgram);
}

// The stored unfinished game, when its keys lead to a prompt of a running game.
struct Resumable {
    Offer offer;
    std::string details; // "Ann, Bob; move 23 of 48"
};

// Who played and how far the game got or who won, as the stored keys tell it.
std::string AboutStoredGame() {
    const std::optional<StoredGame> stored = StoredUnfinished();
    try {
        return stored ? DescribeProgress(
                            DescribeGame(RunObservedProgram, ParseJournal(stored->text).keys))
                      : "";
    } catch (const KeyFileError&) {
        return "";
    }
}

// A game whose keys end it is not left where the page offers to continue: one that ended by
// its rules is kept with the finished games, any other with the games set aside. One that
// cannot be read is offered, as the native start offers it, only to be set aside.
std::optional<Resumable> StoredResumable() {
    PageStore store;
    std::optional<Offer> offer = OfferOf(store.Unfinished());
    if (!offer || !offer->fault.empty()) {
        return offer ? std::optional<Resumable>(Resumable{std::move(*offer), ""}) : std::nullopt;
    }
    const std::string about =
        DescribeProgress(DescribeGame(RunObservedProgram, offer->journal.keys));
    if (const std::optional<JournalEnd> end = WhereGameEnds(QuietProgram(), offer->journal)) {
        KeepStoredGame(offer->stamp, ToldEntry(offer->stamp, about, !end->byBreakKey));
        return std::nullopt;
    }
    return Resumable{std::move(*offer), about};
}

// Asked on the canvas before the game, with a console of its own: the answer is no key of
// the game, whose screens stay as they are. Enter continues, as the native question does (or,
// for a game that cannot be continued, sets it aside); one left as it is stays on the screen.
Answer AskToContinue(Platform& page, const Resumable& game, GameStore& store) {
    std::unique_ptr<OwnConsole> own;
    ShowOffer(true, OfferSummary(game.offer, game.details), !game.offer.fault.empty());
    Answer answer = Answer::Quit;
    for (bool asked = false; !asked;) {
        // A break key asks again, on a console of its own that starts on the canvas.
        own.reset();
        try {
            own = std::make_unique<OwnConsole>(page, false);
            answer = AnswerOffer(own->Shown(), game.offer, game.details, store);
            asked = true;
        } catch (const ProgramEnded&) {
        }
    }
    if (answer != Answer::Quit) {
        ClearScreen(own->Shown());
    }
    RefreshScreen(own->Shown());
    ShowOffer(false);
    return answer;
}

// In the test's mode a continued game shows the test the screen the handover drew, at the
// first key asked of the page.
class HandoverSeen final : public Keyboard {
  public:
    HandoverSeen(Keyboard& keys, std::function<void()> seen) : inner(keys), show(std::move(seen)) {}
    std::string PollKey() override {
        if (pending) {
            pending = false;
            show();
        }
        return inner.PollKey();
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    bool pending = false;

  private:
    Keyboard& inner;
    std::function<void()> show;
};

// A kept game, or a key file given to the page, typed at the pace chosen in the bar.
void Watch(Platform& shown, Console*& console, const WatchRequest& request, bool testMode) {
    const KeysToWatch watched = WatchedKeys(request.name, request.text, false);
    if (!watched.error.empty()) {
        SayCannotWatch(watched.error);
        return;
    }
    constexpr double PerSecond[] = {ReplayKeysPerSecond / 2, ReplayKeysPerSecond,
                                    ReplayKeysPerSecond * 4,
                                    std::numeric_limits<double>::infinity()};
    const int pace = ChosenSeats().pace;
    WatchGame(shown, watched.keys, PerSecond[pace >= 0 && pace < 4 ? pace : 1], false,
              QuietProgram(), [&](Console& running) {
                  console = &running;
                  if (testMode) {
                      running.onLineWait = [&](const Console&) {
                          console->cursorShown = 0;
                          RefreshScreen(*console);
                          ScreenReached(false);
                      };
                  }
              });
}

} // namespace

} // namespace kel

int main() {
    kel::WebPlatform web;
    kel::Console* console = nullptr;
    kel::Next next = kel::Next::Offer;
    bool watching = false;
    bool inRoom = false;
    // The console leaves for text at its end, as a terminal shows a program's last words.
    // The page keeps the canvas instead when the canvas showed the game: at the end the text
    // display places its cursor (and only then), with the console still there to draw again.
    kel::PlacedCursorWatch text(web.Bundle().text, [&] {
        if (console == nullptr) {
            return;
        }
        if (web.LastKeyOnCanvas()) {
            console->graphicsWanted = 1;
            kel::RefreshScreen(*console);
        }
        if (kel::PageTestMode()) {
            kel::ScreenReached();
        }
        kel::FixSeats(false); // chosen for the next game
        if (inRoom && web.LastKeyBroke()) {
            return; // the room goes on: its bar offers to come back
        }
        // A game broken off can be continued; the keys stored so far are its journal.
        // A room's game is the room's, not the page's journal.
        bool continuable = !watching && !inRoom && kel::StorageSaving();
        if (continuable) {
            const std::optional<kel::Resumable> stored = kel::StoredResumable();
            continuable = stored && stored->offer.fault.empty();
        }
        next = kel::WaitForPlayAgain(web, console, continuable);
    });
    kel::Platform& page = web.Bundle();
    web.AskCapitalsShown([&] { return console != nullptr && console->capitalsView == 1; });
    const bool testMode = kel::PageTestMode();
#if KEL_WEB_ROOMS // the page's light module, loaded where no room is asked for, has none
    if (const kel::PageRoomRequest room = kel::RoomRequestOfPage();
        room.wanted != kel::RoomWanted::None) {
        // A room's game is shown from the prompt where the page comes in, after a quiet
        // catch-up; Play again leaves the room for a game at this keyboard.
        inRoom = true;
        kel::Platform played{page.graphics, text, page.keyboard, page.clock, page.speaker};
        const kel::RoomEnd end = kel::PlayInRoom(
            room, KEL_VERSION, played, kel::RunObservedProgram,
            [&](kel::Console& running) {
                console = &running;
                running.blinkCursor = [&](const kel::Console& at) { return kel::Blink(web, at); };
            },
            [&] {
                if (testMode) {
                    // The canvas at each prompt, as the native frame of the same moment.
                    console->cursorShown = 0;
                    kel::RefreshScreen(*console);
                    kel::ScreenReached();
                }
            });
        console = nullptr;
        if (end != kel::RoomEnd::Over) {
            // Left with a break key, or not entered: Continue comes back to the room, to the
            // same seat (or tries again), and Play again plays here.
            kel::ShowRoomEnd(end);
            const bool back = end == kel::RoomEnd::Left || end == kel::RoomEnd::Unreachable;
            if (kel::WaitForPlayAgain(web, nullptr, back) == kel::Next::Continue) {
                kel::ComeBackToRoom();
                for (;;) {
                    kel::WaitOnPage(60); // until the page goes
                }
            }
        }
        kel::LeaveRoom();
        inRoom = false;
        next = kel::Next::Offer; // a game of this page stopped before is offered again
    }
#endif
    kel::HoldJournal();
    for (;;) {
        web.ForgetKeys();
        kel::Platform shown{page.graphics, text, page.keyboard, page.clock, page.speaker};
        if (const std::optional<kel::WatchRequest> request = kel::TakeWatchRequest()) {
            watching = true;
            kel::Watch(shown, console, *request, testMode);
            console = nullptr;
            watching = false;
            next = kel::Next::Offer;
            continue;
        }
        std::optional<kel::Resumable> resumed = kel::StoredResumable();
        kel::PageStore store;
        if (resumed && next == kel::Next::NewGame) {
            store.SetAside(kel::AboutSetAside(resumed->offer, resumed->details));
            resumed.reset();
        } else if (resumed && next == kel::Next::Offer) {
            const kel::Answer answer = kel::AskToContinue(page, *resumed, store);
            if (answer == kel::Answer::Quit) {
                // Left as it is, as the native start leaves it; Play again sets it aside.
                next = kel::WaitForPlayAgain(web, nullptr, false);
                continue;
            }
            if (answer == kel::Answer::StartNew) {
                resumed.reset();
            }
        }
        if (resumed) {
            kel::CutStoredGame(resumed->offer.journal.kept);
            if (const std::optional<kel::ComputerSeats>& computers = resumed->offer.computers) {
                kel::SetChosenSeats(computers->count, computers->level == kel::ComputerLevel::Easy);
            }
        } else {
            kel::StartStoredGame();
        }
        next = kel::Next::Offer;
        kel::SeatRouter seats(page.keyboard, kel::PageSeatPlan(page.clock));
        kel::StoringKeyboard storing(seats, [&] {
            // The game is kept with its players and winner as its keys tell them.
            const std::string stamp = kel::LocalStamp();
            kel::KeepStoredGame(stamp, kel::ToldEntry(stamp, kel::AboutStoredGame(), true));
        });
        kel::HandoverSeen handover(storing, [&] {
            console->cursorShown = 0;
            kel::RefreshScreen(*console);
            kel::ScreenReached(seats.CurrentKind() == kel::SeatKind::Person);
        });
        kel::Platform platform{page.graphics, text, handover, page.clock, page.speaker};
        std::unique_ptr<kel::ResumingPlatform> resuming;
        if (resumed) {
            resuming =
                std::make_unique<kel::ResumingPlatform>(platform, resumed->offer.journal.keys);
            storing.Resumed();
            handover.pending = testMode;
        }
        const auto replaying = [&] { return resuming != nullptr && !resuming->HandedOver(); };
        kel::RunObservedProgram(
            resuming ? resuming->Bundle() : platform,
            [&](kel::Console& running, const kel::GameState& game) {
                console = &running;
                if (resuming) {
                    resuming->Attach(running);
                }
                storing.Watch(running);
                seats.Attach(running, game);
                // The page blinks the cursor, on the canvas and in the text view alike; the
                // quiet replay shows nothing to blink.
                running.blinkCursor = [&](const kel::Console& at) {
                    return !replaying() && kel::Blink(web, at);
                };
                if (testMode) {
                    // The test compares the canvas at each prompt with the native frame of the
                    // same moment: the prompt drawn, the cursor hidden. It types only at the
                    // people's prompts.
                    auto routing = std::move(running.onLineWait);
                    running.onLineWait = [&, routing](const kel::Console& waiting) {
                        routing(waiting);
                        if (replaying()) {
                            return;
                        }
                        console->cursorShown = 0;
                        kel::RefreshScreen(*console);
                        kel::ScreenReached(seats.CurrentKind() == kel::SeatKind::Person);
                    };
                }
            });
        console = nullptr;
    }
}
