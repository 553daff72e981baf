#pragma once

// The journal: every key the game reads, appended to a key file as it is read, so that a
// game stopped in any way can be resumed and a finished one watched again. It lives in a
// folder of its own:
//   unfinished.keys                     the game being played (or the one that was stopped)
//   games/YYYYMMDD-HHMMSS.keys          a game that ended by its rules, at that local time
//   games/YYYYMMDD-HHMMSS-unfinished.keys  a stopped game that a new game moved aside
//   lock                                held by the program that writes the journal
//   FILE.display                        beside a stopped game: the display it began on
//   FILE.seats                          beside a stopped game: the computer's seats, as
//                                       --computer takes them ("1:strong"); none without
// None of them is ever opened through a symbolic link.
// The journal never stops the game: a failure is noted, the journal stops, and the game
// plays on.

#include "console/Console.h"
#include "platform/Platform.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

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
    int lock = -1;              // the lock file, held for the whole game
    int file = -1;              // unfinished.keys, from the first key of the game on
    std::string failure;        // why the game is not saved; empty while it is
    std::size_t written = 0;    // the bytes of the game in its file
    bool finished = false;      // the game ended by its rules and is kept in games/
    std::string keptAs;         // the finished game's file
    std::string movedAside;     // where the first key moved a stopped game, if it did
    bool startedInText = false; // the first key was read in the terminal
    std::string seats;          // written beside the game's file when it is made
};

// The marks beside a journal. FILE.display says whether its game began in the terminal
// ("text") or the window: the Tabs in its keys switch displays from there; nothing when there
// is no such mark (a journal made by hand). FILE.seats names the computer's seats.
// They are read as the journal is: a link, a folder, a file too large or one the game did not
// write is `error`, naming it, and then nothing else is known.
struct JournalMarks {
    std::optional<bool> startedInText;
    std::string seats; // "1:strong", or empty for a game of people only
    std::string error;
};
JournalMarks ReadMarks(const std::string& journalPath);
// The first two of the marks, for whoever needs only one (and not why it cannot be read).
std::optional<bool> StartedInText(const std::string& journalPath);
// A mark's path taken by something that is no file and cannot be replaced (a folder): a new
// game could write no mark there. Empty when there is none.
std::string MarkInTheWay(const std::string& journalPath);

std::string UnfinishedPath(const Journal& journal);

// Makes each missing folder of the path private (0700); existing ones are left alone. The
// folders above the last may be links (a home on another disk); the last must be a real
// folder of the player's. Returns why it cannot, or the empty text.
std::string MakePrivateFolders(const std::string& path);

// Makes the folder (0700) and takes its lock; notes in `failure` why it cannot.
Journal OpenJournal(const std::string& folder);

// Why JournalFolder found no folder.
std::string NoFolderReason(const char* stateHome, const char* home);

struct UnfinishedGame {
    std::optional<std::string> content; // nothing when there is no game
    std::string error; // a link, a folder or another user's file where the game should be
};

// The text of the unfinished game, if there is one; links are not followed.
UnfinishedGame ReadUnfinished(const std::string& folder);
// The same for a journal anywhere, one moved aside for instance. Beyond `LargestJournal`
// it is an error, "FILE: too large to be a game's journal (N bytes)".
UnfinishedGame ReadJournalFile(const std::string& path);
// A key file the player names (--replay FILE): read as a journal, but through a link too.
UnfinishedGame ReadKeyFile(const std::string& path);

// The files of games/ (finished games and stopped ones moved aside), newest first.
// A games/ that is a link, or in a folder that is one, lists nothing, and `why` says so.
std::vector<std::string> KeptGameFiles(const std::string& folder, std::string* why = nullptr);

// When the file was last written; 0 when there is none.
std::time_t LastWritten(const std::string& path);

// The computer's seats of a stopped game, or the empty text when there are none.
std::string JournalSeats(const std::string& journalPath);

// Goes on with the unfinished game: its first `kept` bytes stay, what follows them goes,
// and the keys read from now on are appended.
void ContinueJournal(Journal& journal, std::size_t kept);

// Goes on with a game kept elsewhere (one moved aside): its text becomes the unfinished game,
// after an unfinished one is moved aside, and `from` goes when it lies in the folder's
// games/. `startedInText`: the display its game began on, as it is resumed.
void AdoptJournal(Journal& journal, const std::string& text, const std::string& from,
                  bool startedInText);

// Moves a stopped game that is in unfinished.keys into games/, as STAMP-unfinished.keys
// (`movedAside`); an empty one is removed. False, with `failure`, when it cannot.
bool MoveUnfinishedAside(Journal& journal);
// Moves the stopped game in unfinished.keys into games/ under `stamp` ("20261218-214000"):
// set aside as STAMP-unfinished.keys with its marks (`movedAside`), or, when `finished`, with
// the finished games as STAMP.keys. Returns where, or the empty text (with `failure` when it
// could not). The game this journal writes is left as it is; its lock must be held.
std::string MoveStoredGame(Journal& journal, const std::string& stamp, bool finished);

// Appends a key; at Enter the line is ended and the file synced. The first key of a game
// moves an unfinished game that is still there aside, into games/.
void RecordKey(Journal& journal, const std::string& key);

// The game ended by its rules at `end`: the journal becomes games/STAMP.keys, and the keys
// read after this go on into it.
void KeepFinishedGame(Journal& journal, std::time_t end);

// Records the keys that the console reads from `keys` and notes whether the last of them
// ended the game with a break key.
class JournalKeyboard final : public Keyboard {
  public:
    JournalKeyboard(Keyboard& keys, Journal& journal) : inner(keys), kept(journal) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    // The game ended by its rules: keys were read and the last was no break key.
    bool EndedByRules() const { return kept.finished || (readAny && !lastWasBreak); }
    // The console whose screen tells when the final standings are shown.
    void Watch(const Console& console) { watched = &console; }

  private:
    const Console* watched = nullptr;
    Keyboard& inner;
    Journal& kept;
    bool readAny = false;
    bool lastWasBreak = false;
};

} // namespace kel
