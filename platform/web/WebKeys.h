#pragma once

// The page's keys: a browser `keydown` event turned into the key the window gives for the
// same key, and whether the page keeps the event from the browser. The game's keys are
// kept (Tab must not move the focus, Backspace must not go back a page, Ctrl-C breaks);
// every other shortcut (F5, Ctrl+R, Alt+D, ...) is the browser's.

#include <string>

namespace kel {

struct BrowserKey {
    std::string key; // the event's `key`, in UTF-8: "a", "Enter", "ArrowUp", ...
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

struct KeyAction {
    std::string key;               // as the keyboard gives it; empty for none
    bool keep = false;             // prevent the browser's default
    bool toggleFullscreen = false; // Alt+Enter
};

KeyAction ActionForBrowserKey(const BrowserKey& event);

} // namespace kel
