#pragma once

// The question a start asks about an unfinished game, in the same words and with the same
// answers natively and on the page: each build gives it a console of its own, on the display
// the game will use, so that the answer is no key of the game.

#include "journal/GameStore.h"
#include "journal/KeyFile.h"
#include "journal/Resume.h"
#include "seats/ComputerSeat.h"

#include <optional>
#include <string>
#include <vector>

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

// The computer's seats of a stopped game, in the mark beside its journal. A mark says the
// seats once they are decided: natively before the game (on the command line), where a game
// of people only needs no mark; on the page when the names are in, where a game of people
// only is marked "0:strong" so that continuing it does not take the bar's choice instead.
std::string SeatsMark(const ComputerSeats& seats, bool decidedBeforeTheGame);
// The seats a mark says; nothing for no mark (or one that does not name seats).
std::optional<ComputerSeats> MarkedSeats(const std::string& mark);

// The unfinished game a start offers to continue: one whose keys can be replayed, or one that
// cannot be read, with why (`fault`), offered only to be set aside.
struct Offer {
    std::string stamp; // "20261218-214000"
    std::string when;  // "18 Dec 21:40"
    JournalKeys journal;
    std::optional<ComputerSeats> computers; // the stopped game's own; nothing without a mark
    bool startedInText = false;
    std::string path;
    std::string fault; // said after `path`, whose folder it does not repeat
};
// Nothing when the store holds no game to offer (none, an empty one, only Tabs).
std::optional<Offer> OfferOf(const UnfinishedRecord& stored);

// What the player chose: to go on with the game, to set it aside and start a new one, or
// (for one that cannot be continued) to leave it as it is and end.
enum class Answer { Continue, StartNew, Quit };
// The question's first words, for a page's bar to label it with: "An unfinished game from 18
// Dec 21:40 (Ann, Bob; move 23 of 48).", or, for one that cannot be continued, "The unfinished
// game from 18 Dec 21:40 cannot be continued: line 1 ends with CR LF, ...".
std::string OfferSummary(const Offer& offer, const std::string& details);
// What the list of kept games says of the offered game once it is set aside: `details`, or
// that it cannot be read and why.
std::string AboutSetAside(const Offer& offer, const std::string& details);

// Asks about `offer` on `console`; `details` says who plays and how far the game got.
// A break key throws the console's ProgramEnded.
Answer AskAbout(Console& console, const Offer& offer, const std::string& details);

// Asks, and sets the game aside in `store` when a new game is to start, saying where it is
// kept and the command that continues it (nothing, for a store that lists it).
Answer AnswerOffer(Console& console, const Offer& offer, const std::string& details,
                   GameStore& store);

// Why --resume does not go on with a stored game, as one line that names the file (and the
// line, for keys that are not what the game wrote).
struct Refusal {
    bool noGame = false; // there is nothing to resume, rather than a game that cannot go on
    std::string message;
};

// What --resume makes of a stored game: the game to go on with, or why it cannot. The same
// order as a start's offer (the store's error first), but a refusal of its own for each case
// a start folds into "nothing to offer", and a journal of only Tabs is resumed. `named`: the
// player named the journal (a game set aside), rather than the store's own unfinished game;
// `textFirst`: the display to take for a journal with no mark of its own.
struct Resumed {
    std::optional<Offer> offer;
    Refusal refusal; // when there is no offer
};
Resumed ResumeOf(const UnfinishedRecord& stored, bool named, bool textFirst);

// A resumed game whose own keys end it, at `end`: there is nothing to resume. `whyNotKept`,
// for one that ended by its rules, says why it cannot be kept with the finished games either.
Refusal EndedAmongItsKeys(const std::string& path, const JournalEnd& end,
                          const std::string& whyNotKept = {});

// Where a player who cannot read standard error looks (a window opened from the desktop):
// the refusal, until Return, which starts a new game. A break key throws ProgramEnded.
void SayRefusal(Console& console, const Refusal& refusal);

// A damaged last line that the replay dropped (a crash leaves such bytes): the line said on
// standard error, and the notice shown before the game goes on.
std::string DroppedLineLine(const std::string& path, int line);
std::vector<std::string> DroppedLineNotice(const std::string& path, int line);

} // namespace kel
