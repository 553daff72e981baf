/*
 * Gives the web platform plain C++ functions over the page's JavaScript, turning enums and bools
 * into the integers that cross the boundary and back. It keeps no state of its own. Drawing, sound
 * and bar calls pass straight through, while WaitOnPage suspends the caller until the time is up
 * or WakeWaiter is called from an event handler.
 */
#include "platform/web/WebPage.h"

#include <emscripten.h>

// Each of these hands over to WebPage.js, which keeps the page's state in `Module.kel`.
// (clang-format is kept off them: their bodies are JavaScript.)
// clang-format off

EM_JS(void, kel_show_view, (int text), { Module.kel.showView(text ? true : false); });
EM_JS(void, kel_put_frame, (const void* frame, int x, int y, int w, int h),
      { Module.kel.putFrame(frame, x, y, w, h); });
EM_JS(void, kel_put_text_row, (int row, const void* characters, const void* colours),
      { Module.kel.putTextRow(row, characters, colours); });
EM_JS(void, kel_text_presented, (int cursorRow), { Module.kel.textPresented(cursorRow); });
EM_JS(void, kel_start_cursor_blink, (int x, int y, const void* shown, const void* hidden),
      { Module.kel.startCursorBlink(x, y, shown, hidden); });
EM_JS(void, kel_start_text_cursor_blink, (int row, int column, int character, int ink, int paper),
      { Module.kel.startTextCursorBlink(row, column, character, ink, paper); });
EM_JS(void, kel_stop_cursor_blink, (), { Module.kel.stopCursorBlink(); });
EM_JS(void, kel_play_tone, (int frequency, int ticks), { Module.kel.tone(frequency, ticks); });
EM_JS(void, kel_start_audio, (), { Module.kel.startAudio(); });
EM_JS(double, kel_seconds_of_day, (), { return Module.kel.secondsOfDay(); });
// Awaiting suspends the whole C++ call stack, yet the browser can still call in, for example with
// a key press. State shared with such callbacks may have changed when this returns.
EM_ASYNC_JS(void, kel_wait, (double seconds), { await Module.kel.wait(seconds); });
EM_JS(void, kel_wake, (), { Module.kel.wake(); });
EM_JS(int, kel_take_typed_key, (), { return Module.kel.takeTypedKey(); });
EM_JS(int, kel_text_is_selected, (), { return Module.kel.textIsSelected() ? 1 : 0; });
EM_JS(void, kel_toggle_fullscreen, (), { Module.kel.toggleFullscreen(); });
// Read from the global object and not from `Module.kel`; a page that never set the flag gives
// undefined, and so 0.
EM_JS(int, kel_test_mode, (), { return globalThis.kelvaranthosTest ? 1 : 0; });
EM_JS(void, kel_screen_reached, (int people), { Module.kel.screenReached(people ? true : false); });
EM_JS(int, kel_computer_seats, (), { return Module.kel.computerSeats(); });
EM_JS(int, kel_computer_level, (), { return Module.kel.computerLevel(); });
EM_JS(int, kel_computer_pace, (), { return Module.kel.computerPace(); });
EM_JS(void, kel_fix_seats, (int fixed), { Module.kel.fixSeats(fixed ? true : false); });
// The bytes are decoded as UTF-8 here, and decoding stops at a zero byte even before `length` is
// reached.
EM_JS(void, kel_say_turn, (const char* line, int length),
      { Module.kel.sayTurn(UTF8ToString(line, length)); });
EM_JS(void, kel_show_play_again, (int shown, int brokenOff),
      { Module.kel.showPlayAgain(shown ? true : false, brokenOff ? true : false); });
EM_JS(int, kel_play_again_chosen, (), { return Module.kel.playAgainChosen() ? 1 : 0; });
EM_JS(void, kel_choose_play_again, (), { Module.kel.choosePlayAgain(); });
// clang-format on

namespace kel {

void ShowView(PageView view) {
    kel_show_view(view == PageView::Text ? 1 : 0);
}

// `frame` points at the start of the whole frame, not at the changed part; x and y select the
// part. The sizes are counts, so a caller with inclusive edges adds one: columns 8 to 15 are a
// width of 8.
void PutFrame(const std::uint32_t* frame, int x, int y, int width, int height) {
    kel_put_frame(frame, x, y, width, height);
}

void PutTextRow(int row, const char* characters, const std::uint8_t* colours) {
    kel_put_text_row(row, characters, colours);
}

void TextPresented(int cursorRow) {
    kel_text_presented(cursorRow);
}

// Both pointers are to 128 pixels, 16 rows of 8, one row after the other.
void StartCursorBlink(int x, int y, const std::uint32_t* shown, const std::uint32_t* hidden) {
    kel_start_cursor_blink(x, y, shown, hidden);
}

// `character` must come from an unsigned char, as the caller does it, or codes above 127 would
// arrive negative.
void StartTextCursorBlink(int row, int column, int character, int ink, int paper) {
    kel_start_text_cursor_blink(row, column, character, ink, paper);
}

void StopCursorBlink() {
    kel_stop_cursor_blink();
}

void PlayTone(int frequency, int ticks) {
    kel_play_tone(frequency, ticks);
}

// The key handler calls this at every key press and not just the first, so it has to bear being
// repeated.
void StartAudio() {
    kel_start_audio();
}

double PageSecondsOfDay() {
    return kel_seconds_of_day();
}

void WaitOnPage(double seconds) {
    kel_wait(seconds);
}

// The key handler queues its key before calling this, so the woken waiter finds it there.
void WakeWaiter() {
    kel_wake();
}

// Each call takes one code, so callers loop until the result is no longer positive. CapitalsButton
// is 256, beyond any one-byte character, and must be tested before the code is narrowed to a char.
int TakeTypedKey() {
    return kel_take_typed_key();
}

bool TextIsSelected() {
    return kel_text_is_selected() != 0;
}

void ToggleFullscreen() {
    kel_toggle_fullscreen();
}

bool PageTestMode() {
    return kel_test_mode() != 0;
}

void ScreenReached(bool people) {
    kel_screen_reached(people ? 1 : 0);
}

// The values fill PageSeats in the order of its fields: computers, easy, pace. Only level 1 counts
// as easy; any other level leaves it false.
PageSeats ChosenSeats() {
    return {kel_computer_seats(), kel_computer_level() == 1, kel_computer_pace()};
}

void FixSeats(bool fixed) {
    kel_fix_seats(fixed ? 1 : 0);
}

void SayTurn(const std::string& line) {
    kel_say_turn(line.data(), static_cast<int>(line.size()));
}

void ShowPlayAgain(bool shown, bool brokenOff) {
    kel_show_play_again(shown ? 1 : 0, brokenOff ? 1 : 0);
}

bool PlayAgainChosen() {
    return kel_play_again_chosen() != 0;
}

void ChoosePlayAgain() {
    kel_choose_play_again();
}

} // namespace kel
