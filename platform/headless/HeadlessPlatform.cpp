/*
 * Keeps a screen, a keyboard and a clock in plain memory: drawing writes colour numbers into a
 * frame or characters into cells, keys come off a queue, and Sleep moves the time on without
 * waiting. Drawing calls are counted before clipping, so one that lands wholly off the screen
 * still counts. Glyph rows and cells that fit in the frame are written 8 bytes at a time; the
 * others go through the base class, which ends in the clipped FillRect and SetPixel here.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

namespace kel {

bool HeadlessGraphics::SetGraphicsMode() {
    ++modeSets;
    if (failMode) {
        active = false;
        return false;
    }
    active = true;
    return true;
}

void HeadlessGraphics::Clear(int colour) {
    ++counters.clears;
    std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(colour));
}

void HeadlessGraphics::FillRect(int x0, int y0, int x1, int y1, int colour) {
    ++counters.fillRects;
    const int left = std::max(0, x0);
    const int right = std::min(Width - 1, x1);
    // True when the rectangle lies wholly to one side; one wholly above or below needs no test, as
    // the loop then has no rows.
    if (left > right) {
        return;
    }
    const auto paper = static_cast<std::uint8_t>(colour);
    // The product repeats the byte eight times: colour 12 gives 0x0C0C0C0C0C0C0C0C, the same in
    // either byte order.
    const std::uint64_t eight = std::uint64_t{0x0101010101010101} * paper;
    for (int y = std::max(0, y0); y <= std::min(Height - 1, y1); ++y) {
        std::uint8_t* row = frame.data() + y * Width + left;
        if (right - left + 1 == 8) { // a cell: one store a row
            std::memcpy(row, &eight, sizeof eight);
        } else {
            std::fill_n(row, right - left + 1, paper);
        }
    }
}

void HeadlessGraphics::SetPixel(int x, int y, int colour) {
    ++counters.setPixels;
    if (x >= 0 && x < Width && y >= 0 && y < Height) {
        frame[static_cast<std::size_t>(y * Width + x)] = static_cast<std::uint8_t>(colour);
    }
}

namespace {

// For each value of a row's bits, the 8 pixel bytes it covers (bit 7 is the first pixel).
constexpr std::array<std::uint64_t, 256> RowMasks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned pixel = 0; pixel < 8; ++pixel) {
            if ((bits & (0x80u >> pixel)) != 0) {
                // The first pixel must land at the lowest address, which is the low byte on a
                // little-endian machine: there bits 0x80 give the mask 0xFF, and bits 0x01 give
                // 0xFF shifted left by 56.
                const unsigned byte = std::endian::native == std::endian::little ? pixel : 7 - pixel;
                masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
            }
        }
    }
    return masks;
}();

} // namespace

// A glyph row is 8 neighbouring bytes of the frame, so it is written in one go.
void HeadlessGraphics::SetPixelRow(int x, int y, unsigned bits, int colour) {
    // Higher bits would index past the 256 masks.
    bits &= 0xFFu;
    if (y < 0 || y >= Height || x < 0 || x + 8 > Width) {
        // The base loop calls SetPixel for each set bit, so here the counter rises by one a pixel,
        // not by one a row.
        GraphicsDisplay::SetPixelRow(x, y, bits, colour);
        return;
    }
    ++counters.setPixels;
    const std::uint64_t mask = RowMasks[bits];
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(colour);
    std::uint8_t* row = frame.data() + y * Width + x;
    std::uint64_t pixels;
    // Copied rather than read through a cast pointer, because x need not be a multiple of 8 and
    // the frame holds bytes.
    std::memcpy(&pixels, row, sizeof pixels);
    pixels = (pixels & ~mask) | (ink & mask);
    std::memcpy(row, &pixels, sizeof pixels);
}

// Counted as the FillRect and the SetPixelRow calls it stands for.
void HeadlessGraphics::DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                                int paper) {
    if (x < 0 || x + 8 > Width || y < 0 || y + 16 > Height) {
        GraphicsDisplay::DrawCell(x, y, rows, ink, paper);
        return;
    }
    ++counters.fillRects;
    const std::uint64_t paperBytes = std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(paper);
    const std::uint64_t inkBytes = std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(ink);
    // Byte stores may alias anything, so the rows are counted in a local, not in `counters`.
    int rowsWithInk = 0;
    std::uint8_t* pixels = frame.data() + y * Width + x;
    for (const std::uint8_t bits : rows) {
        const std::uint64_t mask = RowMasks[bits];
        // Paper and ink together cover all 8 pixels, so unlike SetPixelRow this need not read the
        // frame first.
        const std::uint64_t row = (paperBytes & ~mask) | (inkBytes & mask);
        std::memcpy(pixels, &row, sizeof row);
        pixels += Width;
        rowsWithInk += bits != 0 ? 1 : 0;
    }
    counters.setPixels += rowsWithInk;
}

void HeadlessGraphics::Present() { ++counters.presents; }

void HeadlessText::SetTextMode() {
    ++modeSets;
    active = true;
}

void HeadlessText::Clear() {
    ++counters.textClears;
    for (auto& row : cells) {
        // Blank cells take the current colours, so SetColours must come before Clear to change the
        // background.
        row.fill(Cell{' ', foreground, background});
    }
}

void HeadlessText::SetColours(int newForeground, int newBackground) {
    foreground = newForeground;
    background = newBackground;
}

void HeadlessText::PutCharAt(int row, int column, char character) {
    ++counters.textWrites;
    if (row >= 0 && row < 25 && column >= 0 && column < 80) {
        cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
            Cell{character, foreground, background};
    }
}

void HeadlessText::PlaceCursor(int row, int column) {
    cursorRow = row;
    cursorColumn = column;
}

void HeadlessText::Present(int) { ++counters.textPresents; }

std::vector<std::string> HeadlessText::Lines() const {
    std::vector<std::string> lines;
    for (const auto& row : cells) {
        std::string line;
        for (const auto& cell : row) {
            line += cell.character;
        }
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

std::string HeadlessKeyboard::PollKey() {
    ++polls;
    if (keys.empty()) {
        return {};
    }
    std::string key = keys.front();
    keys.pop_front();
    return key;
}

void HeadlessKeyboard::WaitForKey(double maxSeconds) {
    // Recorded before the throw, so the wait that ends the script is in the list too.
    waits.push_back(maxSeconds);
    if (keys.empty()) {
        throw KeysExhausted{};
    }
}

void HeadlessKeyboard::Type(const std::string& text) {
    for (char c : text) {
        keys.emplace_back(1, c);
    }
}

void HeadlessKeyboard::Press(int code) { keys.emplace_back(1, static_cast<char>(code)); }

void HeadlessKeyboard::PressExtended(int scanCode) {
    // The braces build a text of exactly two bytes; one made from a C string would end at the
    // leading zero.
    keys.push_back(std::string{'\0', static_cast<char>(scanCode)});
}

double HeadlessClock::SecondsOfDay() { return std::fmod(now, 86400.0); }

std::int32_t HeadlessClock::WholeSecondsOfDay() {
    // The fraction goes first, then whole days: 90061.5 becomes 90061, then 3661, which is
    // 01:01:01.
    return static_cast<std::int32_t>(std::floor(now)) % 86400;
}

void HeadlessClock::Sleep(double seconds) {
    if (seconds > 0) {
        now += seconds;
        slept += seconds;
    }
}

} // namespace kel
