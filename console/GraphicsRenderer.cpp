#include "console/Renderers.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kel {

void DrawCellInGraphics(Console& console, Whole row, Whole column, Whole code, int ink, int paper) {
    std::array<std::uint8_t, CellHeight> pixelRows{};
    if (code >= 0 && code < GlyphCount) {
        // Word k holds two pixel rows: its high byte is row 2k, its low byte row 2k + 1.
        const Glyph& glyph = console.GlyphFont[static_cast<std::size_t>(code)];
        for (std::size_t k = 0; k < GlyphWords; ++k) {
            pixelRows[2 * k] = static_cast<std::uint8_t>(glyph[k] >> 8);
            pixelRows[2 * k + 1] = static_cast<std::uint8_t>(glyph[k] & 0xFFu);
        }
    }
    console.platform.graphics.DrawCell(CellWidth * column, CellHeight * row + TextAreaTop,
                                       pixelRows, ink, paper);
}

} // namespace kel
