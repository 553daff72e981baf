#include "platform/web/WebPlatform.h"

#include "journal/KeyFile.h"
#include "platform/web/WebKeys.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kel {

namespace {

// The 16 colours of the PC as the canvas's bytes R, G, B, A, read as one little-endian word.
constexpr std::array<std::uint32_t, 16> Palette{
    0xFF000000, 0xFFAA0000, 0xFF00AA00, 0xFFAAAA00, 0xFF0000AA, 0xFFAA00AA, 0xFF0055AA, 0xFFAAAAAA,
    0xFF555555, 0xFFFF5555, 0xFF55FF55, 0xFFFFFF55, 0xFF5555FF, 0xFFFF55FF, 0xFF55FFFF, 0xFFFFFFFF,
};

std::uint32_t Pixel(int colour) {
    return Palette[static_cast<std::size_t>(colour & 15)];
}

void Changed(WebDevices& devices, int x0, int y0, int x1, int y1) {
    ChangedRect& rect = devices.changed;
    if (rect.x1 < rect.x0) {
        rect = ChangedRect{x0, y0, x1, y1};
        return;
    }
    rect = ChangedRect{std::min(rect.x0, x0), std::min(rect.y0, y0), std::max(rect.x1, x1),
                       std::max(rect.y1, y1)};
}

// The bar's Capitals button waits in the queue as this, and becomes its Tabs when its turn
// comes, once the keys before it have set the capitals view on or off.
constexpr std::string_view CapitalsInQueue{"\0\0", 2};

// The Tab key steps through four states (capitals on; capitals off and the other view; ...):
// one Tab turns the capitals on, three turn them off again in the same view.
void TypeCapitalsTabs(WebDevices& devices) {
    const bool shown = devices.capitalsShown && devices.capitalsShown();
    for (int tab = 0; tab < (shown ? 3 : 1); ++tab) {
        devices.keys.emplace_front("\t");
    }
}

// What the page typed (a soft keyboard's text, the bar's buttons) joins the keys' queue.
void TakeTypedKeys(WebDevices& devices) {
    for (int typed = TakeTypedKey(); typed > 0; typed = TakeTypedKey()) {
        if (typed == CapitalsButton) {
            devices.keys.emplace_back(CapitalsInQueue);
        } else {
            devices.keys.emplace_back(1, static_cast<char>(typed));
        }
    }
}

// A key event comes after the text typed before it: on a phone "2B" arrives as text and the
// Enter after it as a key, and the game must read them in that order.
void KeyArrived(WebDevices& devices, std::string key) {
    TakeTypedKeys(devices);
    devices.keys.push_back(std::move(key));
    WakeWaiter();
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* data) {
    auto& devices = *static_cast<WebDevices*>(data);
    StartAudio(); // a key press is what lets a page start its sound
    const BrowserKey key{event->key, event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0};
    // With text of the text view selected, Ctrl-C copies it instead of breaking the game.
    if (key.ctrl && !key.alt && (key.key == "c" || key.key == "C") && TextIsSelected()) {
        return EM_FALSE;
    }
    KeyAction action = ActionForBrowserKey(key);
    if (action.toggleFullscreen) {
        ToggleFullscreen();
    }
    if (!action.key.empty()) {
        KeyArrived(devices, std::move(action.key));
    }
    return action.keep ? EM_TRUE : EM_FALSE;
}

bool TakeWaitingKey(WebDevices& devices) {
    TakeTypedKeys(devices);
    while (!devices.keys.empty() && devices.keys.front() == CapitalsInQueue) {
        devices.keys.pop_front();
        TypeCapitalsTabs(devices);
    }
    return !devices.keys.empty();
}

} // namespace

bool WebGraphics::SetGraphicsMode() {
    devices.view = PageView::Canvas;
    ShowView(devices.view);
    Changed(devices, 0, 0, WebFrameWidth - 1, WebFrameHeight - 1);
    return true;
}

void WebGraphics::Clear(int colour) {
    std::fill(devices.frame.begin(), devices.frame.end(), Pixel(colour));
    Changed(devices, 0, 0, WebFrameWidth - 1, WebFrameHeight - 1);
}

void WebGraphics::FillRect(int x0, int y0, int x1, int y1, int colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, WebFrameWidth - 1);
    y1 = std::min(y1, WebFrameHeight - 1);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    for (int y = y0; y <= y1; ++y) {
        const auto row = devices.frame.begin() + y * WebFrameWidth;
        std::fill(row + x0, row + x1 + 1, Pixel(colour));
    }
    Changed(devices, x0, y0, x1, y1);
}

void WebGraphics::SetPixel(int x, int y, int colour) {
    if (x >= 0 && x < WebFrameWidth && y >= 0 && y < WebFrameHeight) {
        devices.frame[static_cast<std::size_t>(y * WebFrameWidth + x)] = Pixel(colour);
        Changed(devices, x, y, x, y);
    }
}

void WebGraphics::SetPixelRow(int x, int y, unsigned bits, int colour) {
    if (y < 0 || y >= WebFrameHeight || x + 7 < 0 || x >= WebFrameWidth) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        if ((bits & (0x80u >> i)) != 0 && x + i >= 0 && x + i < WebFrameWidth) {
            devices.frame[static_cast<std::size_t>(y * WebFrameWidth + x + i)] = Pixel(colour);
        }
    }
    Changed(devices, std::max(x, 0), y, std::min(x + 7, WebFrameWidth - 1), y);
}

