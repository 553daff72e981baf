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

} // namespace kel
