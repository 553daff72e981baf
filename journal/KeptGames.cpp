/*
 * Turns kept games into the entries and lines of a list, replaying their keys where a summary is
 * needed, and turns what the player asks for back into a place in that list. Places count from 1
 * in both directions, so the number printed beside a game is the one to ask for.
 */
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
    // A text that ParseJournal rejects becomes an unreadable entry, so one bad game does not stop
    // the list.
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

void TellEachKept(const ObservedProgram& program, std::vector<KeptRecord>& games,
                  const std::function<void(KeptRecord&)>& read,
                  const std::function<void(const std::string&)>& say) {
    for (std::size_t i = 0; i < games.size(); ++i) {
        read(games[i]);
        say(EntryLines(i + 1, TellKept(program, games[i]), games[i].where));
        // Released once its lines are said, so that texts do not pile up over a long list.
        games[i].text.reset();
    }
}

std::optional<std::size_t> KeptPlaceAsked(const std::string& asked) {
    if (asked == "last") {
        return 1;
    }
    // At most five digits keep std::stoi within int, and signs and spaces are refused: "12" gives
    // 12, while "-1" and "123456" give nothing.
    const bool number = !asked.empty() && asked.size() < 6 &&
                        asked.find_first_not_of("0123456789") == std::string::npos;
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoi(asked));
}

} // namespace kel