void WebGraphics::DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                           int paper) {
    if (x < 0 || y < 0 || x + 8 > WebFrameWidth || y + 16 > WebFrameHeight) {
        GraphicsDisplay::DrawCell(x, y, rows, ink, paper);
        return;
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::uint32_t* pixel =
            devices.frame.data() + (y + static_cast<int>(row)) * WebFrameWidth + x;
        for (unsigned i = 0; i < 8; ++i) {
            pixel[i] = Pixel((rows[row] & (0x80u >> i)) != 0 ? ink : paper);
        }
    }
    Changed(devices, x, y, x + 7, y + 15);
}

void WebGraphics::Present() {
    const ChangedRect rect = devices.changed;
    if (rect.x1 < rect.x0 || devices.view != PageView::Canvas) {
        return;
    }
    PutFrame(devices.frame.data(), rect.x0, rect.y0, rect.x1 - rect.x0 + 1, rect.y1 - rect.y0 + 1);
    devices.changed = ChangedRect{};
}

void WebText::SetTextMode() {
    devices.view = PageView::Text;
    ShowView(devices.view);
}

void WebText::Clear() {
    for (auto& row : devices.cells) {
        row.fill(TextCell{' ', devices.colours});
    }
    devices.rowChanged.fill(true);
}

void WebText::SetColours(int foreground, int background) {
    devices.colours = static_cast<std::uint8_t>((foreground & 15) | (background & 15) << 4);
}

void WebText::PutCharAt(int row, int column, char character) {
    if (row < 0 || row >= 25 || column < 0 || column >= 80) {
        return;
    }
    devices.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
        TextCell{character, devices.colours};
    devices.rowChanged[static_cast<std::size_t>(row)] = true;
}

void WebText::Present(int cursorRow) {
    std::array<char, 80> characters{};
    std::array<std::uint8_t, 80> colours{};
    for (std::size_t row = 0; row < devices.cells.size(); ++row) {
        if (!devices.rowChanged[row]) {
            continue;
        }
        devices.rowChanged[row] = false;
        for (std::size_t column = 0; column < 80; ++column) {
            characters[column] = devices.cells[row][column].character;
            colours[column] = devices.cells[row][column].colours;
        }
        PutTextRow(static_cast<int>(row), characters.data(), colours.data());
    }
    if (devices.view == PageView::Text) {
        TextPresented(cursorRow);
    }
}

std::string WebKeyboard::PollKey() {
    if (!TakeWaitingKey(devices)) {
        return {};
    }
    // The console draws the cursor again for what the key does.
    if (devices.cursorBlinking) {
        devices.cursorBlinking = false;
        StopCursorBlink();
    }
    std::string key = std::move(devices.keys.front());
    devices.keys.pop_front();
    devices.viewAtLastKey = devices.view;
    devices.breakAtLastKey = IsBreakKey(key);
    return key;
}

void WebKeyboard::WaitForKey(double maxSeconds) {
    if (!TakeWaitingKey(devices)) {
        WaitOnPage(maxSeconds);
    }
}

std::int32_t WebClock::WholeSecondsOfDay() {
    return static_cast<std::int32_t>(std::floor(SecondsOfDay()));
}

// Keys that arrive meanwhile wait in the queue; a pause is not cut short by them.
void WebClock::Sleep(double seconds) {
    emscripten_sleep(static_cast<unsigned>(std::max(0.0, std::ceil(seconds * 1000))));
}

void WebSpeaker::Tone(int frequency, int ticks) {
    if (frequency > 0 && ticks > 0) {
        PlayTone(frequency, ticks);
    }
}

WebPlatform::WebPlatform() {
    devices.frame.assign(static_cast<std::size_t>(WebFrameWidth * WebFrameHeight), Pixel(0));
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, &devices, EM_TRUE, OnKeyDown);
}

WebPlatform::~WebPlatform() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
}

bool WebPlatform::BlinkCursor(int x, int y, int ink, int paper, bool shown) {
    if (x < 0 || y < 0 || x + 8 > WebFrameWidth || y + 16 > WebFrameHeight) {
        return false;
    }
    auto& drawn = shown ? devices.cursorShown : devices.cursorHidden;
    auto& other = shown ? devices.cursorHidden : devices.cursorShown;
    for (std::size_t row = 0; row < 16; ++row) {
        for (std::size_t column = 0; column < 8; ++column) {
            const std::uint32_t pixel =
                devices.frame[(static_cast<std::size_t>(y) + row) * WebFrameWidth +
                              static_cast<std::size_t>(x) + column];
            drawn[row * 8 + column] = pixel;
            other[row * 8 + column] = pixel == Pixel(ink)     ? Pixel(paper)
                                      : pixel == Pixel(paper) ? Pixel(ink)
                                                              : pixel;
        }
    }
    devices.cursorBlinking = true;
    StartCursorBlink(x, y, devices.cursorShown.data(), devices.cursorHidden.data());
    return true;
}

bool WebPlatform::BlinkTextCursor(int row, int column, int ink, int paper) {
    if (row < 0 || row >= 25 || column < 0 || column >= 80) {
        return false;
    }
    const char character =
        devices.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].character;
    devices.cursorBlinking = true;
    StartTextCursorBlink(row, column, static_cast<unsigned char>(character), ink & 15, paper & 15);
    return true;
}

void WebPlatform::ForgetKeys() {
    devices.keys.clear();
    while (TakeTypedKey() > 0) {
    }
}

} // namespace kel
