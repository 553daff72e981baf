#include "journal/GameEnd.h"

#include <string_view>

namespace kel {

namespace {

constexpr std::string_view ExitPrompt = "Press return to exit";

} // namespace

bool CursorRowBeginsWith(const Console& console, std::string_view text) {
    if (console.cursorRow < 0 || console.cursorRow >= ScreenRows) {
        return false;
    }
    // Looked at before every key of a replayed journal: the cells are read where they are.
    const auto& row = console.ScreenBuffer[static_cast<std::size_t>(console.cursorRow)];
    std::size_t first = 0;
    while (first < row.size() && row[first].code == 0) {
        ++first;
    }
    if (first + text.size() > row.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (row[first + i].code + 32 != static_cast<unsigned char>(text[i])) {
            return false;
        }
    }
    return true;
}

bool ShowsTheEnd(const Console& console) {
    // The prompt begins its row, so no answer typed elsewhere can pass for it.
    return CursorRowBeginsWith(console, ExitPrompt);
}

} // namespace kel
