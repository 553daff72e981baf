#pragma once

// The few things the console needs from the machine. Only console/ calls these;
// the game never sees them. Each adapter (SDL window, terminal, headless) implements
// the interfaces it provides, and a `Platform` bundles one of each for the console.

#include <array>
#include <cstdint>
#include <string>

namespace kel {

// 640 x 480 pixels, 16 colours of the standard PC palette (0 black ... 15 white).
class GraphicsDisplay {
  public:
    virtual ~GraphicsDisplay() = default;
    // Sets the 640 x 480 16-colour mode; false when it cannot be set (no display, no window).
    virtual bool SetGraphicsMode() = 0;
    virtual void Clear(int colour) = 0;
    // Both corners included.
    virtual void FillRect(int x0, int y0, int x1, int y1, int colour) = 0;
    virtual void SetPixel(int x, int y, int colour) = 0;
    // Sets, in the row of 8 pixels from (x, y), those whose bit is 1; bit 7 is pixel x.
    // One call per glyph row instead of one per pixel; a display may draw it faster.
    virtual void SetPixelRow(int x, int y, unsigned bits, int colour) {
        for (int pixel = 0; pixel < 8; ++pixel) {
            if ((bits & (0x80u >> pixel)) != 0) {
                SetPixel(x + pixel, y, colour);
            }
        }
    }
    // One 8 x 16 character cell from (x, y): paper everywhere, then ink in each pixel row
    // where its bits are 1. The same as a FillRect and a SetPixelRow for each row that has
    // bits, which is what it does unless a display can draw a whole cell faster.
    virtual void DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                          int paper) {
        FillRect(x, y, x + 7, y + 15, paper);
        for (int row = 0; row < 16; ++row) {
            if (rows[static_cast<std::size_t>(row)] != 0) {
                SetPixelRow(x, y + row, rows[static_cast<std::size_t>(row)], ink);
            }
        }
    }
    // End of a refresh that drew something: make the frame visible.
    virtual void Present() = 0;
};

// 80 x 25 colour text cells.
class TextDisplay {
  public:
    virtual ~TextDisplay() = default;
    // False when there is no terminal at all; the console then never switches to text.
    virtual bool Exists() const = 0;
    virtual void SetTextMode() = 0;
    // Clears to the current background colour.
    virtual void Clear() = 0;
    virtual void SetColours(int foreground, int background) = 0;
    // Writes one character (32-126) into a cell; never scrolls, never moves other text.
    virtual void PutCharAt(int row, int column, char character) = 0;
    // The system's own text cursor, used when the program ends.
    virtual void PlaceCursor(int row, int column) = 0;
    // End of a refresh: flush what was written. `cursorRow` is the console cursor's row,
    // so that a display with fewer rows can choose which rows to show.
    virtual void Present(int cursorRow) = 0;
};

// A key is a text of one byte (an ordinary key, 1-255) or of two bytes, 0 then the
// scan code (an extended key); the empty text means no key.
class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Returns at once: the next key, or the empty text.
    virtual std::string PollKey() = 0;
    // Returns when a key is waiting (without taking it) or after `maxSeconds`,
    // whichever comes first, so that waiting loops sleep instead of spinning.
    virtual void WaitForKey(double maxSeconds) = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Time of day in seconds since midnight, with a fraction.
    virtual double SecondsOfDay() = 0;
    // Time of day in whole seconds since midnight (the hours:minutes:seconds of the clock).
    virtual std::int32_t WholeSecondsOfDay() = 0;
    virtual void Sleep(double seconds) = 0;
};

// Ticks are those of the PC timer, 18.2 a second.
class Speaker {
  public:
    virtual ~Speaker() = default;
    // Starts the tone and returns at once; a tone asked for while another sounds follows it.
    virtual void Tone(int frequency, int ticks) = 0;
};

struct Platform {
    GraphicsDisplay& graphics;
    TextDisplay& text;
    Keyboard& keyboard;
    Clock& clock;
    Speaker& speaker;
};

} // namespace kel
