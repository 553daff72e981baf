/*
 * Asks the current player for a move until the answer names a space offered this turn. An answer
 * starting with M or S shows the map or the holdings, lists the offers again and asks once more.
 * The offers must be drawn first: with none, no answer could end the loop.
 */
#include "game/Displays.h"
#include "game/Moves.h"

namespace kel {

namespace {

const std::string MovePrompt = "What is your move ";
const std::string NotUnderstood = "I didn't understand that - try again ";
const std::string NotOffered = "That space was not included in the list...";

bool LooksLikeMove(const std::string& text) {
    return text.size() == 2 && text[1] >= 'A' && text[1] <= 'L';
}

// Tests the row and column already stored in game, so ReadMove sets both before calling; offer
// slots count from 1.
bool IsOffered(const GameState& game) {
    for (std::size_t i = 1; i <= static_cast<std::size_t>(game.offersMade); ++i) {
        if (game.OfferRow[i] == game.moveRow && game.OfferColumn[i] == game.moveColumn) {
            return true;
        }
    }
    return false;
}

} // namespace

void ReadMove(GameState& game, Console& console) {
    for (;;) {
        std::string text = UpperCase(ReadLine(console, MovePrompt));
        if (text.empty()) {
            text.push_back('S'); // the empty answer asks for the stock
        }
        if (text[0] == 'M') {
            ShowGalaxyMap(game, console);
            ListOffers(game, console);
            continue;
        }
        if (text[0] == 'S') {
            ShowHoldings(game, console, game.currentPlayer);
            ListOffers(game, console);
            continue;
        }
        if (!LooksLikeMove(text)) {
            PrintLine(console, NotUnderstood);
            continue;
        }
        // Any first character other than a digit 1 to 9 reads as row 0, which no offer has.
        game.moveRow = StoreSingle(NumericValue(text.substr(0, 1)));
        // A is 65 in ASCII, so A gives column 1 and L gives 12.
        game.moveColumn = static_cast<Whole>(text[1] - 64);
        if (IsOffered(game)) {
            return;
        }
        PrintLine(console, NotOffered);
    }
}

} // namespace kel
