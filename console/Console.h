#pragma once

// The console: a virtual 25 x 80 text screen, drawn in 640 x 480 graphics with the
// built-in font or in the colour text mode, with text output, the line editor, pauses
// and the reading of numbers. It is the only part of the program that talks to the
// platform, which is injected so that every test can run on the headless platform.

#include "console/Values.h"
#include "platform/Platform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kel {

constexpr Whole ScreenRows = 25;
constexpr Whole ScreenColumns = 80;
constexpr int TextAreaTop = 40; // pixel row of the top of the text area in graphics mode
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
constexpr int GlyphCount = 96;
constexpr int GlyphWords = 8;

using Glyph = std::array<std::uint16_t, GlyphWords>;
using GlyphTable = std::array<Glyph, GlyphCount>;

struct ScreenCell {
    Whole code = 0;  // character code minus 32; 0 is a blank
    Whole dirty = 0; // 1 = must be drawn at the next refresh
};

// Thrown by `ShutDown` (and so by the break keys): the program is over. `main` catches it,
// so that the end of the program unwinds normally and a test can run it in-process.
struct ProgramEnded {
    int exitStatus = 0;
};

struct Console {
    explicit Console(Platform& machine) : platform(machine) {}

    Platform& platform;

    std::array<std::array<ScreenCell, ScreenColumns>, ScreenRows> ScreenBuffer{};
    std::array<Whole, ScreenRows> RowDirty{};

    Whole cursorRow = 0;
    Whole cursorColumn = 0;
    Whole cursorShown = 0;
    Whole drawnCursorRow = 0;
    Whole drawnCursorColumn = 0;
    Whole drawnCursorShown = 0;

    Whole graphicsWanted = 0;
    Whole graphicsActive = -1; // 1 graphics, 0 text, -1 no mode set yet
    Whole capitalsView = 0;
    Whole capitalsViewDrawn = -1;
    Whole foregroundColour = 2;
    Whole backgroundColour = 0;

    GlyphTable GlyphFont{};

    // While set, a refresh keeps track of the display mode but draws nothing: the quiet
    // replay of a resumed game, whose screen is drawn whole at the handover (`RedrawEverything`).
    bool drawingHeld = false;

    // Called by `ReadLine` after its prompt and "? " are printed, just before it waits
    // for the first key. The transcript tool takes its snapshots here; the game leaves it empty.
    std::function<void(const Console&)> onLineWait;
    // Called by the line editor before each wait for a key, the screen drawn with the cursor
    // in the phase of its blink. Returns true when the platform blinks the cursor itself
    // until the next key, so that the console sleeps until then instead of waking for each
    // change; the page does, to keep its main thread idle. Empty: the console blinks it.
    std::function<bool(const Console&)> blinkCursor;
};

// Screen buffer and rendering.
void PutCell(Console& console, Whole row, Whole column, Whole code);
void RefreshScreen(Console& console);
// The displays were replaced by ones that show nothing yet: the next refresh sets the mode
// again and draws every character and the cursor.
void RedrawEverything(Console& console);
void StartConsole(Console& console);
[[noreturn]] void ShutDown(Console& console);

// Built-in font.
const GlyphTable& BuiltInGlyphTable();
void LoadGlyphFont(Console& console);

// Text output.
void PutChar(Console& console, int code);
void PrintText(Console& console, const std::string& text);
void PrintLine(Console& console, const std::string& text);
void TabTo(Console& console, Whole column);
void NextZone(Console& console);
void ClearScreen(Console& console);
void Beep(Console& console);
std::string NumberText(Single x);

// Line input.
std::string ReadLine(Console& console, const std::string& prompt);
Whole ReadNumber(Console& console, const std::string& prompt);
// What Tab does in the line editor: the next of the four display states (capitals, the other
// mode, ...). The page also steps them on the last screen, after the program has ended.
void StepDisplayState(Console& console);

// Pauses.
void WaitForReturn(Console& console);
void Pause(Console& console, Whole n);

// Number reading.
Extended NumericValue(const std::string& text);

} // namespace kel
