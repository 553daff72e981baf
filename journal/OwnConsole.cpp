/*
 * Puts a short-lived console on the real displays for what is shown before the game. ShowNotice
 * and AskBeforeTheGame each build an OwnConsole for one call, while ReplayProgress makes one at
 * its first visible line and keeps it for later ones.
 */
#include "journal/OwnConsole.h"

namespace kel {

// The members are built in the order of their declaration: the console needs `platform`, which
// needs `graphics`.
OwnConsole::OwnConsole(Platform& real, bool inText)
    : graphics(real.graphics, inText && real.text.Exists()), platform{graphics, real.text,
                                                                      real.keyboard, real.clock,
                                                                      real.speaker},
      console(std::make_unique<Console>(platform)) {
    LoadGlyphFont(*console);
    StartConsole(*console);
}

void ShowNotice(Platform& real, bool inText, const std::vector<std::string>& lines) {
    OwnConsole own(real, inText);
    Console& console = own.Shown();
    for (const std::string& line : lines) {
        PrintLine(console, line);
    }
    PrintLine(console, "");
    ReadLine(console, "Press return to play");
    ClearScreen(console);
}

Answer AskBeforeTheGame(Platform& real, bool inText, const Offer& offer, const std::string& details,
                        GameStore& store) {
    try {
        OwnConsole own(real, inText);
        return AnswerOffer(own.Shown(), offer, details, store);
    } catch (const ProgramEnded&) {
        return Answer::Quit;
    }
}

void ReplayProgress::Show(std::size_t done, std::size_t all) {
    const auto now = std::chrono::steady_clock::now();
    // Nothing in the first half second, then at most five lines a second.
    if (now - started < std::chrono::milliseconds(500) ||
        now - shown < std::chrono::milliseconds(200)) {
        return;
    }
    shown = now;
    if (own == nullptr) {
        own = std::make_unique<OwnConsole>(real, inText());
    }
    Console& console = own->Shown();
    ClearScreen(console);
    // `all` must not be 0. The division rounds down: 2 of 3 keys show as 66%.
    PrintLine(console, "Reading the journal: " + std::to_string(done * 100 / all) + "% of " +
                           std::to_string(all) + " keys");
    RefreshScreen(console);
    real.keyboard.WaitForKey(0); // takes no key: it lets the display show the line
}

} // namespace kel
