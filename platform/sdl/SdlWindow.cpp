/*
 * Keeps the game's picture as an array of pixels and shows it in an SDL window at a whole-number
 * scale. Drawing writes to the array and widens one rectangle of changes; Present copies just that
 * rectangle to the window, while showing, resizing or uncovering the window copies everything.
 * SDL's video and the window are started on first need. In the other direction, HandleEvents turns
 * SDL's events into key texts on a queue, which TakeKey empties from the front.
 */
#include "platform/sdl/SdlWindow.h"

#include "platform/sdl/DisplayConnection.h"
#include "platform/sdl/Quietly.h"
#include "platform/sdl/SdlKeys.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kel {

namespace {

// Opaque ARGB, the same layout as the frame surface made in Open(), so a palette entry is stored
// as a pixel without conversion.
constexpr std::array<std::uint32_t, 16> Palette{
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Room for the window's frame and title and for the desktop's panels.
constexpr int DecorationWidth = 32;
constexpr int DecorationHeight = 64;

} // namespace

// Centres the frame at the largest whole scale that fits: an area 2.5 frames wide and 3 high gives
// scale 2, with a quarter of a frame width free on either side. The scale never drops below 1, so
// in a smaller area the offsets turn negative and the edges are cut off.
FrameRect FitFrame(int areaWidth, int areaHeight) {
    const int scale = std::max(1, std::min(areaWidth / FrameWidth, areaHeight / FrameHeight));
    const int width = FrameWidth * scale;
    const int height = FrameHeight * scale;
    return FrameRect{(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

// Tries the scales from the largest down; scale 2, for instance, needs twice the frame plus 32 by
// 64 pixels. Scale 1 is returned without a test, even if it does not fit.
int InitialScale(int desktopWidth, int desktopHeight) {
    for (int scale = LargestInitialScale; scale > 1; --scale) {
        if (FrameWidth * scale + DecorationWidth <= desktopWidth &&
            FrameHeight * scale + DecorationHeight <= desktopHeight) {
            return scale;
        }
    }
    return 1;
}

// The mask keeps the index within the table for any int: 17 gives entry 1, -1 gives entry 15.
std::uint32_t PaletteColour(int colour) {
    return Palette[static_cast<std::size_t>(colour & 15)];
}

SdlWindow::~SdlWindow() {
    if (frameSurface != nullptr) {
        SDL_FreeSurface(frameSurface);
    }
    // The window has to go before the video subsystem it belongs to.
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    if (videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// Success is remembered, so SDL's counted start is matched by one quit in the destructor. Failure
// is not: the next call tries again.
bool SdlWindow::StartVideo() {
    if (videoStarted) {
        return true;
    }
    videoStarted = Quietly([] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; });
    // Without a display SDL may settle for a driver that draws into memory only; that is no
    // window a player can see, unless someone asked for it by name.
    if (videoStarted && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        const std::string_view driver = SDL_GetCurrentVideoDriver();
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoStarted = false;
        }
    }
    return videoStarted;
}

bool SdlWindow::CanOpen() {
    return StartVideo();
}

bool SdlWindow::Open(int scale, bool fullscreen) {
    if (!StartVideo()) {
        return false;
    }
    // Scale 0 asks for one chosen from the desktop's usable area, or 1 if SDL cannot tell it.
    if (scale == 0) {
        SDL_Rect usable{};
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? InitialScale(usable.w, usable.h) : 1;
    }
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                         (fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              FrameWidth * scale, FrameHeight * scale, flags);
    if (window == nullptr) {
        return false;
    }
    SDL_SetWindowMinimumSize(window, FrameWidth, FrameHeight);
    // The surface uses the frame's own memory, not a copy: what is drawn there needs no upload,
    // and the array must stay in place as long as the surface lives.
    frameSurface = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), FrameWidth, FrameHeight, 32,
                                                      FrameWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    // Undone completely, so that a non-null window means one that is ready, and a later Show() can
    // try again.
    if (frameSurface == nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    connection = DisplayConnection(window);
    SDL_StartTextInput();
    return true;
}

// The scale and fullscreen choice count only when this call creates the window; afterwards it is
// shown again as it was.
bool SdlWindow::Show(int scale, bool fullscreen) {
    if (window == nullptr && !Open(scale, fullscreen)) {
        return false;
    }
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    // Set before ShowFrame(), which does nothing for a hidden window.
    visible = true;
    ShowFrame(true);
    return true;
}

void SdlWindow::Hide() {
    if (window != nullptr) {
        SDL_HideWindow(window);
    }
    visible = false;
}

// Grows the pending rectangle to enclose the new one, both corners included: pixels (2, 3) and
// (10, 5) give x 2, y 3, width 9, height 3. Callers clip to the frame first, since nothing is
// checked here.
void SdlWindow::Changed(int x0, int y0, int x1, int y1) {
    if (nothingChanged) {
        changed = SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        nothingChanged = false;
        return;
    }
    const int left = std::min(changed.x, x0);
    const int top = std::min(changed.y, y0);
    const int right = std::max(changed.x + changed.w - 1, x1);
    const int bottom = std::max(changed.y + changed.h - 1, y1);
    changed = SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

void SdlWindow::Clear(int colour) {
    std::fill(frame.begin(), frame.end(), PaletteColour(colour));
    Changed(0, 0, FrameWidth - 1, FrameHeight - 1);
}

// Both corners are part of the rectangle. One that is reversed or wholly outside the frame draws
// nothing and marks no change.
void SdlWindow::FillRect(int x0, int y0, int x1, int y1, int colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, FrameWidth - 1);
    y1 = std::min(y1, FrameHeight - 1);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    const std::uint32_t pixel = PaletteColour(colour);
    for (int y = y0; y <= y1; ++y) {
        const auto row = frame.begin() + y * FrameWidth;
        std::fill(row + x0, row + x1 + 1, pixel);
    }
    Changed(x0, y0, x1, y1);
}

void SdlWindow::SetPixel(int x, int y, int colour) {
    if (x >= 0 && x < FrameWidth && y >= 0 && y < FrameHeight) {
        frame[static_cast<std::size_t>(y * FrameWidth + x)] = PaletteColour(colour);
        Changed(x, y, x, y);
    }
}

// Bit 7 is the leftmost pixel: bits 0xC0 at x 10 colour pixels 10 and 11. Clear bits leave the
// picture beneath as it is.
void SdlWindow::SetPixelRow(int x, int y, unsigned bits, int colour) {
    // A row starting at x -7 still has its last pixel in the frame, so only x below -7 is
    // rejected.
    if (y < 0 || y >= FrameHeight || x + 7 < 0 || x >= FrameWidth) {
        return;
    }
    const std::uint32_t pixel = PaletteColour(colour);
    for (int i = 0; i < 8; ++i) {
        if ((bits & (0x80u >> i)) != 0 && x + i >= 0 && x + i < FrameWidth) {
            frame[static_cast<std::size_t>(y * FrameWidth + x + i)] = pixel;
        }
    }
    Changed(std::max(x, 0), y, std::min(x + 7, FrameWidth - 1), y);
}

void SdlWindow::Present() {
    ShowFrame(false);
}

// While the window is hidden this returns before the changes are marked as shown, so they stay
// pending.
void SdlWindow::ShowFrame(bool whole) {
    if (window == nullptr || !visible) {
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window); // anew: a resize replaces it
    if (surface == nullptr) {
        return;
    }
    const FrameRect place = FitFrame(surface->w, surface->h);
    // Exact, because FitFrame() makes the width a whole multiple; changed pixels therefore land on
    // whole blocks of the window.
    const int scale = place.width / FrameWidth;
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_Rect target{place.x, place.y, place.width, place.height};
        SDL_BlitScaled(frameSurface, nullptr, surface, &target);
        SDL_UpdateWindowSurface(window);
    } else if (!nothingChanged) {
        SDL_Rect source = changed;
        // At scale 3 with the frame at x 10, a change at x 4 of width 2 covers window pixels from
        // 22, 6 wide.
        SDL_Rect target{place.x + changed.x * scale, place.y + changed.y * scale, changed.w * scale,
                        changed.h * scale};
        SDL_BlitScaled(frameSurface, &source, surface, &target);
        // The blit clips the target to the window; send only what it drew.
        SDL_UpdateWindowSurfaceRects(window, &target, 1);
    }
    nothingChanged = true;
}

void SdlWindow::ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    ShowFrame(true);
}

// A printable key gives its text through SDL_TEXTINPUT and the empty text at SDL_KEYDOWN, so one
// press is not queued twice.
void SdlWindow::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        keys.emplace_back("\x1b"); // closing the window is the break key
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            ShowFrame(true);
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0) {
            ToggleFullscreen();
            break;
        }
        std::string text = KeyFromSdlKey(key.sym, key.mod);
        if (!text.empty()) {
            keys.push_back(std::move(text));
        }
        break;
    }
    case SDL_TEXTINPUT: {
        std::string text = KeyFromSdlText(event.text.text, static_cast<Uint16>(SDL_GetModState()));
        if (!text.empty()) {
            keys.push_back(std::move(text));
        }
        break;
    }
    default:
        break;
    }
}

