/*
 * Closes the game: rings the bell, values each player's shares, prints one row per player and
 * shuts the program down. ValueStock leaves its totals in the game record, and the table reads
 * them back from there, so valuing has to come before printing. Rows come out in slot order and no
 * winner is picked out.
 */
#include "game/EndOfGame.h"

#include "game/Displays.h"

namespace kel {

namespace {

void PrintBell(Console& console) { PrintLine(console, "\a"); }

std::string Dollars(Single amount) { return "$" + NumberText(amount); }

// The value of a player's shares at today's prices, added company by company into the
// stored single-precision figure.
void ValueStock(GameState& game, Whole player) {
    const auto p = static_cast<std::size_t>(player);
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        // The sum starts from what StockValue already holds, so a second call for the same player
        // would count the shares twice. Starting at 0, 10 shares at 300 and 5 at 200 give 3000,
        // then 4000.
        game.StockValue[p] = StoreSingle(static_cast<Extended>(game.StockValue[p]) +
                                         static_cast<Extended>(game.Holdings[p][k]) *
                                             static_cast<Extended>(game.SharePrice[k]));
    }
}

} // namespace

void ShowFinalStandings(GameState& game, Console& console) {
    ClearScreen(console);
    ShowAnnouncement(console);
    Pause(console, 500);
    PrintBell(console);
    Pause(console, 500);
    PrintBell(console);
    TabTo(console, 10);
    NextZone(console);
    PrintLine(console, " The game is over - here are the final standings");
    PrintEmptyLines(console, 4);
    PrintBell(console);

    PrintText(console, "Player");
    TabTo(console, 10);
    PrintText(console, "Cash Value of Stock");
    TabTo(console, 33);
    PrintText(console, "Cash On Hand");
    TabTo(console, 50);
    PrintLine(console, "Net Worth");
    PrintLine(console, "");

    for (Whole p = 1; p <= game.playerCount; ++p) {
        ValueStock(game, p);
    }
    for (Whole p = 1; p <= game.playerCount; ++p) {
        const auto slot = static_cast<std::size_t>(p);
        const Single netWorth = StoreSingle(static_cast<Extended>(game.Cash[slot]) +
                                            static_cast<Extended>(game.StockValue[slot]));
        // The line before was already ended, so the line end printed here leaves an empty row
        // above each name.
        PrintNameOnNewLine(game, console, p);
        TabTo(console, 10);
        PrintText(console, Dollars(game.StockValue[slot]));
        TabTo(console, 33);
        PrintText(console, Dollars(game.Cash[slot]));
        TabTo(console, 50);
        PrintLine(console, Dollars(netWorth));
    }
    PrintEmptyLines(console, 4);
    // The answer is not looked at. ShutDown must not return, because the header declares this
    // function [[noreturn]].
    ReadLine(console, "Press return to exit");
    ShutDown(console);
}

} // namespace kel
