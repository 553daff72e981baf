#pragma once

// What a kept game's keys say about it, for the lists of games (the terminal's --games and
// the page's): who played, with which seed, how far it got and who won. The keys are played
// through the program with nothing shown, as a resumed game is.

#include "console/Console.h"
#include "game/GameState.h"
#include "journal/KeyFile.h"
#include "journal/Resume.h"
#include "platform/Platform.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kel {

// The whole program, with the console and the game record shown to the hook before it starts.
using ObservedHook = std::function<void(Console&, const GameState&)>;
using ObservedProgram = std::function<int(Platform&, const ObservedHook&)>;
// The same program for what follows only its console (a game watched, a quiet replay).
GameProgram Unobserved(const ObservedProgram& program);

struct GameSummary {
    std::vector<std::string> players; // as typed, in the order of their turns
    std::string seed;                 // the number typed for the galaxy, as typed
    int move = 0;                     // the move reached, 1 to 48; 0 before the first
    bool ended = false;               // the final standings were shown
    std::string winner; // the largest net worth; empty when the game has not ended, or no
                        // honest players remained
};

// "18 Dec 2026 21:40" (or "18 Dec 21:40") for a name that begins with the stamp
// 20261218-214000; the name itself when it does not.
std::string StampText(const std::string& name, bool withYear = true);

// Tells the game of a quiet replay as it goes, looking whenever the program asks for a key,
// as the player would: given to the program as its keyboard, over the replay's own.
class SummaryWatch final : public Keyboard {
  public:
    SummaryWatch(ResumingPlatform& replay, const KeyList& journal, GameSummary& into)
        : resuming(replay), keys(journal), summary(into) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;
    void Watch(const Console& shown, const GameState& record) {
        console = &shown;
        game = &record;
    }

  private:
    void Look();

    ResumingPlatform& resuming;
    const KeyList& keys;
    GameSummary& summary;
    const Console* console = nullptr;
    const GameState* game = nullptr;
};

GameSummary DescribeGame(const ObservedProgram& program, const KeyList& keys);
GameSummary DescribeGame(const ObservedProgram& program, const std::vector<std::string>& keys);

// What one quiet replay of a journal tells: the summary, and where the game ends when it
// ends among the keys (see `WhereGameEnds`).
struct JournalStory {
    GameSummary summary;
    std::optional<JournalEnd> end;
    std::optional<std::size_t> keysRead; // when the game ended among the keys
};
JournalStory TellJournal(const ObservedProgram& program, const JournalKeys& journal);

// "Ann, Bob; move 23 of 48", "Ann, Bob; won by Bob", "Ann, Bob; no honest players remained".
std::string DescribeProgress(const GameSummary& summary);

} // namespace kel
