#include "app/Program.h"

#include "game/EndOfGame.h"
#include "game/GameState.h"
#include "game/SetUp.h"
#include "game/TurnCycle.h"

#include <memory>

namespace kel {

int RunProgram(Platform& platform, const std::function<void(Console&)>& prepare) {
    // Both records live for the whole run; the game record is large enough to keep off the stack.
    auto console = std::make_unique<Console>(platform);
    auto game = std::make_unique<GameState>();
    if (prepare) {
        prepare(*console);
    }
    try {
        SetUpGame(*game, *console);
        PlayTurns(*game, *console);
        ShowFinalStandings(*game, *console);
    } catch (const ProgramEnded& end) {
        return end.exitStatus;
    }
}

} // namespace kel
