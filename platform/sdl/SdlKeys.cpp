#include "platform/sdl/SdlKeys.h"

#include <array>
#include <utility>

namespace kel {

namespace {

std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

// The PC's scan codes for the keys that have no character.
constexpr std::array<std::pair<SDL_Keycode, int>, 22> ScanCodes{{
    {SDLK_UP, 72},   {SDLK_DOWN, 80},   {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},  {SDLK_HOME, 71},
    {SDLK_END, 79},  {SDLK_PAGEUP, 73}, {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
    {SDLK_F1, 59},   {SDLK_F2, 60},     {SDLK_F3, 61},       {SDLK_F4, 62},     {SDLK_F5, 63},
    {SDLK_F6, 64},   {SDLK_F7, 65},     {SDLK_F8, 66},       {SDLK_F9, 67},     {SDLK_F10, 68},
    {SDLK_F11, 133}, {SDLK_F12, 134},
}};

// The keypad without Num Lock is a second set of cursor keys.
constexpr std::array<std::pair<SDL_Keycode, int>, 10> KeypadScanCodes{{
    {SDLK_KP_8, 72},
    {SDLK_KP_2, 80},
    {SDLK_KP_4, 75},
    {SDLK_KP_6, 77},
    {SDLK_KP_7, 71},
    {SDLK_KP_1, 79},
    {SDLK_KP_9, 73},
    {SDLK_KP_3, 81},
    {SDLK_KP_0, 82},
    {SDLK_KP_PERIOD, 83},
}};

} // namespace

std::string KeyFromSdlKey(SDL_Keycode key, Uint16 modifiers) {
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return alt ? std::string{} : std::string{'\r'};
    case SDLK_BACKSPACE:
        return std::string{'\b'};
    case SDLK_TAB:
        return std::string{'\t'};
    case SDLK_ESCAPE:
        return std::string{'\x1b'};
    default:
        break;
    }
    // Ctrl with a letter gives its control code, as on the PC: Ctrl-C is 3. Text input
    // brings no character for these.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
        return std::string{static_cast<char>(key - SDLK_a + 1)};
    }
    for (const auto& [sdlKey, scanCode] : ScanCodes) {
        if (key == sdlKey) {
            return Extended(scanCode);
        }
    }
    if ((modifiers & KMOD_NUM) == 0) {
        for (const auto& [sdlKey, scanCode] : KeypadScanCodes) {
            if (key == sdlKey) {
                return Extended(scanCode);
            }
        }
    }
    return {};
}

std::string KeyFromSdlText(const char* utf8, Uint16 modifiers) {
    if ((modifiers & KMOD_LALT) != 0) {
        return {};
    }
    const auto first = static_cast<unsigned char>(utf8[0]);
    if (first >= 32 && first < 127) {
        return std::string{static_cast<char>(first)};
    }
    // Two-byte UTF-8 of U+00A0 to U+00FF: the Latin-1 code, which the line keeps unshown.
    const auto second = static_cast<unsigned char>(first == 0 ? 0 : utf8[1]);
    if ((first == 0xC2 || first == 0xC3) && (second & 0xC0) == 0x80) {
        const int code = ((first & 0x1F) << 6) | (second & 0x3F);
        if (code >= 160) {
            return std::string{static_cast<char>(code)};
        }
    }
    return {};
}

} // namespace kel
