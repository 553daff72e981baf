#pragma once

// The question a start asks about an unfinished game, in the same words and with the same
// answers natively and on the page: each build gives it a console of its own, on the display
// the game will use, so that the answer is no key of the game.

#include "journal/KeyFile.h"

#include <optional>
#include <string>

namespace kel {

struct Console;

// "An unfinished game from 18 Dec 21:40 (Ann, Bob; move 23 of 48)."
std::string OfferLine(const std::string& when, const std::string& details);

// Y, YES or Enter alone is yes, N or NO no; anything else is asked again. A break key throws
// the console's ProgramEnded, as at any prompt.
bool AnswersYes(Console& console, const std::string& question);

// What is wrong with a journal, as the question says it: "line 1 ends with CR LF, ...".
std::string FaultOf(const KeyFileError& error);

// What a start makes of the text of a stored unfinished game: the keys to replay, or why it
// cannot be continued; nothing when there is no game in it (no keys, or only Tabs).
struct KeysToOffer {
    JournalKeys journal;
    std::string fault; // empty when the keys can be replayed
};
std::optional<KeysToOffer> OfferedKeys(const std::string& text);

} // namespace kel
