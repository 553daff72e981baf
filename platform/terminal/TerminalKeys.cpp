#include "platform/terminal/TerminalKeys.h"

#include <curses.h>

#include <array>
#include <utility>

namespace kel {

namespace {

constexpr int Escape = 27;

std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

// The PC's scan codes for the keys that have no character.
const std::array<std::pair<int, int>, 22> ScanCodes{{
    {KEY_UP, 72},     {KEY_DOWN, 80},   {KEY_LEFT, 75},  {KEY_RIGHT, 77}, {KEY_HOME, 71},
    {KEY_END, 79},    {KEY_PPAGE, 73},  {KEY_NPAGE, 81}, {KEY_IC, 82},    {KEY_DC, 83},
    {KEY_F(1), 59},   {KEY_F(2), 60},   {KEY_F(3), 61},  {KEY_F(4), 62},  {KEY_F(5), 63},
    {KEY_F(6), 64},   {KEY_F(7), 65},   {KEY_F(8), 66},  {KEY_F(9), 67},  {KEY_F(10), 68},
    {KEY_F(11), 133}, {KEY_F(12), 134},
}};

// An escape sequence curses did not know: CSI ("Esc [") or SS3 ("Esc O") with parameters
// up to a final byte of 64-126, or Esc with one other character (Alt and a key).
void SkipSequence(std::deque<int>& pending) {
    const int introducer = pending.front();
    pending.pop_front();
    if (introducer != '[' && introducer != 'O') {
        return;
    }
    while (!pending.empty()) {
        const int code = pending.front();
        pending.pop_front();
        if (code >= 64 && code <= 126) {
            return;
        }
    }
}

std::string KeyFromCode(int code) {
    switch (code) {
    case '\n':
    case '\r':
    case KEY_ENTER:
        return std::string{'\r'};
    case '\b':
    case 127:
    case KEY_BACKSPACE:
        return std::string{'\b'};
    default:
        break;
    }
    for (const auto& [cursesKey, scanCode] : ScanCodes) {
        if (code == cursesKey) {
            return Extended(scanCode);
        }
    }
    if (code >= 1 && code <= 255) {
        return std::string{static_cast<char>(code)};
    }
    return {}; // other curses keys, among them the ones it makes for modified arrows
}

} // namespace

std::string TakeTerminalKey(std::deque<int>& pending) {
    const int code = pending.front();
    pending.pop_front();
    if (code == Escape && !pending.empty() && pending.front() != Escape) {
        // Curses waited for the rest of a sequence before it gave the Esc alone; whatever
        // came with it belongs to a sequence, not to the player's line. A second Esc starts
        // no sequence: Esc pressed twice is the break key.
        SkipSequence(pending);
        return {};
    }
    return KeyFromCode(code);
}

} // namespace kel
