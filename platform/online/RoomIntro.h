#pragma once

// The screen a room's maker sees before the game's first one where the terminal has no row
// below the game for the room's second status line: the room's code and the line friends
// type, read on the screen itself. The line on standard error is behind the game's screen
// by then, and a terminal's title shows only the first status line, where it shows at all.

#include "platform/Platform.h"

#include <string>
#include <vector>

namespace kel {

// The screen's rows, none longer than the terminal's 80 columns (a long server's line goes
// on in the next row).
std::vector<std::string> RoomIntroRows(const std::string& shownCode, int seat,
                                       const std::string& server);

// Shows `rows` on the text display until a key is pressed, which the game does not get;
// false for a break key: the player leaves the room there.
bool ShowRoomIntro(Platform& shown, const std::vector<std::string>& rows);

} // namespace kel
