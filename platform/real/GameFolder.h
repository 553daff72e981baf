#pragma once

// The journal's folder as the store of the games (journal/GameStore.h): the unfinished game's
// file and the marks beside it, read with the journal's rules (platform/real/Journal.h).

#include "journal/GameStore.h"
#include "platform/real/Journal.h"

#include <string>
#include <vector>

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

// The games kept in the folder's games/, newest first, each read by the journal's rules;
// `why` says why there is no list (a link or a file where the folder should be).
std::vector<KeptRecord> KeptInFolder(const std::string& folder, std::string& why);

} // namespace kel
