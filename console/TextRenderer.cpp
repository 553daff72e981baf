/*
 * Draws one cell in text mode: the colours come first, then character code + 32, so code 33 shows
 * 'A'.
 */
#include "console/Renderers.h"

namespace kel {

void DrawCellInText(Console& console, Whole row, Whole column, Whole code, int ink, int paper) {
    TextDisplay& text = console.platform.text;
    text.SetColours(ink, paper);
    text.PutCharAt(row, column, static_cast<char>(code + 32));
}

} // namespace kel
