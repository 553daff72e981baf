#include "console/Console.h"
#include "console/CursorBlink.h"

namespace kel {

void WaitForReturn(Console& console) {
    ReadLine(console, "Press return to continue");
}

// Counts changes of the clock's second, not whole seconds: the first step ends anywhere
// from at once to a second later. The keyboard is left alone, so keys typed meanwhile wait
// for the next line. Between looks at the clock it sleeps until the next blink change, which
// is never later than the next change of second.
void Pause(Console& console, Whole n) {
    Clock& clock = console.platform.clock;
    for (int count = n / 500; count > 0; --count) {
        const std::int32_t noted = clock.WholeSecondsOfDay();
        for (;;) {
            const double untilBlinkChange = SetCursorBlink(console);
            RefreshScreen(console);
            if (clock.WholeSecondsOfDay() != noted) {
                break;
            }
            clock.Sleep(untilBlinkChange);
        }
    }
    console.cursorShown = 0;
    RefreshScreen(console);
}

} // namespace kel
