#include "journal/Question.h"

#include "console/Console.h"
#include "game/GameState.h"

namespace kel {

std::string OfferLine(const std::string& when, const std::string& details) {
    return "An unfinished game from " + when + " (" + details + ").";
}

bool AnswersYes(Console& console, const std::string& question) {
    for (;;) {
        const std::string answer = UpperCase(ReadLine(console, question));
        if (answer.empty() || answer == "Y" || answer == "YES") {
            return true;
        }
        if (answer == "N" || answer == "NO") {
            return false;
        }
    }
}

std::string FaultOf(const KeyFileError& error) {
    const std::string what = error.what();
    const std::string line = "line " + std::to_string(error.lineNumber);
    return what.starts_with("the line ") ? line + what.substr(8) : line + ": " + what;
}

std::optional<KeysToOffer> OfferedKeys(const std::string& text) {
    KeysToOffer offered;
    try {
        offered.journal = ParseJournal(text);
    } catch (const KeyFileError& error) {
        offered.fault = FaultOf(error);
        return offered;
    }
    if (PlaysNothing(offered.journal.keys)) {
        return std::nullopt;
    }
    return offered;
}

} // namespace kel
