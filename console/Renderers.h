#pragma once

// The two ways of putting one cell of the screen buffer on the display. Only the refresh of
// the screen buffer calls them; the code is the one to show (after the capitals view).

#include "console/Console.h"

namespace kel {

void DrawCellInGraphics(Console& console, Whole row, Whole column, Whole code, int ink, int paper);
void DrawCellInText(Console& console, Whole row, Whole column, Whole code, int ink, int paper);

} // namespace kel
