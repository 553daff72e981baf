#include "platform/real/GameFolder.h"

namespace kel {

UnfinishedRecord GameFolder::Unfinished() {
    UnfinishedRecord stored;
    stored.path = folder + "/unfinished.keys";
    UnfinishedGame game = ReadUnfinished(folder);
    stored.text = std::move(game.content);
    stored.error = std::move(game.error);
    if (stored.error.empty() && (!stored.text || stored.text->empty())) {
        return stored; // no game: its marks are nobody's
    }
    stored.stamp = GameStamp(LastWritten(stored.path));
    JournalMarks marks = ReadMarks(stored.path);
    if (stored.error.empty()) {
        stored.error = std::move(marks.error);
    }
    stored.seats = std::move(marks.seats);
    stored.startedInText = marks.startedInText;
    return stored;
}

SetAsideOutcome GameFolder::SetAside(const std::string&) {
    if (MoveUnfinishedAside(kept)) {
        return {kept.movedAside, ""};
    }
    return {"", kept.failure};
}

std::vector<KeptRecord> KeptInFolder(const std::string& folder, std::string& why) {
    std::vector<KeptRecord> games;
    for (const std::string& path : KeptGameFiles(folder, &why)) {
        KeptRecord game;
        UnfinishedGame file = ReadJournalFile(path);
        if (file.error.empty()) {
            game.text = std::move(file.content);
        }
        game.name = path.substr(path.rfind('/') + 1);
        game.where = path;
        games.push_back(std::move(game));
    }
    return games;
}

} // namespace kel
