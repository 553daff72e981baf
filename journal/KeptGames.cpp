#include "journal/KeptGames.h"

#include "journal/KeyFile.h"

namespace kel {

KeptEntry EntryOf(const std::string& name, const GameSummary& summary) {
    return KeptEntry{StampText(name), DescribeProgress(summary), summary.seed, summary.ended};
}

KeptEntry UnreadableEntry(const std::string& name, const std::string& fault) {
    return KeptEntry{StampText(name), fault.empty() ? "cannot be read" : "cannot be read: " + fault,
                     "", false};
}

KeptEntry ToldEntry(const std::string& name, const std::string& about, bool finished) {
    return KeptEntry{StampText(name), about, "", finished};
}

KeptEntry TellKept(const ObservedProgram& program, const KeptRecord& game) {
    if (!game.text) {
        return UnreadableEntry(game.name);
    }
    try {
        return EntryOf(game.name, DescribeGame(program, ParseJournal(*game.text).keys));
    } catch (const KeyFileError&) {
        return UnreadableEntry(game.name);
    }
}

std::string EntryLabel(const KeptEntry& entry) {
    return entry.when + "  " + entry.about;
}

std::string EntryLines(std::size_t number, const KeptEntry& entry, const std::string& where) {
    return std::to_string(number) + "  " + EntryLabel(entry) + "  seed " +
           (entry.seed.empty() ? "-" : entry.seed) + "  " +
           (entry.finished ? "finished" : "unfinished") + "\n    " + where + "\n";
}

} // namespace kel
