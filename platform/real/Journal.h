#pragma once

// The journal: every key the game reads, appended to a key file as it is read, so that a
// game stopped in any way can be resumed and a finished one watched again. It lives in a
// folder of its own:
//   unfinished.keys                     the game being played (or the one that was stopped)
//   games/YYYYMMDD-HHMMSS.keys          a game that ended by its rules, at that local time
//   games/YYYYMMDD-HHMMSS-unfinished.keys  a stopped game that a new game moved aside
//   unfinished.seats                    the computer's seats of the unfinished game, as
//                                       --computer takes them ("1:strong"); none without
//   lock                                held by the program that writes the journal
// The journal never stops the game: a failure is noted, the journal stops, and the game
// plays on.

#include "platform/Platform.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

namespace kel {

// $XDG_STATE_HOME/kelvaranthos, or ~/.local/state/kelvaranthos when that is unset or not an
// absolute path; empty when neither is known. Either argument may be null.
std::string JournalFolder(const char* stateHome, const char* home);

// "20261218-190934", the local time `when`, as the games' file names begin.
std::string GameStamp(std::time_t when);

struct Journal {
    Journal() = default;
    Journal(Journal&& other) noexcept;
    Journal& operator=(Journal&& other) noexcept;
    ~Journal();

    std::string folder;
    int lock = -1;       // the lock file, held for the whole game
    int file = -1;       // unfinished.keys, from the first key of the game on
    std::string failure; // why the game is not saved; empty while it is
    std::string seats;   // written to unfinished.seats when the game's file is made
};

std::string UnfinishedPath(const Journal& journal);

// Makes the folder (0700) and takes its lock; notes in `failure` why it cannot.
Journal OpenJournal(const std::string& folder);

// The text of the unfinished game, if there is one.
std::optional<std::string> ReadUnfinished(const std::string& folder);

// The computer's seats of the unfinished game: the first line of unfinished.seats, or the
// empty text when there is none.
std::string ReadUnfinishedSeats(const std::string& folder);

// Goes on with the unfinished game: its first `kept` bytes stay, what follows them goes,
// and the keys read from now on are appended.
void ContinueJournal(Journal& journal, std::size_t kept);

// Appends a key; at Enter the line is ended and the file synced. The first key of a game
// moves an unfinished game that is still there aside, into games/.
void RecordKey(Journal& journal, const std::string& key);

// The game ended by its rules at `end`: the journal becomes games/STAMP.keys.
void KeepFinishedGame(Journal& journal, std::time_t end);

// Records the keys that the console reads from `keys` and notes whether the last of them
// ended the game with a break key.
class JournalKeyboard final : public Keyboard {
  public:
    JournalKeyboard(Keyboard& keys, Journal& journal) : inner(keys), kept(journal) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    // The game ended by its rules: keys were read and the last was no break key.
    bool EndedByRules() const { return readAny && !lastWasBreak; }

  private:
    Keyboard& inner;
    Journal& kept;
    bool readAny = false;
    bool lastWasBreak = false;
};

} // namespace kel
