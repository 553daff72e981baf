/*
 * Builds the text of a screen that gives a new room's code and join line, cut to the terminal's
 * width, then draws it and waits for one key. PlayInRoom passes the rows from the first step to
 * the second before the game starts, and skips the game on a break key.
 */
#include "platform/online/RoomIntro.h"

#include "journal/KeyFile.h"
#include "platform/terminal/Terminal.h"

namespace kel {

namespace {

void AddRow(std::vector<std::string>& rows, const std::string& row) {
    const auto width = static_cast<std::size_t>(TerminalColumns);
    std::size_t from = 0;
    // The body runs before the test, so an empty row still gives one blank line; with 80 columns,
    // 170 characters become rows of 80, 80 and 10.
    do {
        rows.push_back(row.substr(from, width));
        from += width;
    } while (from < row.size());
}

} // namespace

std::vector<std::string> RoomIntroRows(const std::string& shownCode, int seat,
                                       const std::string& server) {
    std::vector<std::string> rows;
    for (const std::string& row : {
             "Room " + shownCode,
             std::string(),
             "You made this room and play its seat " + std::to_string(seat) + ".",
             std::string("Others join it with:"),
             std::string(),
             "  kelvaranthos --join " + shownCode + "@" + server,
             std::string(),
             std::string("This terminal has no row below the game for that line: during the game"),
             std::string("the terminal's title says the room's code and whose turn it is."),
             std::string(),
             std::string("Press a key to begin (Esc leaves the room)."),
         }) {
        AddRow(rows, row);
    }
    return rows;
}

bool ShowRoomIntro(Platform& shown, const std::vector<std::string>& rows) {
    TextDisplay& text = shown.text;
    text.SetTextMode();
    text.SetColours(7, 0);
    text.Clear();
    // Rows past FewestTerminalRows are dropped, so a very long server name can push the last lines
    // off.
    for (int row = 0; row < static_cast<int>(rows.size()) && row < FewestTerminalRows; ++row) {
        const std::string& line = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < static_cast<int>(line.size()); ++column) {
            text.PutCharAt(row, column, line[static_cast<std::size_t>(column)]);
        }
    }
    text.Present(0); // the cursor's row at the top: a terminal of 24 rows shows the top 24
    std::string key;
    // A wait may end without a key, after 60 seconds or when the room's link wakes the keyboard,
    // so the poll decides. Reading from `shown` keeps this key out of the room's key file.
    while ((key = shown.keyboard.PollKey()).empty()) {
        shown.keyboard.WaitForKey(60);
    }
    text.Clear();
    return !IsBreakKey(key);
}

} // namespace kel
