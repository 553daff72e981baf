#pragma once

// The page's side of the web platform: the calls from C++ into the JavaScript of
// WebPage.js, which draws the canvas and the text view, plays the tones and waits.

#include <cstdint>
#include <string>

namespace kel {

enum class PageView { Canvas, Text };

void ShowView(PageView view);
// Sends the part of the 640 x 480 frame (RGBA bytes) from (x, y), `width` by `height`.
void PutFrame(const std::uint32_t* frame, int x, int y, int width, int height);
// One of the 25 rows of the text view: 80 characters and 80 colour bytes (ink + 16 x paper).
void PutTextRow(int row, const char* characters, const std::uint8_t* colours);
// The rows sent since the last call are on the text view, the cursor on `cursorRow`: the page
// says the new lines aloud to a screen reader.
void TextPresented(int cursorRow);
// The page blinks the cursor over the canvas, from the 8 x 16 cell at (x, y) of the frame in
// its two states (RGBA bytes), in the phase of the console's blink, until it is stopped.
void StartCursorBlink(int x, int y, const std::uint32_t* shown, const std::uint32_t* hidden);
// The same over the text view's cell at `row` and `column`: `character` in `ink` on `paper`,
// and the other way round while the cursor shows.
void StartTextCursorBlink(int row, int column, int character, int ink, int paper);
void StopCursorBlink();
void PlayTone(int frequency, int ticks);
void StartAudio();
double PageSecondsOfDay();
// Returns after `seconds`, or sooner once `WakeWaiter` is called; the page runs meanwhile.
void WaitOnPage(double seconds);
void WakeWaiter();
// What the page's Capitals button types: not a key but a request for the capitals view to
// be turned on or off.
inline constexpr int CapitalsButton = 256;
// The next key typed on the soft keyboard of a touch screen or by the page's buttons (a
// character code, or CapitalsButton), or -1.
int TakeTypedKey();
bool TextIsSelected();
void ToggleFullscreen();
// The page was opened by a test, which looks at the canvas at every prompt.
bool PageTestMode();
// Shows the test what the canvas shows now, and whether the people answer this prompt.
void ScreenReached(bool people = true);

// The computer's seats chosen in the bar under the screen; they can be changed until fixed.
struct PageSeats {
    int computers = 0;
    bool easy = false;
    int pace = 1; // 0 slow, 1 normal, 2 fast, 3 instant
};
PageSeats ChosenSeats();
void FixSeats(bool fixed);
// Says in the bar what the computer did in its turn.
void SayTurn(const std::string& line);
void ShowPlayAgain(bool shown, bool brokenOff = false);
bool PlayAgainChosen();
void ChoosePlayAgain();

} // namespace kel
