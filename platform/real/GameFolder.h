#pragma once

// The journal's folder as the store of the games (journal/GameStore.h): the unfinished game's
// file and the marks beside it, read with the journal's rules (platform/real/Journal.h), and
// the kept games of its games/.

#include "journal/GameStore.h"
#include "platform/real/Journal.h"

#include <string>
#include <vector>

namespace kel {

class GameFolder final : public GameStore {
  public:
    // For a start: `journal`, the new game's, is the one that moves the stopped game aside:
    // it holds the folder's lock.
    GameFolder(std::string path, Journal& journal) : folder(std::move(path)), kept(&journal) {}
    // For what only reads the folder (--resume's first look, --games, --replay N): no game
    // of its own holds the lock, and nothing can be set aside.
    explicit GameFolder(std::string path) : folder(std::move(path)) {}
    UnfinishedRecord Unfinished() override;
    SetAsideOutcome SetAside(const std::string& about) override;
    // The games of games/, newest first, named but not yet read (ReadKept reads one), so that
    // a list of many is never held in memory at once; `why` says why there is no list (a link
    // or a file where the folder should be).
    std::vector<KeptRecord> Kept(std::string& why) const;

  private:
    std::string folder;
    Journal* kept = nullptr;
};

// A journal anywhere (one set aside, that --resume FILE names), with its marks, read as the
// folder's unfinished game is.
UnfinishedRecord JournalRecord(const std::string& path);

// Reads a kept game of the list by the journal's rules: its text, or why it cannot be read.
void ReadKept(KeptRecord& game);

} // namespace kel
