#include "platform/real/RealMain.h"

#include "platform/real/Options.h"
#include "platform/real/RealPlatform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kel {

namespace {

constexpr int NoDisplayStatus = 1;
constexpr int UsageStatus = 2;

constexpr const char* NoDisplayMessage =
    "kelvaranthos: nothing to play on: standard input and output are not a terminal and no "
    "graphical display can be opened (is DISPLAY or WAYLAND_DISPLAY set?)\n";

} // namespace

int RunOnRealPlatform(int argc, char** argv, const std::function<int(Platform&)>& program) {
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandAction::ShowHelp:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case CommandAction::ShowVersion:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case CommandAction::Refuse:
        std::fprintf(stderr, "kelvaranthos: %s\n", line.error.c_str());
        std::fputs(UsageText().c_str(), stderr);
        return UsageStatus;
    case CommandAction::Run:
        break;
    }
    RealPlatform real(line.settings);
    if (!real.CanShowAnything()) {
        std::fputs(NoDisplayMessage, stderr);
        return NoDisplayStatus;
    }
    const int status = program(real.Bundle());
    if (real.FoundNoDisplay()) {
        std::fputs(NoDisplayMessage, stderr);
        return NoDisplayStatus;
    }
    return status;
}

} // namespace kel
