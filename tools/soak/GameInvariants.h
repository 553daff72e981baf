#pragma once

// The promises of the rules that hold whenever the program waits for a line, checked on the
// game record and the console while a game runs (by the whole-game fuzz target and the soak).
// Each is a promise of the rules as written; amounts the rules leave open (holdings and cash
// after sales and D exponents, the players removed for fraud) are only required to be finite.

#include "console/Console.h"
#include "game/GameState.h"
#include "platform/headless/HeadlessPlatform.h"

#include <string>

namespace kel {

// The first broken promise, described, or the empty text when every one holds.
// `typedNumberWords` tells that typed keys may have put "Overflow" or "Undefined" on the
// screen (see `TypedText`), so that the words there need not be a number.
std::string BrokenInvariant(const GameState& game, const Console& console,
                            bool typedNumberWords = false);

// The first broken promise about the change from one wait for a line to the next, both after
// set-up: stars stay, an occupied space never empties, an outpost becomes at most a lane
// cell, a lane cell stays one; the moves count on by at most one and the players only
// leave, one at a time.
std::string BrokenChange(const GameState& before, const GameState& after);

// Whether the display, just brought up to date for a wait for a key, shows the screen buffer:
// each cell's character (in capitals in the capitals view) in its colours, swapped at the
// cursor while it is shown, in the graphics frame or in the text display, whichever is active.
std::string BrokenDisplay(const Console& console, const HeadlessText& text,
                          const HeadlessGraphics& graphics);

// The record and the screen as text, for the report of a broken invariant.
std::string StateText(const GameState& game, const Console& console);

// Follows typed keys (in the form of `LinePlayer` lines) to tell whether they may put one of
// the words that the number display uses for values that are not finite on the screen: in the
// echo of a line, or where the line is printed later (a name). Keys the echo does not show and
// Backspace make the two differ, so both are followed.
struct TypedText {
    std::string echo; // what the line editor shows of the line being typed
    std::string line; // what it will return, printed later without the codes it does not show
    bool mayShowNumberWord = false;
};

void FollowTypedKeys(TypedText& typed, const std::string& keys);

} // namespace kel
