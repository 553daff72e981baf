#include "app/Program.h"

#include "game/EndOfGame.h"
#include "game/SetUp.h"
#include "game/TurnCycle.h"

#include <memory>

namespace kel {

int RunObservedProgram(Platform& platform,
                       const std::function<void(Console&, const GameState&)>& prepare) {
    // Both records live for the whole run; the game record is large enough to keep off the stack.
    auto console = std::make_unique<Console>(platform);
    auto game = std::make_unique<GameState>();
    if (prepare) {
        prepare(*console, *game);
    }
    try {
        SetUpGame(*game, *console);
        PlayTurns(*game, *console);
        ShowFinalStandings(*game, *console);
    } catch (const ProgramEnded& end) {
        return end.exitStatus;
    }
}

int RunProgram(Platform& platform, const std::function<void(Console&)>& prepare) {
    return RunObservedProgram(platform, [&](Console& console, const GameState&) {
        if (prepare) {
            prepare(console);
        }
    });
}

} // namespace kel
