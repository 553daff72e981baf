#include "journal/GameEnd.h"

#include <string>
#include <string_view>

namespace kel {

namespace {

constexpr std::string_view ExitPrompt = "Press return to exit";

} // namespace

bool ShowsTheEnd(const Console& console) {
    if (console.cursorRow < 0 || console.cursorRow >= ScreenRows) {
        return false;
    }
    std::string row;
    for (const ScreenCell& cell :
         console.ScreenBuffer[static_cast<std::size_t>(console.cursorRow)]) {
        row += static_cast<char>(cell.code + 32);
    }
    // The prompt begins its row, so no answer typed elsewhere can pass for it.
    const std::size_t first = row.find_first_not_of(' ');
    return first != std::string::npos && row.compare(first, ExitPrompt.size(), ExitPrompt) == 0;
}

} // namespace kel
