// The game in a web page: one game after another on the page's platform. When a game ends
// its last screen stays, in the view that showed it and with Tab still stepping its views,
// until the player asks for a new game with the Play again button or its key. The bar under
// the screen chooses the computer's seats, which are taken as the game asks for the first name;
// an address with a room (?room=CODE, or ?make) plays that online room first.

#include "app/Program.h"
#include "platform/PlacedCursorWatch.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPlatform.h"
#include "platform/web/WebRoom.h"
#include "seats/ComputerSeat.h"

namespace kel {

namespace {

// Runs on the last screen, with the console still there to draw it (or none, for a room
// left before its game ended). Only the button or P starts a new game: a Return pressed twice
// at the final standings must not take the last screen away.
void WaitForPlayAgain(WebPlatform& web, Console* console) {
    Platform& page = web.Bundle();
    if (console != nullptr) {
        page.text.Present(console->cursorRow);
    }
    ShowPlayAgain(true);
    while (!PlayAgainChosen()) {
        const std::string key = page.keyboard.PollKey();
        if (key == "\t" && console != nullptr) {
            StepDisplayState(*console);
            RefreshScreen(*console);
            page.text.Present(console->cursorRow);
        } else if (key == "p" || key == "P") {
            ChoosePlayAgain();
        } else if (key.empty()) {
            page.keyboard.WaitForKey(60); // a key or the button's click ends it early
        }
    }
    ShowPlayAgain(false);
}

SeatPlan PageSeatPlan(Clock& clock) {
    return [&clock](Whole players) {
        FixSeats(true);
        const PageSeats chosen = ChosenSeats();
        constexpr Pace Paces[] = {Pace::Slow, Pace::Normal, Pace::Fast, Pace::Instant};
        const ComputerSeats computers{static_cast<Whole>(chosen.computers),
                                      chosen.easy ? ComputerLevel::Easy : ComputerLevel::Strong};
        const Pace pace = Paces[chosen.pace >= 0 && chosen.pace < 4 ? chosen.pace : 1];
        return ComputerSeatPlan(computers, pace, clock)(players);
    };
}

} // namespace

} // namespace kel

int main() {
    kel::WebPlatform web;
    kel::Console* console = nullptr;
    bool lastScreenShown = false;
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
        kel::WaitForPlayAgain(web, console);
        lastScreenShown = true;
    });
    kel::Platform& page = web.Bundle();
    web.AskCapitalsShown([&] { return console != nullptr && console->capitalsView == 1; });
    const bool testMode = kel::PageTestMode();
    // The page blinks the cursor, on the canvas and in the text view alike.
    const auto blink = [&](const kel::Console& shown) {
        if (shown.graphicsActive == 1) {
            return web.BlinkCursor(kel::CellWidth * shown.cursorColumn,
                                   kel::TextAreaTop + kel::CellHeight * shown.cursorRow,
                                   shown.foregroundColour, shown.backgroundColour,
                                   shown.cursorShown == 1);
        }
        return web.BlinkTextCursor(shown.cursorRow, shown.cursorColumn, shown.foregroundColour,
                                   shown.backgroundColour);
    };
    // The test compares the canvas at each prompt with the native frame of the same moment:
    // the prompt drawn, the cursor hidden.
    const auto showTest = [&] {
        console->cursorShown = 0;
        kel::RefreshScreen(*console);
        kel::ScreenReached();
    };
    if (const kel::PageRoomRequest room = kel::RoomRequestOfPage();
        room.wanted != kel::RoomWanted::None) {
        // A room's game is shown from the prompt where the page comes in, after a quiet
        // catch-up; Play again leaves the room for a game at this keyboard.
        kel::Platform played{page.graphics, text, page.keyboard, page.clock, page.speaker};
        kel::PlayInRoom(
            room, KEL_VERSION, played, kel::RunObservedProgram,
            [&](kel::Console& running) {
                console = &running;
                running.blinkCursor = blink;
            },
            [&] {
                if (testMode) {
                    showTest();
                }
            });
        console = nullptr;
        if (!lastScreenShown) { // the room was left before its game ended
            kel::WaitForPlayAgain(web, nullptr);
        }
        kel::LeaveRoom();
    }
    for (;;) {
        web.ForgetKeys();
        kel::SeatRouter seats(page.keyboard, kel::PageSeatPlan(page.clock));
        kel::Platform platform{page.graphics, text, seats, page.clock, page.speaker};
        kel::RunObservedProgram(platform, [&](kel::Console& running, const kel::GameState& game) {
            console = &running;
            seats.Attach(running, game);
            running.blinkCursor = blink;
            if (testMode) {
                // The test compares the canvas at each prompt with the native frame of the
                // same moment: the prompt drawn, the cursor hidden. It types only at the
                // people's prompts.
                auto routing = std::move(running.onLineWait);
                running.onLineWait = [&, routing](const kel::Console& waiting) {
                    routing(waiting);
                    console->cursorShown = 0;
                    kel::RefreshScreen(*console);
                    kel::ScreenReached(seats.CurrentKind() == kel::SeatKind::Person);
                };
            }
        });
        console = nullptr;
    }
}