// Handles what is queued at least once, even for zero seconds, then waits until the deadline, a
// readable `wake` descriptor or, with `untilKey`, a key. Without video it returns at once and does
// not sleep.
void SdlWindow::HandleEvents(double seconds, bool untilKey, int wake) {
    if (!videoStarted) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    SDL_Event event;
    for (;;) {
        while (SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        }
        // Looks at the queue, not at new events, so a key left from an earlier call also ends the
        // wait.
        if (untilKey && !keys.empty()) {
            return;
        }
        const auto left =
            std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        // Rounded up: a remaining 0.3 ms cut to 0 would make the loop spin until the deadline.
        const int milliseconds = static_cast<int>(std::ceil(left));
        // On X11 the wait is a poll() on the connection, which SDL's own wait also does in
        // the end; SDL's wait can leave a wake-up aimed at the window behind, which fails
        // with an X error (ending the program) once the window is destroyed.
        pollfd woken{wake, POLLIN, 0};
        if (connection >= 0) {
            pollfd waits[2] = {{connection, POLLIN, 0}, woken};
            // Without a wake descriptor only the connection is polled, and the second entry's
            // revents stays 0.
            poll(waits, wake >= 0 ? 2 : 1, milliseconds);
            // The descriptor is not read here, so it stays readable until the caller drains it.
            if ((waits[1].revents & POLLIN) != 0) {
                return;
            }
        } else {
            // SDL's own wait cannot be woken from here: it is cut into short waits.
            const int slice = wake >= 0 ? std::min(milliseconds, 50) : milliseconds;
            // This takes an event off SDL's queue, so it has to be handled here. The slice bounds
            // how late a wake is noticed, at about 50 ms.
            if (SDL_WaitEventTimeout(&event, slice) != 0) {
                HandleEvent(event);
            }
            if (wake >= 0 && poll(&woken, 1, 0) > 0) {
                return;
            }
        }
    }
}

// The empty text means no key is waiting; it is never queued itself.
std::string SdlWindow::TakeKey() {
    if (keys.empty()) {
        return {};
    }
    std::string key = std::move(keys.front());
    keys.pop_front();
    return key;
}

} // namespace kel

namespace kel {

void SdlWindow::SetTitle(const std::string& text) {
    if (text == title) {
        return;
    }
    // Kept even without a window, since Open() creates the window with it.
    title = text;
    if (window != nullptr) {
        SDL_SetWindowTitle(window, title.c_str());
    }
}

} // namespace kel
