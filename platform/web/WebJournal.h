#pragma once

// The page's journal, in the browser's storage (WebPage.js keeps it in localStorage):
//   the unfinished game      its keys in the key-file form, appended as they are read
//   beside it                the computer's seats, as the native journal's FILE.seats, and
//                            when it was last written
//   the kept games           newest first: each game that ended by its rules, and each
//                            stopped game that a new one set aside, with its date, its
//                            players and how far it got or who won
// Storage that is full or refused never stops the game: the page says that it is not saved.

#include "journal/GameStore.h"
#include "journal/KeptGames.h"
#include "platform/Platform.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kel {

struct Console;

struct StoredGame {
    std::string text;  // the keys, as the journal writes them
    std::string seats; // "1:strong", or empty for none
    std::string stamp; // "20261218-214000": when its last key was written
};

// The unfinished game; nothing when there is none, or the storage cannot be read.
std::optional<StoredGame> StoredUnfinished();
// The browser's storage as the store of the games (journal/GameStore.h). A game with no stamp
// was stored before stamps were kept: it is stamped now.
class PageStore final : public GameStore {
  public:
    UnfinishedRecord Unfinished() override;
    // The page's list names the game by its label: nothing is said where it went.
    SetAsideOutcome SetAside(const std::string& about) override;
};

// A new game: its keys go into an empty unfinished game, and storage refused before is tried
// again.
void StartStoredGame();
// Appends the text of one key to the unfinished game.
void StoreKey(const std::string& text);
// The computer's seats of the unfinished game; empty removes the mark.
void StoreSeats(const std::string& seats);
// The unfinished game keeps its first `kept` bytes: what follows (a break key at the end)
// goes before the game goes on.
void CutStoredGame(std::size_t kept);
// The unfinished game joins the kept games under the stamp of `end` ("20261218-214000"),
// listed as `entry` says (journal/KeptGames.h). Keys read after a finished game's standings
// go on into it, as the native journal's do.
void KeepStoredGame(const std::string& stamp, const KeptEntry& entry);
// Whether the keys read now are saved.
bool StorageSaving();
// The local time now as a stamp, "20261218-214000".
std::string LocalStamp();

// A key file the player asked to watch (one of the kept games, or a file dropped on the page
// or opened from disk), once; its name is for the messages.
struct WatchRequest {
    std::string name;
    std::string text;
};
std::optional<WatchRequest> TakeWatchRequest();
// Says on the bar why a key file cannot be watched.
void SayCannotWatch(const std::string& why);

// Returns once this page holds the journal: at once, or, while another tab of the page holds
// it, when that tab is closed (the page says so meanwhile).
void HoldJournal();

// The bar's buttons for an unfinished game: Continue and New game while the page asks, and
// Continue beside Play again after a Break. The offer's group is labelled with its question;
// for a game that cannot be continued (`onlyNew`) it has New game alone, which sets it aside.
void ShowOffer(bool shown, const std::string& question = {}, bool onlyNew = false);
void ShowContinue(bool shown);
bool ContinueChosen();
void ChooseContinue();
// The bar's choice of the computer's seats, set to those of a game that is continued.
void SetChosenSeats(int computers, bool easy);

// Records the keys the console reads from `keys` into the unfinished game, by the native
// journal's rules: a break key as the very first key starts no journal, and once the final
// standings are shown (`finished` is called then) a break key is no longer recorded, so that
// the kept game ends at its standings.
class StoringKeyboard final : public Keyboard {
  public:
    StoringKeyboard(Keyboard& keys, std::function<void()> onFinished)
        : inner(keys), finished(std::move(onFinished)) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    void Watch(const Console& console) { watched = &console; }
    // Keys of the game being replayed were read before this keyboard's.
    void Resumed() { readAny = true; }
    bool EndedByRules() const { return ended; }

  private:
    Keyboard& inner;
    std::function<void()> finished;
    const Console* watched = nullptr;
    bool readAny = false;
    bool ended = false;
};

} // namespace kel
