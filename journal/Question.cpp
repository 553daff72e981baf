/*
 * Decides what becomes of an unfinished game and words what the player is told about it. OfferOf
 * turns a stored record into an Offer, AskAbout puts the question, and AnswerOffer carries out a
 * wish for a new game by setting the old one aside in the store. ResumeOf is the other way in, for
 * a game asked for outright: it asks nothing and gives either an offer or a refusal with its
 * message. On both ways ParseJournal reads the keys and a KeyFileError becomes text.
 */
#include "journal/Question.h"

#include "console/Console.h"
#include "game/GameState.h"
#include "journal/GameSummary.h"
#include "journal/KeptGames.h"

namespace kel {

std::string OfferLine(const std::string& when, const std::string& details) {
    return "An unfinished game from " + when + " (" + details + ").";
}

// An empty answer is a yes, as the capital Y in the questions promises. Anything but a yes or a no
// asks again.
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

// Nothing means that there is no game worth a question. A journal that cannot be read does come
// back, with its fault set, so that the player hears of it.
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

// An empty mark stands for no computer seats, settled before the game; when that was not settled,
// even a count of 0 is written out.
std::string SeatsMark(const ComputerSeats& seats, bool decidedBeforeTheGame) {
    return seats.count == 0 && decidedBeforeTheGame ? "" : ComputerSeatsText(seats);
}

// Nothing may mean an empty mark or one that names no seats; OfferOf looks at the mark itself to
// tell the two apart.
std::optional<ComputerSeats> MarkedSeats(const std::string& mark) {
    return mark.empty() ? std::nullopt : ComputerSeatsNamed(mark);
}

std::optional<Offer> OfferOf(const UnfinishedRecord& stored) {
    // An error is worth telling even without a text, so only a record without one is passed over
    // for a missing or empty journal.
    if (stored.error.empty() && (!stored.text || stored.text->empty())) {
        return std::nullopt;
    }
    Offer offer;
    offer.stamp = stored.stamp;
    offer.when = StampText(stored.stamp, false);
    offer.path = stored.path;
    offer.fault = stored.error;
    if (!offer.fault.empty()) {
        // The folder is named on the line above.
        const std::string folder = offer.path.substr(0, offer.path.rfind('/') + 1);
        // For the path saves/a the folder is "saves/", and a fault "saves/a: denied" is shortened
        // to "a: denied". A path without a slash makes rfind give npos, and npos + 1 is 0, so the
        // folder is empty and the fault stays whole.
        if (!folder.empty() && offer.fault.starts_with(folder)) {
            offer.fault.erase(0, folder.size());
        }
        return offer;
    }
    // The text is there: without an error, the first test has already turned away a record that
    // lacks it.
    std::optional<KeysToOffer> keys = OfferedKeys(*stored.text);
    if (!keys) {
        return std::nullopt;
    }
    offer.journal = std::move(keys->journal);
    offer.fault = std::move(keys->fault);
    if (!offer.fault.empty()) {
        return offer;
    }
    offer.startedInText = stored.startedInText.value_or(false);
    offer.computers = MarkedSeats(stored.seats);
    if (!stored.seats.empty() && !offer.computers) {
        // Never dropped unasked, which would make the computer's seats people's (natively the
        // mark's reader has refused it already, naming the file).
        offer.fault = "the seats stored beside it are not a list of the computer's seats";
    }
    return offer;
}

namespace {

std::string CannotBeContinued(const Offer& offer) {
    return "The unfinished game from " + offer.when + " cannot be continued:";
}

} // namespace

std::string OfferSummary(const Offer& offer, const std::string& details) {
    return offer.fault.empty() ? OfferLine(offer.when, details)
                               : CannotBeContinued(offer) + " " + offer.fault + ".";
}

// An unreadable game is described through UnreadableEntry, so the note stored with it has the
// wording of the list of kept games.
std::string AboutSetAside(const Offer& offer, const std::string& details) {
    return offer.fault.empty() ? details : UnreadableEntry(offer.stamp, offer.fault).about;
}

// No means different things: for an unreadable game it quits and leaves the journal where it is,
// for a readable one it starts a new game. Continue is never the answer to an offer with a fault.
Answer AskAbout(Console& console, const Offer& offer, const std::string& details) {
    if (!offer.fault.empty()) {
        PrintLine(console, CannotBeContinued(offer));
        PrintLine(console, offer.path);
        PrintLine(console, offer.fault + ".");
        return AnswersYes(console, "Set it aside and start a new game (Y/n) ") ? Answer::StartNew
                                                                               : Answer::Quit;
    }
    PrintLine(console, OfferLine(offer.when, details));
    return AnswersYes(console, "Continue it (Y/n) ") ? Answer::Continue : Answer::StartNew;
}

namespace {

void SayWhereSetAside(Console& console, const SetAsideOutcome& outcome) {
    // With neither a place nor a failure there is nothing to tell, and the player is not made to
    // press return.
    if (outcome.where.empty() && outcome.failure.empty()) {
        return;
    }
    if (outcome.failure.empty()) {
        // The folder and the name on lines of their own, so that neither is broken.
        const std::size_t slash = outcome.where.rfind('/');
        PrintLine(console, "It is kept in " + outcome.where.substr(0, slash) + " as");
        PrintLine(console, outcome.where.substr(slash + 1) + ":");
        // The command gets --text when no graphics are active, so that it continues the game on
        // the kind of display in use now.
        PrintLine(console, std::string("kelvaranthos ") +
                               (console.graphicsActive == 0 ? "--text " : "") + "--resume " +
                               outcome.where + " continues it.");
    } else {
        PrintLine(console, "It cannot be moved aside: " + outcome.failure);
    }
    ReadLine(console, "Press return to start a new game");
    ClearScreen(console);
}

} // namespace

// The store is touched only after the answer StartNew; a break key thrown out of the question
// leaves the game where it was.
Answer AnswerOffer(Console& console, const Offer& offer, const std::string& details,
                   GameStore& store) {
    const Answer answer = AskAbout(console, offer, details);
    if (answer == Answer::StartNew) {
        SayWhereSetAside(console, store.SetAside(AboutSetAside(offer, details)));
    }
    return answer;
}

// Unlike OfferOf, this refuses with a message where that gives nothing, and it lets a journal of
// Tabs alone through. `noGame` is true when the journal is absent or empty, false when it is there
// but cannot be read.
Resumed ResumeOf(const UnfinishedRecord& stored, bool named, bool textFirst) {
    const auto refused = [](bool noGame, std::string message) {
        return Resumed{std::nullopt, Refusal{noGame, std::move(message)}};
    };
    if (!stored.error.empty()) {
        return refused(false, "kelvaranthos: " + stored.error);
    }
    if (!stored.text) {
        return refused(true, named ? "kelvaranthos: there is no journal " + stored.path
                                   : "kelvaranthos: there is no unfinished game to resume");
    }
    if (stored.text->empty()) {
        return refused(true,
                       "kelvaranthos: " + stored.path + " is empty: there is nothing to resume");
    }
    Offer offer;
    offer.stamp = stored.stamp;
    offer.when = StampText(stored.stamp, false);
    offer.path = stored.path;
    try {
        offer.journal = ParseJournal(*stored.text);
    } catch (const KeyFileError& error) {
        return refused(false,
                       stored.path + ":" + std::to_string(error.lineNumber) + ": " + error.what());
    }
    offer.computers = MarkedSeats(stored.seats);
    // A record that does not say how the game was started follows the caller's `textFirst`, where
    // OfferOf falls back to false.
    offer.startedInText = stored.startedInText.value_or(textFirst);
    return {std::move(offer), {}};
}

// For a journal whose keys already bring the game to its end. The message has the path:line: form
// of ResumeOf's parse errors, and `whyNotKept`, when not empty, replaces the plain ending.
Refusal EndedAmongItsKeys(const std::string& path, const JournalEnd& end,
                          const std::string& whyNotKept) {
    const std::string at = path + ":" + std::to_string(end.line) + ": the game ends at this key";
    return {false, whyNotKept.empty() ? at + ": there is nothing to resume"
                                      : at + ", and it cannot be kept: " + whyNotKept};
}

void SayRefusal(Console& console, const Refusal& refusal) {
    PrintLine(console, "The last game cannot be continued:");
    PrintLine(console, "");
    PrintLine(console, refusal.message);
    PrintLine(console, "");
    PrintLine(console, "Esc closes the window.");
    ReadLine(console, "Press return to start a new game");
}

std::string DroppedLineLine(const std::string& path, int line) {
    return path + ":" + std::to_string(line) +
           ": this last line is not what the game wrote (a crash leaves such bytes); the game "
           "goes on from the line before";
}

// The same news as DroppedLineLine, already broken into short lines, with the path on a line of
// its own.
std::vector<std::string> DroppedLineNotice(const std::string& path, int line) {
    return {"The last line of the journal, line " + std::to_string(line) + ", is not what",
            "the game wrote (a crash leaves such bytes): it is dropped, and",
            "the game goes on from the line before.", path};
}

} // namespace kel
