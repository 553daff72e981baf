#pragma once

// The flow around one game, the same for each build that plays games where it is shown: a new
// game, or a stored one whose keys are replayed quietly and that goes on where it stopped. A
// start's offer is asked about once its keys are used up (the replay tells how far the game
// got); a game that ends among its keys is not offered but kept (EndedAs), and --resume
// refuses it or keeps it with the finished games. Each build gives it where the keys are
// written (JournalWriter: natively a file and its folder's lock, on the page the browser's
// storage), where games are kept (GameStore.h) and the platform the game is shown on.

#include "journal/GameStore.h"
#include "journal/GameSummary.h"
#include "journal/Question.h"
#include "journal/Resume.h"
#include "platform/Platform.h"
#include "seats/ComputerSeat.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kel {

struct Console;

// The journal of the game being played, as the flow writes it.
class JournalWriter {
  public:
    virtual ~JournalWriter() = default;
    // Why the keys are not being saved; empty while they are.
    virtual std::string Failure() const = 0;
    // Goes on with `offer`: its first `offer.journal.kept` bytes stay the unfinished game, and
    // the keys read from now on follow them. `namedText`, for a game set aside that the player
    // named (--resume FILE), is its text, which becomes the unfinished game.
    virtual void GoOn(const Offer& offer, const std::string* namedText) = 0;
    // The keyboard that writes each key read from `keys` by the journal's rules (a break key
    // as the very first key starts no journal; after the final standings none is written);
    // it lasts until the next call.
    virtual Keyboard& Record(Keyboard& keys) = 0;
    // The game's console: its screens tell when the final standings are shown, its display
    // on which display the game began.
    virtual void Watch(const Console& console) = 0;
    // The last game recorded ended by its rules.
    virtual bool EndedByRules() const = 0;
};

// What the flow needs of the platform a game is shown on, besides its displays and keys.
class GameScreen {
  public:
    virtual ~GameScreen() = default;
    virtual Platform& Bundle() = 0;
    // Where the flow's own consoles (a question, a notice, the replay's progress) are shown:
    // the game's displays, without what a build watches only the game's console for.
    virtual Platform& Asking() { return Bundle(); }
    // Said beside the game's screen, outside it (natively the status rows and the title):
    // what the computer did in its turn, a journal that failed during the game.
    virtual void ShowStatus(const std::string& line) = 0;
    virtual void NoteInTitle(const std::string& note) = 0;
    // Asked once a resumed game goes on: whether anything can show it.
    virtual bool CanShowAnything() = 0;
};

// Thrown out of PlayGame when a resumed game is to go on and nothing can show it, with why it
// would not have been saved, for the build to say where it can.
struct NothingToShowOn {
    std::string notSaved;
};

struct GameStart {
    ComputerSeats computers; // a new game's
    Pace pace = Pace::Normal;
    bool textFirst = false; // a new game's display, and the question's
    // A plain start's: asked about once its keys are replayed, set aside or kept in `store`.
    const Offer* offer = nullptr;
    GameStore* store = nullptr;
    // --resume's: goes on once its keys are replayed, on the display they leave it on.
    const Offer* resumed = nullptr;
    const std::string* namedText = nullptr; // of a resumed game the player named
    std::vector<std::string> notices;       // said before the game goes on
    // The seats, where a build decides them otherwise than by `computers` (the page's bar, as
    // the game asks for the first name); the computer's turns are told by `told`.
    std::function<SeatPlan(Clock& clock, const TurnTeller& told)> seating;
    // Given each game's console before it starts, once the flow's own hooks are on it.
    std::function<void(Console&, SeatRouter&)> onConsole;
};

struct GamePlayed {
    int status = 0;
    bool quit = false; // ended at a question or a notice before the game
    // The resumed game ended among its keys: nothing was shown or written.
    std::optional<JournalEnd> resumedEnd;
    bool endedByRules = false;
    std::string keptEnded; // where an offered game that had ended by its rules was kept
};

// A new game, or the stored one of `start`, on `shown`, its keys written to `journal`.
GamePlayed PlayGame(GameScreen& shown, const ObservedProgram& program, JournalWriter& journal,
                    const GameStart& start);

// What --resume does with the unfinished game of `store`, or with one set aside that the player
// named (`named`): the game goes on through `play` (PlayGame on the build's screen), or it is
// refused by `refuse`, which gives the status. A game that ended by its rules among its keys
// is kept in `store` with the finished games, and `say` tells where. `textFirst`: the display
// of a journal with no mark of its own.
struct ResumeWiring {
    std::function<GamePlayed(const GameStart&)> play;
    std::function<int(const Refusal&)> refuse;
    std::function<void(const std::string&)> say; // a line of its own on standard error
};
int ResumeGame(GameStore& store, bool named, bool textFirst, const ResumeWiring& wiring);

} // namespace kel
