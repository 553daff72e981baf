#include "platform/web/WebKeys.h"

#include <array>
#include <string_view>
#include <utility>

namespace kel {

namespace {

std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

// The PC's scan codes for the keys that have no character. The keypad without Num Lock
// gives these names too, so it needs no table of its own.
constexpr std::array<std::pair<std::string_view, int>, 22> ScanCodes{{
    {"ArrowUp", 72}, {"ArrowDown", 80}, {"ArrowLeft", 75}, {"ArrowRight", 77}, {"Home", 71},
    {"End", 79},     {"PageUp", 73},    {"PageDown", 81},  {"Insert", 82},     {"Delete", 83},
    {"F1", 59},      {"F2", 60},        {"F3", 61},        {"F4", 62},         {"F5", 63},
    {"F6", 64},      {"F7", 65},        {"F8", 66},        {"F9", 67},         {"F10", 68},
    {"F11", 133},    {"F12", 134},
}};

// The character of a `key` that is one character: its code when it is printable ASCII or
// Latin-1 (which the line keeps unshown, as in the window), otherwise -1.
int SingleCharacter(std::string_view key) {
    if (key.size() == 1) {
        const auto byte = static_cast<unsigned char>(key[0]);
        return byte >= 32 && byte < 127 ? byte : -1;
    }
    if (key.size() == 2) {
        const auto first = static_cast<unsigned char>(key[0]);
        const auto second = static_cast<unsigned char>(key[1]);
        if ((first == 0xC2 || first == 0xC3) && (second & 0xC0) == 0x80) {
            const int code = ((first & 0x1F) << 6) | (second & 0x3F);
            return code >= 160 ? code : -1;
        }
    }
    return -1;
}

KeyAction Kept(std::string key) {
    return KeyAction{std::move(key), true, false};
}

// A key the window would give, but whose default stays with the browser.
KeyAction Passed(std::string key) {
    return KeyAction{std::move(key), false, false};
}

} // namespace

KeyAction ActionForBrowserKey(const BrowserKey& event) {
    const std::string_view key = event.key;
    if (event.meta) {
        return {}; // the system's and the browser's own shortcuts
    }
    if (key == "Enter") {
        return event.alt ? KeyAction{{}, true, true} : Kept("\r");
    }
    if (key == "Backspace") {
        return Kept("\b");
    }
    if (key == "Escape") {
        return Kept("\x1b");
    }
    if (key == "Tab") {
        return event.ctrl || event.alt ? KeyAction{} : Kept("\t");
    }
    for (const auto& [name, scanCode] : ScanCodes) {
        if (key == name) {
            return Passed(Extended(scanCode));
        }
    }
    const int character = SingleCharacter(key);
    if (character < 0) {
        return {}; // dead keys, modifiers alone, and what the soft keyboard sends as text
    }
    // Ctrl and Alt together is AltGr on some systems: its character is typed.
    if (event.ctrl && event.alt) {
        return Kept(std::string{static_cast<char>(character)});
    }
    if (event.ctrl) {
        // Ctrl with a letter gives its control code, as on the PC; only Ctrl-C is the game's.
        const bool letter =
            (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
        if (!letter) {
            return {};
        }
        const char code = static_cast<char>((character | 0x20) - 'a' + 1);
        return code == 3 ? Kept(std::string{code}) : Passed(std::string{code});
    }
    if (event.alt) {
        return {}; // the browser's menus; Alt with a letter adds nothing, as in the window
    }
    return Kept(std::string{static_cast<char>(character)});
}

} // namespace kel
