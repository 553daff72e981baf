#pragma once

// A platform in memory, for tests and the transcript tool: a 640 x 480 frame of colour
// numbers, an 80 x 25 text screen, a scripted key queue, a virtual clock and a record of
// tones, with counters of the drawing calls so that tests can tell what was redrawn.

#include "platform/Platform.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kel {

// Thrown when the program waits for a key and the script has none left.
struct KeysExhausted {};

struct DrawCounters {
    int clears = 0;
    int fillRects = 0;
    int setPixels = 0; // calls that set pixels, one or a row at a time
    int presents = 0;
    int textWrites = 0;
    int textClears = 0;
    int textPresents = 0;
};

class HeadlessGraphics final : public GraphicsDisplay {
  public:
    static constexpr int Width = 640;
    static constexpr int Height = 480;

    bool SetGraphicsMode() override;
    void Clear(int colour) override;
    void FillRect(int x0, int y0, int x1, int y1, int colour) override;
    void SetPixel(int x, int y, int colour) override;
    void SetPixelRow(int x, int y, unsigned bits, int colour) override;
    void DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                  int paper) override;
    void Present() override;

    int PixelAt(int x, int y) const { return frame[static_cast<std::size_t>(y * Width + x)]; }

    bool failMode = false; // makes `SetGraphicsMode` fail
    bool active = false;   // the graphics mode is set (and not left for text)
    int modeSets = 0;
    DrawCounters counters;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(Width * Height, 0);
};

class HeadlessText final : public TextDisplay {
  public:
    struct Cell {
        char character = ' ';
        int foreground = 7;
        int background = 0;
    };

    bool Exists() const override { return exists; }
    void SetTextMode() override;
    void Clear() override;
    void SetColours(int foreground, int background) override;
    void PutCharAt(int row, int column, char character) override;
    void PlaceCursor(int row, int column) override;
    void Present(int cursorRow) override;

    // The 25 rows as text, trailing blanks removed.
    std::vector<std::string> Lines() const;

    bool exists = true;
    bool active = false;
    int modeSets = 0;
    int foreground = 7;
    int background = 0;
    int cursorRow = 0;
    int cursorColumn = 0;
    DrawCounters counters;
    std::array<std::array<Cell, 80>, 25> cells{};
};

class HeadlessKeyboard final : public Keyboard {
  public:
    std::string PollKey() override;
    // With a key waiting it returns at once; with none, the script is over.
    void WaitForKey(double maxSeconds) override;

    void Type(const std::string& text); // each byte one ordinary key
    void Press(int code);               // one ordinary key
    void PressExtended(int scanCode);   // 0 then the scan code

    std::deque<std::string> keys;
    int polls = 0;
    std::vector<double> waits; // the longest wait asked for, at each wait
};

class HeadlessClock final : public Clock {
  public:
    double SecondsOfDay() override; // wraps at midnight, like the whole seconds
    std::int32_t WholeSecondsOfDay() override;
    void Sleep(double seconds) override;

    double now = 12 * 3600.0; // noon, on a whole second
    double slept = 0;         // total virtual time spent sleeping
};

class HeadlessSpeaker final : public Speaker {
  public:
    void Tone(int frequency, int ticks) override { tones.emplace_back(frequency, ticks); }
    std::vector<std::pair<int, int>> tones;
};

// Everything above, bundled.
struct HeadlessPlatform {
    HeadlessGraphics graphics;
    HeadlessText text;
    HeadlessKeyboard keyboard;
    HeadlessClock clock;
    HeadlessSpeaker speaker;
    Platform platform{graphics, text, keyboard, clock, speaker};
};

} // namespace kel
