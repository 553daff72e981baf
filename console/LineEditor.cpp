#include "console/Console.h"
#include "console/CursorBlink.h"

namespace kel {

namespace {

constexpr int CtrlC = 3;
constexpr int Escape = 27;
constexpr int TabKey = 9;
constexpr int Enter = 13;
constexpr int BackspaceKey = 8;
constexpr int ExtendedKeys = 256;

// An ordinary key is its byte; an extended key (0 then its scan code) is 256 plus the code.
int KeyCode(const std::string& key) {
    if (key.size() >= 2 && key[0] == '\0') {
        return ExtendedKeys + static_cast<unsigned char>(key[1]);
    }
    return static_cast<unsigned char>(key[0]);
}

// How long a wait lasts while a platform blinks the cursor for the console: the next key
// ends it sooner, and after it the screen is brought up to date all the same.
constexpr double BlinkedElsewhereWait = 60;

// Keeps the display up to date and the cursor blinking until a key arrives. Between polls it
// sleeps until the next blink change or the next key, whichever comes first; where the
// platform blinks the cursor itself, until the next key.
int WaitForKeyCode(Console& console) {
    for (;;) {
        const double untilBlinkChange = SetCursorBlink(console);
        RefreshScreen(console);
        const std::string key = console.platform.keyboard.PollKey();
        if (!key.empty()) {
            return KeyCode(key);
        }
        const bool blinkedElsewhere = console.blinkCursor && console.blinkCursor(console);
        console.platform.keyboard.WaitForKey(blinkedElsewhere ? BlinkedElsewhereWait
                                                              : untilBlinkChange);
    }
}

[[noreturn]] void Break(Console& console) {
    PrintLine(console, "");
    PrintLine(console, "Break");
    ShutDown(console);
}

// The removed character may have been one that was never shown (codes 127-255); the cell
// before the cursor is blanked all the same.
void EraseLast(Console& console, std::string& line) {
    if (line.empty()) {
        PutChar(console, 7);
        return;
    }
    line.pop_back();
    PutChar(console, BackspaceKey);
}

} // namespace

// Four display states: capitals on; capitals off and the other mode; capitals on; capitals
// off and back. Without a text display there is no other mode to step to.
void StepDisplayState(Console& console) {
    if (console.capitalsView == 1) {
        console.capitalsView = 0;
        if (console.platform.text.Exists()) {
            console.graphicsWanted = static_cast<Whole>(1 - console.graphicsWanted);
        }
    } else {
        console.capitalsView = 1;
    }
}

std::string ReadLine(Console& console, const std::string& prompt) {
    PrintText(console, prompt);
    PrintText(console, "? ");
    std::string line;
    if (console.onLineWait) {
        console.onLineWait(console);
    }
    for (;;) {
        const int code = WaitForKeyCode(console);
        if (code == CtrlC || code == Escape) {
            Break(console);
        } else if (code == TabKey) {
            StepDisplayState(console);
        } else if (code == Enter) {
            PutChar(console, Enter);
            break;
        } else if (code == BackspaceKey) {
            EraseLast(console, line);
        } else if (code >= 32 && code <= 255) {
            line += static_cast<char>(code);
            PutChar(console, code);
        }
    }
    console.cursorShown = 0;
    RefreshScreen(console);
    return line;
}

// A typed value beyond the 16-bit range (or an infinite one) gives 0, which the only caller,
// the question for the number of players, refuses and asks again.
Whole ReadNumber(Console& console, const std::string& prompt) {
    return RoundToWhole(NumericValue(ReadLine(console, prompt)), 0);
}

} // namespace kel
