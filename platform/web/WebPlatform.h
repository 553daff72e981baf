#pragma once

// The platform of a web page: the 640 x 480 frame drawn into a canvas, the 25 x 80 text
// screen as text in the page, the keys from the page's events, the clock, and tones through
// WebAudio. Waits give the browser back its event loop (Asyncify), so the page stays
// responsive and a waiting game costs nothing but the cursor's blinks.

#include "platform/Platform.h"
#include "platform/web/WebPage.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kel {

inline constexpr int WebFrameWidth = 640;
inline constexpr int WebFrameHeight = 480;

struct ChangedRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // corners included; empty while x1 < x0
};

struct TextCell {
    char character = ' ';
    std::uint8_t colours = 7; // ink + 16 x paper
};

// Shared by the adapters: a switch of mode hands the page from the canvas to the text view.
struct WebDevices {
    std::vector<std::uint32_t> frame;
    ChangedRect changed;
    std::array<std::array<TextCell, 80>, 25> cells{};
    std::array<bool, 25> rowChanged{};
    std::uint8_t colours = 7;
    std::deque<std::string> keys;
    PageView view = PageView::Canvas;
    PageView viewAtLastKey = PageView::Canvas;
    bool breakAtLastKey = false; // Esc or Ctrl-C
    // The cursor's cell in its two states, for the page that blinks it.
    std::array<std::uint32_t, 8 * 16> cursorShown{};
    std::array<std::uint32_t, 8 * 16> cursorHidden{};
    bool cursorBlinking = false;
    // Whether the capitals view is on, for the page's button that turns it on or off.
    std::function<bool()> capitalsShown;
};

class WebGraphics final : public GraphicsDisplay {
  public:
    explicit WebGraphics(WebDevices& shared) : devices(shared) {}
    bool SetGraphicsMode() override;
    void Clear(int colour) override;
    void FillRect(int x0, int y0, int x1, int y1, int colour) override;
    void SetPixel(int x, int y, int colour) override;
    void SetPixelRow(int x, int y, unsigned bits, int colour) override;
    void DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                  int paper) override;
    // Sends only the rectangle that changed since the last present.
    void Present() override;

  private:
    WebDevices& devices;
};

class WebText final : public TextDisplay {
  public:
    explicit WebText(WebDevices& shared) : devices(shared) {}
    bool Exists() const override { return true; }
    void SetTextMode() override;
    void Clear() override;
    void SetColours(int foreground, int background) override;
    void PutCharAt(int row, int column, char character) override;
    // The text view has no cursor of its own; the console draws it.
    void PlaceCursor(int, int) override {}
    // Sends the rows that changed.
    void Present(int cursorRow) override;

  private:
    WebDevices& devices;
};

class WebKeyboard final : public Keyboard {
  public:
    explicit WebKeyboard(WebDevices& shared) : devices(shared) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

  private:
    WebDevices& devices;
};

class WebClock final : public Clock {
  public:
    double SecondsOfDay() override { return PageSecondsOfDay(); }
    std::int32_t WholeSecondsOfDay() override;
    void Sleep(double seconds) override;
};

class WebSpeaker final : public Speaker {
  public:
    void Tone(int frequency, int ticks) override;
};

class WebPlatform {
  public:
    // Starts taking the page's keys.
    WebPlatform();
    ~WebPlatform();
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    Platform& Bundle() { return platform; }
    // Keys typed since the last game are not the new game's.
    void ForgetKeys();
    // Tells the keyboard whether the capitals view is on: the page's Capitals button types as
    // many Tabs as it takes to turn it on or off and keep the view.
    void AskCapitalsShown(std::function<bool()> shown) { devices.capitalsShown = std::move(shown); }
    // Hands the blink of the cursor, whose 8 x 16 cell is at (x, y) of the frame and shows
    // now (`shown`) or not, to the page until the next key: the cell as it is drawn and with
    // `ink` and `paper` changed round are its two states. False for a cell off the frame,
    // whose blink stays the console's.
    bool BlinkCursor(int x, int y, int ink, int paper, bool shown);
    // The same in the text view, for the cell at `row` and `column` written in `ink` on
    // `paper` (and the other way round while the cursor shows).
    bool BlinkTextCursor(int row, int column, int ink, int paper);
    // The canvas showed the game when its last key was taken: the view to keep at the end.
    bool LastKeyOnCanvas() const { return devices.viewAtLastKey == PageView::Canvas; }
    // The last key taken broke the game off: the bar's words at the end say so.
    bool LastKeyBroke() const { return devices.breakAtLastKey; }

  private:
    WebDevices devices;
    WebGraphics graphics{devices};
    WebText text{devices};
    WebKeyboard keyboard{devices};
    WebClock clock;
    WebSpeaker speaker;
    Platform platform{graphics, text, keyboard, clock, speaker};
};

} // namespace kel
