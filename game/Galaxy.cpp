#include "game/Galaxy.h"

namespace kel {

namespace {

// One draw decides one cell: the star is the tenth of twenty equal slices, so the chance
// is 1 in 20 and the galaxy depends on nothing but the seed.
CellCode DrawCell(GameState& game) {
    const Extended v = game.random.draw(game.drawArgument);
    return Floor(v * 20 + 1) == 10 ? Star : Empty;
}

} // namespace

void GenerateGalaxy(GameState& game) {
    for (std::size_t row = 1; row <= BoardRows; ++row) {
        for (std::size_t column = 1; column <= BoardColumns; ++column) {
            game.Galaxy[row][column] = DrawCell(game);
        }
    }
}

} // namespace kel
