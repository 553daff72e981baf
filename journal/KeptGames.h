#pragma once

// One entry of the lists of kept games, decided once for the terminal's --games and the
// page's Games list: when the game was played, who played, how far it got or who won, and
// whether it is finished. Each build only shows the entry its own way.

#include "journal/GameStore.h"
#include "journal/GameSummary.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kel {

struct KeptEntry {
    std::string when;  // "18 Dec 2026 21:40", or the name when it holds no stamp
    std::string about; // "Ann, Bob; move 23 of 48", or why the game cannot be read
    std::string seed;  // as typed; empty when it is not known
    bool finished = false;
};

// A game its keys told: `name` begins with its stamp (20261218-214000) or is the stamp.
KeptEntry EntryOf(const std::string& name, const GameSummary& summary);
// A game whose keys cannot be read; `fault`, when known, says why.
KeptEntry UnreadableEntry(const std::string& name, const std::string& fault = {});
// A game set aside or kept whose story is already told ("Ann, Bob; move 23 of 48").
KeptEntry ToldEntry(const std::string& name, const std::string& about, bool finished);

// A kept game as its keys, read by the journal's rules, tell it; one that cannot be read is
// listed as such, whatever stopped it.
KeptEntry TellKept(const ObservedProgram& program, const KeptRecord& game);

// The page's label: "18 Dec 2026 21:40  Ann, Bob; move 23 of 48".
std::string EntryLabel(const KeptEntry& entry);
// The terminal's entry, numbered as --replay N takes it, with where the game is on the line
// below: "3  18 Dec 2026 21:40  Ann, Bob; won by Bob  seed 123  finished\n    PATH\n".
std::string EntryLines(std::size_t number, const KeptEntry& entry, const std::string& where);

// The list of --games: each game read with `read`, said by `say` as its entry and dropped,
// so that one game's text at a time is held (a list may hold a hundred large journals).
void TellEachKept(const ObservedProgram& program, std::vector<KeptRecord>& games,
                  const std::function<void(KeptRecord&)>& read,
                  const std::function<void(const std::string&)>& say);

// The place in that list of the game --replay asks for: "last" is the first (the list is
// newest first), a number of up to five digits its place as numbered, even 0 or beyond the
// list; nothing for anything else, a file the player names.
std::optional<std::size_t> KeptPlaceAsked(const std::string& asked);

} // namespace kel
