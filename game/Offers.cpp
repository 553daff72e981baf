#include "game/Displays.h"
#include "game/Moves.h"

namespace kel {

namespace {

bool AllCompaniesExist(const GameState& game) {
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (game.CompanySize[k] == 0) {
            return false;
        }
    }
    return true;
}

// The rules of the offer for the board alone; whether the space was already drawn this
// turn is checked first, by the caller.
bool QualifiesForOffer(const GameState& game, std::size_t row, std::size_t column) {
    if (game.Galaxy[row][column] != Empty) {
        return false;
    }
    if (!AllCompaniesExist(game)) {
        return true;
    }
    // Right, left, below, above. Only whether any neighbour matches counts, not the order.
    const std::array<CellCode, 4> neighbours = {
        game.Galaxy[row][column + 1], game.Galaxy[row][column - 1], game.Galaxy[row + 1][column],
        game.Galaxy[row - 1][column]};
    for (const CellCode code : neighbours) {
        if (IsCompanyCode(code)) {
            return true; // extends a lane or merges
        }
    }
    for (const CellCode code : neighbours) {
        if (code == Outpost || code == Star) {
            return false; // would found a sixth company
        }
    }
    return true;
}

Whole CountQualifyingSpaces(const GameState& game) {
    Whole count = 0;
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            if (QualifiesForOffer(game, r, c)) {
                ++count;
            }
        }
    }
    return count;
}

bool AlreadyOffered(const GameState& game, Whole accepted, Single row, Whole column) {
    for (std::size_t i = 1; i <= static_cast<std::size_t>(accepted); ++i) {
        if (game.OfferRow[i] == row && game.OfferColumn[i] == column) {
            return true;
        }
    }
    return false;
}

// Every attempt takes two draws, row first, whether or not the space is accepted.
void DrawOffer(GameState& game, Whole index) {
    const auto i = static_cast<std::size_t>(index);
    for (;;) {
        const Extended rowDraw = game.random.draw(game.drawArgument);
        const Extended columnDraw = game.random.draw(game.drawArgument);
        const Single row = StoreSingle(Floor(rowDraw * BoardRows + 1));
        const auto column = static_cast<Whole>(Floor(columnDraw * BoardColumns + 1));
        game.OfferRow[i] = row;
        game.OfferColumn[i] = column;
        if (AlreadyOffered(game, static_cast<Whole>(index - 1), row, column)) {
            continue;
        }
        if (QualifiesForOffer(game, static_cast<std::size_t>(row),
                              static_cast<std::size_t>(column))) {
            return;
        }
    }
}

} // namespace

// With fewer than five qualifying spaces the drawing stops once all of them are offered,
// so it always ends; with none the game is over.
bool OfferLegalMoves(GameState& game, Console& console) {
    const Whole qualifying = CountQualifyingSpaces(game);
    if (qualifying == 0) {
        return false;
    }
    game.offersMade = qualifying < OfferCount ? qualifying : OfferCount;
    for (Whole i = 1; i <= game.offersMade; ++i) {
        DrawOffer(game, i);
    }
    ShowGalaxyMap(game, console);
    PrintLine(console, "");
    ListOffers(game, console);
    return true;
}

void ListOffers(const GameState& game, Console& console) {
    PrintNameOnNewLine(game, console, game.currentPlayer);
    PrintLine(console, ", here are your legal moves for this turn");
    PrintLine(console, "");
    for (std::size_t i = 1; i <= static_cast<std::size_t>(game.offersMade); ++i) {
        const auto column = static_cast<std::size_t>(game.OfferColumn[i]);
        PrintText(console,
                  NumberText(game.OfferRow[i]) + game.columnLetters.substr(column - 1, 1) + " ");
    }
    PrintLine(console, "");
    PrintLine(console, "");
}

} // namespace kel
