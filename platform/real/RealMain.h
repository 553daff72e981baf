#pragma once

// The start of a program on the real platform: the options, the displays, the exit status.
// The game's entry and the platform's own test program share it.

#include "platform/Platform.h"

#include <functional>

namespace kel {

// Exit status: that of `program`; 0 after --help or --version; 1 when there is neither a
// terminal nor a graphical display; 2 for a command line that is not understood.
int RunOnRealPlatform(int argc, char** argv, const std::function<int(Platform&)>& program);

} // namespace kel
