// Prints how the built-in font draws each character of its argument: 16 rows of 8 pixels,
// "#" for ink and "." for paper, so that the window test can compare a screenshot with it.

#include "console/Console.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kel_glyph_rows TEXT\n", stderr);
        return 2;
    }
    const kel::GlyphTable& font = kel::BuiltInGlyphTable();
    for (const char character : std::string(argv[1])) {
        const kel::Glyph& glyph = font[static_cast<std::size_t>(character - 32)];
        for (int row = 0; row < kel::CellHeight; ++row) {
            const unsigned word = glyph[static_cast<std::size_t>(row / 2)];
            const unsigned bits = row % 2 == 0 ? word >> 8 : word & 0xFFu;
            for (int bit = 7; bit >= 0; --bit) {
                std::fputc(((bits >> bit) & 1u) != 0 ? '#' : '.', stdout);
            }
            std::fputc('\n', stdout);
        }
    }
    return 0;
}
