/*
 * Plays a journal's keys through the whole program on a headless platform and gathers from the
 * console and the game record who played, the seed, the move reached and the winner. The program
 * is given SummaryWatch as its keyboard, so each poll for a key first updates the summary and then
 * goes on to the replay. Nothing is gathered until Watch has supplied the console and the record.
 * The text functions turn a summary or a stamped name into words for the lists.
 */
#include "journal/GameSummary.h"

#include "journal/GameEnd.h"
#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

namespace kel {

namespace {

constexpr std::string_view SeedPrompt = "Type a 3 digit number";
const std::string Enter(1, '\r');

std::string CursorRowText(const Console& console) {
    std::string row;
    if (console.cursorRow >= 0 && console.cursorRow < ScreenRows) {
        // Cell codes lie 32 below their characters, so 0 becomes a space and 33 becomes 'A'.
        for (const ScreenCell& cell :
             console.ScreenBuffer[static_cast<std::size_t>(console.cursorRow)]) {
            row += static_cast<char>(cell.code + 32);
        }
    }
    return row;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The keys played quietly, as a resumed game's are, on a machine with no keys of its own.
JournalStory Replay(const ObservedProgram& program, const KeyList& keys) {
    JournalStory story;
    auto machine = std::make_unique<HeadlessPlatform>();
    auto resuming = std::make_unique<ResumingPlatform>(machine->platform, keys);
    SummaryWatch observer(*resuming, keys, story.summary);
    Platform& replay = resuming->Bundle();
    Platform observed{replay.graphics, replay.text, observer, replay.clock, replay.speaker};
    // A game stopped midway leaves the program by KeysExhausted; the summary then stands as the
    // last look left it.
    try {
        program(observed, [&](Console& console, const GameState& game) {
            resuming->Attach(console);
            observer.Watch(console, game);
        });
    } catch (const KeysExhausted&) {
    }
    // Set only when the replay never handed over, which is how TellJournal knows that the game
    // ended among its keys.
    story.keysRead = resuming->HandedOver() ? std::nullopt : std::optional(resuming->KeysRead());
    return story;
}

} // namespace

std::string SummaryWatch::PollKey() {
    if (console != nullptr && game != nullptr) {
        // Looks before the key is taken, so that KeysRead() is still the index of the key this
        // poll is about to return.
        Look();
    }
    return resuming.Bundle().keyboard.PollKey();
}

void SummaryWatch::WaitForKey(double maxSeconds) {
    resuming.Bundle().keyboard.WaitForKey(maxSeconds);
}

void SummaryWatch::Look() {
    const std::size_t next = resuming.KeysRead();
    // The answer at the seed's prompt is on its row when its Enter comes.
    if (next < keys.size() && keys[next] == Enter && CursorRowBeginsWith(*console, SeedPrompt)) {
        const std::string row = Trimmed(CursorRowText(*console));
        // A row reading "Type a 3 digit number? 123" gives "123"; one without a question mark
        // gives an empty seed.
        const std::size_t mark = row.find('?');
        summary.seed = mark == std::string::npos ? "" : Trimmed(row.substr(mark + 1));
    }
    // Those who sat down: a player exposed later leaves the table, not the game's story.
    if (game->turnNumber <= 1) {
        // Rebuilt at each look until turn 2, so names typed since the last look come in without
        // duplicates.
        summary.players.clear();
        for (Whole p = 1; p <= game->playerCount; ++p) {
            summary.players.push_back(game->PlayerName[static_cast<std::size_t>(p)]);
        }
    }
    // turnNumber passes MoveLimit once the last move is over, so 49 is told as 48.
    summary.move = std::min(static_cast<int>(game->turnNumber), MoveLimit);
    if (!summary.ended && ShowsTheEnd(*console)) {
        summary.ended = true;
        // An empty winner lets the first player in even with a worth below zero; after that only a
        // strictly larger worth replaces it. With 300, 500 and 500 the second player wins.
        Extended best = 0;
        for (Whole p = 1; p <= game->playerCount; ++p) {
            const auto slot = static_cast<std::size_t>(p);
            const Extended worth = static_cast<Extended>(game->Cash[slot]) +
                                   static_cast<Extended>(game->StockValue[slot]);
            // Only after the last move: "no honest players remain" ends the game earlier.
            if (game->turnNumber > MoveLimit && (summary.winner.empty() || worth > best)) {
                best = worth;
                summary.winner = game->PlayerName[slot];
            }
        }
    }
}

GameSummary DescribeGame(const ObservedProgram& program, const KeyList& keys) {
    return Replay(program, keys).summary;
}

GameSummary DescribeGame(const ObservedProgram& program, const std::vector<std::string>& keys) {
    return DescribeGame(program, KeyList(keys));
}

JournalStory TellJournal(const ObservedProgram& program, const JournalKeys& journal) {
    JournalStory story = Replay(program, journal.keys);
    if (story.keysRead) {
        story.end = EndAtKey(journal, *story.keysRead);
    }
    return story;
}

std::string StampText(const std::string& name, bool withYear) {
    static const std::array<std::string, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The size is tested first, so a short name never moves the iterators past its end.
    const auto digits = [&](std::size_t from, std::size_t count) {
        return name.size() >= from + count &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                           name.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // Characters after the fifteenth are ignored, so a name may carry more than its stamp.
    if (!digits(0, 8) || name.size() < 15 || name[8] != '-' || !digits(9, 6)) {
        return name;
    }
    const int month = std::stoi(name.substr(4, 2));
    // The month indexes the table, so 00 or 13 gives the name back unchanged.
    if (month < 1 || month > 12) {
        return name;
    }
    const std::string day = name.substr(6, 2);
    return (day[0] == '0' ? day.substr(1) : day) + " " +
           Months[static_cast<std::size_t>(month - 1)] + (withYear ? " " + name.substr(0, 4) : "") +
           " " + name.substr(9, 2) + ":" + name.substr(11, 2);
}

std::string DescribeProgress(const GameSummary& summary) {
    std::string text;
    for (const std::string& player : summary.players) {
        if (!player.empty()) { // a name not typed yet
            text += (text.empty() ? "" : ", ") + player;
        }
    }
    if (!text.empty()) {
        text += "; ";
    }
    if (summary.ended) {
        return text +
               (summary.winner.empty() ? "no honest players remained" : "won by " + summary.winner);
    }
    return text + "move " + std::to_string(summary.move) + " of " + std::to_string(MoveLimit);
}

GameProgram Unobserved(const ObservedProgram& program) {
    // The program is captured by value because the returned function can outlive the argument.
    return [program](Platform& platform, const ConsoleHook& hook) {
        return program(platform, [&](Console& console, const GameState&) {
            if (hook) {
                hook(console);
            }
        });
    };
}

} // namespace kel
