#include "platform/sdl/SdlKeys.h"
#include "platform/terminal/TerminalKeys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace kel {
namespace {

std::string Ext(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

// Every key the terminal gave, in order, with the empty texts of what gave no key.
std::vector<std::string> TerminalKeys(std::deque<int> codes) {
    std::vector<std::string> keys;
    while (!codes.empty()) {
        keys.push_back(TakeTerminalKey(codes));
    }
    return keys;
}

TEST(TerminalKeys, SingleCodesGiveTheConsoleKeys) {
    struct Case {
        int code;
        std::string key;
    };
    const std::vector<Case> cases{
        {127, "\b"},
        {KEY_BACKSPACE, "\b"},
        {8, "\b"},
        {10, "\r"},
        {13, "\r"},
        {KEY_ENTER, "\r"},
        {9, "\t"},
        {3, "\x03"},
        {27, "\x1b"},
        {'a', "a"},
        {'~', "~"},
        {KEY_UP, Ext(72)},
        {KEY_LEFT, Ext(75)},
        {KEY_DC, Ext(83)},
        {KEY_F(1), Ext(59)},
        {KEY_F(12), Ext(134)},
        {KEY_NPAGE, Ext(81)},
        {KEY_MOUSE, ""},
        {KEY_RESIZE, ""},
    };
    for (const Case& c : cases) {
        std::deque<int> codes{c.code};
        EXPECT_EQ(TakeTerminalKey(codes), c.key) << "code " << c.code;
        EXPECT_TRUE(codes.empty());
    }
}

TEST(TerminalKeys, UnknownEscapeSequencesNeverReachTheLine) {
    // Ctrl+Up as xterm sends it, an SS3 key, and Alt+x, each followed by a typed "z".
    const std::vector<std::deque<int>> inputs{
        {27, '[', '1', ';', '5', 'A', 'z'},
        {27, 'O', 'P', 'z'},
        {27, 'x', 'z'},
    };
    for (const std::deque<int>& input : inputs) {
        EXPECT_EQ(TerminalKeys(input), (std::vector<std::string>{"", "z"}));
    }
}

TEST(TerminalKeys, EscAloneIsTheBreakKeyEvenAfterOtherKeys) {
    EXPECT_EQ(TerminalKeys({'a', 'b', 27}), (std::vector<std::string>{"a", "b", "\x1b"}));
    // Esc pressed twice in quick succession: the first one breaks, it is no sequence.
    EXPECT_EQ(TerminalKeys({27, 27}), (std::vector<std::string>{"\x1b", "\x1b"}));
}

TEST(WindowKeys, KeyEventsGiveTheConsoleKeys) {
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
        std::string text;
    };
    const std::vector<Case> cases{
        {SDLK_RETURN, KMOD_NONE, "\r"},
        {SDLK_KP_ENTER, KMOD_NONE, "\r"},
        {SDLK_BACKSPACE, KMOD_NONE, "\b"},
        {SDLK_TAB, KMOD_NONE, "\t"},
        {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
        {SDLK_c, KMOD_LCTRL, "\x03"},
        {SDLK_UP, KMOD_NONE, Ext(72)},
        {SDLK_PAGEDOWN, KMOD_NONE, Ext(81)},
        {SDLK_F10, KMOD_NONE, Ext(68)},
        {SDLK_KP_8, KMOD_NONE, Ext(72)},
        // Printable keys come as text input, and Alt+Enter belongs to the window.
        {SDLK_a, KMOD_NONE, ""},
        {SDLK_KP_8, KMOD_NUM, ""},
        {SDLK_RETURN, KMOD_LALT, ""},
        {SDLK_LSHIFT, KMOD_LSHIFT, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyFromSdlKey(c.key, c.modifiers), c.text) << SDL_GetKeyName(c.key);
    }
}

TEST(WindowKeys, TextInputGivesOneByteOrNothing) {
    EXPECT_EQ(KeyFromSdlText("a", KMOD_NONE), "a");
    EXPECT_EQ(KeyFromSdlText("~", KMOD_SHIFT), "~");
    EXPECT_EQ(KeyFromSdlText("\xC3\xA9", KMOD_NONE), "\xE9"); // e acute, kept but not shown
    EXPECT_EQ(KeyFromSdlText("\xE2\x82\xAC", KMOD_NONE), ""); // the euro sign has no 8-bit code
    EXPECT_EQ(KeyFromSdlText("", KMOD_NONE), "");
    EXPECT_EQ(KeyFromSdlText("x", KMOD_LALT), "");  // Alt+x, as the terminal drops it
    EXPECT_EQ(KeyFromSdlText("@", KMOD_RALT), "@"); // AltGr types real characters
}

} // namespace
} // namespace kel
