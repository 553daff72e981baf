#include "game/Displays.h"

namespace kel {

namespace {

// The ring's code 0 never reaches the map, but it would show like an empty space.
char SymbolOf(CellCode code) {
    return code <= Empty ? CellSymbols[0] : CellSymbols[code - 1];
}

void PrintMapRow(const GameState& game, Console& console, std::size_t row) {
    PrintText(console, std::string(11, ' ') + NumberText(static_cast<Single>(row)) + " ");
    for (std::size_t column = 1; column <= BoardColumns; ++column) {
        PrintText(console, " ");
        PrintText(console, std::string(1, SymbolOf(game.Galaxy[row][column])) + " ");
    }
    PrintLine(console, "");
}

} // namespace

void ShowAnnouncement(Console& console) {
    // The bell's line end also closes a line the cursor stands in the middle of.
    PrintLine(console, std::string(1, '\a'));
    TabTo(console, 22);
    PrintLine(console, "Special announcement !!!");
    PrintLine(console, "");
    PrintLine(console, "");
}

void ShowGalaxyMap(const GameState& game, Console& console) {
    ClearScreen(console);
    TabTo(console, 22);
    PrintLine(console, "Map of the Galaxy");
    TabTo(console, 21);
    PrintLine(console, "*******************");
    TabTo(console, 13);
    PrintLine(console, " A  B  C  D  E  F  G  H  I  J  K  L");
    for (std::size_t row = 1; row <= BoardRows; ++row) {
        PrintMapRow(game, console, row);
    }
}

// A price of exactly 100 is how a company off the board is told apart: one on the board
// never has it.
void ShowHoldings(const GameState& game, Console& console, Whole player) {
    const auto p = static_cast<std::size_t>(player);
    ClearScreen(console);
    PrintLine(console, "");
    PrintText(console, "Stock");
    TabTo(console, 30);
    PrintText(console, "Price per Share");
    TabTo(console, 50);
    PrintLine(console, "Your Holdings");
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (game.SharePrice[k] == InitialSharePrice) {
            continue;
        }
        PrintText(console, game.CompanyName[k]);
        NextZone(console);
        TabTo(console, 30);
        PrintText(console, NumberText(game.SharePrice[k]));
        TabTo(console, 50);
        PrintLine(console, NumberText(game.Holdings[p][k]));
    }
}

} // namespace kel
