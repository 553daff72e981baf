#include "console/Renderers.h"

#include <cstddef>

namespace kel {

namespace {

// A zero byte is a pixel row of paper only and costs nothing.
void DrawGlyphRow(GraphicsDisplay& graphics, int x, int y, unsigned bits, int ink) {
    if (bits != 0) {
        graphics.SetPixelRow(x, y, bits, ink);
    }
}

} // namespace

void DrawCellInGraphics(Console& console, Whole row, Whole column, Whole code, int ink, int paper) {
    GraphicsDisplay& graphics = console.platform.graphics;
    const int x = CellWidth * column;
    const int y = CellHeight * row + TextAreaTop;
    graphics.FillRect(x, y, x + CellWidth - 1, y + CellHeight - 1, paper);
    if (code < 0 || code >= GlyphCount) {
        return;
    }
    const Glyph& glyph = console.GlyphFont[static_cast<std::size_t>(code)];
    for (int k = 0; k < GlyphWords; ++k) {
        const unsigned word = glyph[static_cast<std::size_t>(k)];
        DrawGlyphRow(graphics, x, y + 2 * k, word >> 8, ink);
        DrawGlyphRow(graphics, x, y + 2 * k + 1, word & 0xFFu, ink);
    }
}

} // namespace kel
