#pragma once

// The journal's folder as the store of the games (journal/GameStore.h): the unfinished game's
// file and the marks beside it, read with the journal's rules (platform/real/Journal.h).

#include "journal/GameStore.h"
#include "platform/real/Journal.h"

#include <string>

namespace kel {

class GameFolder final : public GameStore {
  public:
    // `journal`, the new game's, is the one that moves the stopped game aside: it holds the
    // folder's lock.
    GameFolder(std::string path, Journal& journal) : folder(std::move(path)), kept(journal) {}
    UnfinishedRecord Unfinished() override;
    SetAsideOutcome SetAside(const std::string& about) override;

  private:
    std::string folder;
    Journal& kept;
};

} // namespace kel
