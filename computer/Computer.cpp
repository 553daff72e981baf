#include "computer/Computer.h"

namespace kel {

PublicGame PublicPartOf(const GameState& game) {
    PublicGame view;
    view.Galaxy = game.Galaxy;
    view.CompanyName = game.CompanyName;
    view.SharePrice = game.SharePrice;
    view.CompanySize = game.CompanySize;
    view.PlayerName = game.PlayerName;
    view.Cash = game.Cash;
    view.Holdings = game.Holdings;
    view.FraudCounter = game.FraudCounter;
    view.playerCount = game.playerCount;
    view.currentPlayer = game.currentPlayer;
    view.turnNumber = game.turnNumber;
    view.OfferRow = game.OfferRow;
    view.OfferColumn = game.OfferColumn;
    view.offersMade = game.offersMade;
    view.columnLetters = game.columnLetters;
    return view;
}

// A first player to build the seats on: the first space offered, no orders. The levels'
// own play replaces it.
std::string ComputerAnswer(ComputerLevel, const PublicGame& game, const ComputerPrompt& prompt) {
    switch (prompt.kind) {
    case PromptKind::Name:
        return "Computer " + std::to_string(prompt.player);
    case PromptKind::Move:
        return std::to_string(static_cast<int>(game.OfferRow[1])) +
               static_cast<char>('A' + game.OfferColumn[1] - 1);
    case PromptKind::ShareOrder:
    case PromptKind::Return:
        return "";
    }
    return "";
}

} // namespace kel
