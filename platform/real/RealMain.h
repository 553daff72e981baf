#pragma once

// The start of a program on the real platform: the options, the displays, the journal of
// the game's keys, the exit status. The game's entry and the platform's own test program
// share it.

#include "platform/Platform.h"
#include "platform/real/Resume.h"

namespace kel {

struct GameState;

// The program, shown the game record too: the seats follow the game from it.
using ObservedHook = std::function<void(Console&, const GameState&)>;
using ObservedProgram = std::function<int(Platform&, const ObservedHook&)>;

// Exit status: that of `program`; 0 after --help or --version; 1 when there is neither a
// terminal nor a graphical display, or no unfinished game for --resume; 2 for a command
// line that is not understood and for a key file that --resume or --replay cannot play.
int RunOnRealPlatform(int argc, char** argv, const ObservedProgram& program);

} // namespace kel
