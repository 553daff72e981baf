#include "platform/web/WebKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

std::string Ext(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

BrowserKey Key(std::string name, bool ctrl = false, bool alt = false, bool meta = false) {
    return BrowserKey{std::move(name), ctrl, alt, meta};
}

// The window's key for each browser key, and whether the page keeps the event from the
// browser: the game's keys are kept, every other shortcut is left to the browser.
TEST(WebKeys, GiveTheWindowsKeysAndKeepOnlyTheGames) {
    struct Case {
        BrowserKey event;
        std::string key;
        bool keep;
    };
    const std::vector<Case> cases{
        {Key("a"), "a", true},
        {Key("Z"), "Z", true},
        {Key(" "), " ", true},
        {Key("~"), "~", true},
        {Key("\xC3\xA9"), "\xE9", true},  // e acute, Latin-1, kept unshown by the line
        {Key("\xE2\x82\xAC"), "", false}, // the euro sign has no code
        {Key("Enter"), "\r", true},
        {Key("Backspace"), "\b", true},
        {Key("Tab"), "\t", true},
        {Key("Escape"), "\x1b", true},
        {Key("c", true), "\x03", true},
        {Key("C", true), "\x03", true},
        {Key("r", true), "\x12", false},           // Ctrl+R reloads
        {Key("l", true), "\x0c", false},           // Ctrl+L goes to the address bar
        {Key("w", true), "\x17", false},           // Ctrl+W closes the tab
        {Key("+", true), "", false},               // zoom
        {Key("Tab", true), "", false},             // the next tab
        {Key("d", false, true), "", false},        // Alt+D: the browser's
        {Key("@", true, true), "@", true},         // AltGr
        {Key("r", false, false, true), "", false}, // Cmd+R
        {Key("ArrowUp"), Ext(72), false},
        {Key("ArrowLeft"), Ext(75), false},
        {Key("Delete"), Ext(83), false},
        {Key("PageDown"), Ext(81), false},
        {Key("F1"), Ext(59), false},
        {Key("F5"), Ext(63), false},
        {Key("F11"), Ext(133), false},
        {Key("F12"), Ext(134), false},
        {Key("Shift"), "", false},
        {Key("Dead"), "", false},
        {Key("Unidentified"), "", false}, // a soft keyboard: its text comes as input
    };
    for (const Case& c : cases) {
        const KeyAction action = ActionForBrowserKey(c.event);
        EXPECT_EQ(action.key, c.key) << c.event.key;
        EXPECT_EQ(action.keep, c.keep) << c.event.key;
        EXPECT_FALSE(action.toggleFullscreen) << c.event.key;
    }
}

TEST(WebKeys, AltEnterTogglesFullScreenAndIsNoKey) {
    const KeyAction action = ActionForBrowserKey(Key("Enter", false, true));
    EXPECT_TRUE(action.toggleFullscreen);
    EXPECT_TRUE(action.keep);
    EXPECT_EQ(action.key, "");
}

} // namespace
} // namespace kel
