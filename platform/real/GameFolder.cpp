/*
 * Turns journal files into the records of a game store. An unfinished or named journal is read
 * together with its marks, while kept games are listed by path first and read one by one. Only
 * setting a game aside needs a Journal, whose failure becomes the reason given.
 */
#include "platform/real/GameFolder.h"

namespace kel {

namespace {

UnfinishedRecord Recorded(const std::string& path, UnfinishedGame game) {
    UnfinishedRecord stored;
    stored.path = path;
    stored.text = std::move(game.content);
    stored.error = std::move(game.error);
    if (stored.error.empty() && (!stored.text || stored.text->empty())) {
        return stored; // no game: its marks are nobody's
    }
    stored.stamp = GameStamp(LastWritten(stored.path));
    JournalMarks marks = ReadMarks(stored.path);
    // The journal's own error comes first; one in the marks is told only when the journal was
    // read.
    if (stored.error.empty()) {
        stored.error = std::move(marks.error);
    }
    stored.seats = std::move(marks.seats);
    stored.startedInText = marks.startedInText;
    return stored;
}

} // namespace

UnfinishedRecord GameFolder::Unfinished() {
    return Recorded(folder + "/unfinished.keys", ReadUnfinished(folder));
}

UnfinishedRecord JournalRecord(const std::string& path) {
    return Recorded(path, ReadJournalFile(path));
}

SetAsideOutcome GameFolder::SetAside(const std::string&) {
    if (kept == nullptr) {
        return {"", "no game of this program holds the folder's lock"};
    }
    // Also true when there was no game to move, so the path given back can be empty without a
    // reason.
    if (MoveUnfinishedAside(*kept)) {
        return {kept->movedAside, ""};
    }
    return {"", kept->failure};
}

std::vector<KeptRecord> GameFolder::Kept(std::string& why) const {
    std::vector<KeptRecord> games;
    for (const std::string& path : KeptGameFiles(folder, &why)) {
        KeptRecord game;
        game.name = path.substr(path.rfind('/') + 1);
        game.where = path;
        games.push_back(std::move(game));
    }
    return games;
}

void ReadKept(KeptRecord& game) {
    UnfinishedGame file = ReadJournalFile(game.where);
    game.error = std::move(file.error);
    // A file gone since it was listed leaves neither an error nor a text.
    game.text = game.error.empty() ? std::move(file.content) : std::nullopt;
}

} // namespace kel
