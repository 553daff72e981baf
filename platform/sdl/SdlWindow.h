#pragma once

// The window that shows the 640 x 480 frame, with its keys. The frame is shown scaled by a
// whole factor, nearest neighbour, centred on black. Only the part that changed since the
// last present is scaled and sent to the display: a blink of the cursor costs one cell.

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kel {

inline constexpr int FrameWidth = 640;
inline constexpr int FrameHeight = 480;
inline constexpr int LargestInitialScale = 3;

struct FrameRect {
    int x, y, width, height;
};

// Where the frame goes in a drawing area of the given size: the largest whole scale that
// fits (at least 1), centred.
FrameRect FitFrame(int areaWidth, int areaHeight);

// The scale the window opens at: the largest whole one, up to 3, that leaves a margin
// around the window on a desktop of the given usable size.
int InitialScale(int desktopWidth, int desktopHeight);

// The 16 colours of the PC, as 0xAARRGGBB.
std::uint32_t PaletteColour(int colour);

class SdlWindow {
  public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // A graphical display can be reached (the window is not made yet).
    bool CanOpen();
    // Opens the window (the first time) and shows it; false when there is no display or
    // the window cannot be made. `scale` 0 chooses one that fits the desktop.
    bool Show(int scale, bool fullscreen);
    void Hide();
    bool Visible() const { return visible; }
    // The window's title, now or when it opens: where a player of the window looks.
    void SetTitle(const std::string& text);
    const std::string& Title() const { return title; }

    void Clear(int colour);
    void FillRect(int x0, int y0, int x1, int y1, int colour);
    void SetPixel(int x, int y, int colour);
    // The pixels of the 8 from (x, y) whose bit is 1, bit 7 leftmost.
    void SetPixelRow(int x, int y, unsigned bits, int colour);
    void Present();

    // Handles the window's events for up to `seconds`; returns early when `untilKey` and a
    // key is waiting, or when `wake` (a descriptor, when there is one) has input. Keys are
    // kept in arrival order; none is lost.
    void HandleEvents(double seconds, bool untilKey, int wake = -1);
    bool HasKey() const { return !keys.empty(); }
    // Esc or Ctrl-C (or the window's close) waits among the keys not yet taken.
    bool HasBreakKey() const {
        return std::any_of(keys.begin(), keys.end(),
                           [](const std::string& key) { return key == "\x1b" || key == "\x03"; });
    }
    std::string TakeKey();

  private:
    bool StartVideo();
    bool Open(int scale, bool fullscreen);
    void HandleEvent(const SDL_Event& event);
    void Changed(int x0, int y0, int x1, int y1);
    // Shows the changed part, or the whole window after an expose, a resize or a switch.
    void ShowFrame(bool whole);
    void ToggleFullscreen();

    SDL_Window* window = nullptr;
    std::string title = "Kelvaranthos";
    int connection = -1;                 // of the X server, when the window is on one
    SDL_Surface* frameSurface = nullptr; // wraps `frame`
    bool videoStarted = false;
    bool visible = false;
    bool nothingChanged = true;
    SDL_Rect changed{}; // in frame pixels, when something changed
    std::vector<std::uint32_t> frame =
        std::vector<std::uint32_t>(FrameWidth * FrameHeight, PaletteColour(0));
    std::deque<std::string> keys;
};

} // namespace kel
