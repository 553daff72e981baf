#pragma once

// One whole game on the headless platform, answered line by line by a player function, with
// the invariants checked at every line the program waits for and every key kept, so that a
// failure can be replayed with the transcript tool.

#include "console/Console.h"
#include "game/GameState.h"

#include <functional>
#include <optional>
#include <string>

namespace kel {

// The keys of one line: each byte an ordinary key, except 0, which makes the next byte the
// scan code of an extended key. The player function returns no line when it has no more.
using LinePlayer = std::function<std::optional<std::string>(const Console&, const GameState&)>;

struct GameRunOptions {
    // On, the display is drawn and checked against the screen buffer at every line; off, there
    // is no graphics mode and the text display shows nothing (for speed).
    bool drawGraphics = true;
    int lineLimit = 4000; // after so many lines the player is asked no more
    // Called with the keys of each line just before the program reads them.
    std::function<void(const std::string& keys)> onKeys;
};

enum class GameEnd {
    ShutDown,        // the program ended as it should
    KeysRanOut,      // it waited for a key the player did not give
    InvariantBroken, // see `broken`
    NoShutDown,      // it returned without shutting down, or with a status other than 0
};

struct GameOutcome {
    GameEnd end = GameEnd::ShutDown;
    std::string broken; // the broken invariant and the state, for InvariantBroken
    std::string keys;   // every key given, in the form of `LinePlayer` lines
    int lines = 0;
};

GameOutcome RunGame(const LinePlayer& player, const GameRunOptions& options);

// Keys in the form above as a key file for the transcript tool.
std::string KeyFileText(const std::string& keys);

} // namespace kel
