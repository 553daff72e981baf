#pragma once

// Where the games are kept, as the flow around a game (journal/Question.h) needs it: the
// journal's folder, its files and its lock natively, the browser's storage on the page. Each
// build has one adapter; the flow decides the same on both.

#include <optional>
#include <string>
#include <vector>

namespace kel {

// The unfinished game as the store holds it: read, not yet judged.
struct UnfinishedRecord {
    std::optional<std::string> text; // the journal's text; nothing when there is no game
    // Why the journal or a mark beside it cannot be read, naming the file: the game is then
    // offered only to be set aside.
    std::string error;
    std::string seats;                 // the computer's seats as the mark says them, or empty
    std::optional<bool> startedInText; // the display it began on, when a mark says it
    std::string stamp;                 // "20261218-214000": when its last key was written
    std::string path;                  // where it is, as the question names it
};

// A kept game as the store holds it, newest first in the store's list.
struct KeptRecord {
    std::optional<std::string> text; // its keys' text; nothing when it cannot be read
    std::string name;                // begins with its stamp, "20261218-214000"
    std::string where;               // where it is, as the list names it
    std::string error;               // why it cannot be read, naming it, when that is known
};

// Where a game set aside went: `where` names it for a store that has names (a file), and is
// empty for one that lists its games itself (the page's list); `failure` says why it stayed.
struct SetAsideOutcome {
    std::string where;
    std::string failure;
};

// The list of kept games is not part of it: natively the folder lists its files and reads
// them one by one (GameFolder::Kept), while the page lists the labels it stored as each game
// was kept, so that a page opened on a hundred kept games reads and replays none of them.
class GameStore {
  public:
    virtual ~GameStore() = default;
    virtual UnfinishedRecord Unfinished() = 0;
    // Moves the unfinished game among the kept games, unfinished; `about` says who played and
    // how far the game got.
    virtual SetAsideOutcome SetAside(const std::string& about) = 0;
};

} // namespace kel
