#pragma once

// Test support: the console's screen buffer as text, 25 lines with trailing blanks removed,
// so that a test can compare whole screens and a failure shows the screen that went wrong.

#include "console/Console.h"

#include <string>
#include <vector>

namespace kel::test {

inline std::string BufferRow(const Console& console, int row) {
    std::string line;
    for (const ScreenCell& cell : console.ScreenBuffer[static_cast<std::size_t>(row)]) {
        line += static_cast<char>(cell.code + 32);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

inline std::vector<std::string> ScreenLines(const Console& console) {
    std::vector<std::string> lines;
    for (int row = 0; row < ScreenRows; ++row) {
        lines.push_back(BufferRow(console, row));
    }
    return lines;
}

// The screen as one text, a line end after each of the 25 rows.
inline std::string ScreenText(const Console& console) {
    std::string text;
    for (const std::string& line : ScreenLines(console)) {
        text += line + "\n";
    }
    return text;
}

// The expected screen of a test: the given lines, padded with empty lines to 25 rows.
inline std::string Screen(const std::vector<std::string>& rows) {
    std::string text;
    for (int row = 0; row < ScreenRows; ++row) {
        text += (static_cast<std::size_t>(row) < rows.size() ? rows[static_cast<std::size_t>(row)] : "") + "\n";
    }
    return text;
}

} // namespace kel::test
