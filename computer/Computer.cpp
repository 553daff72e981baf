#include "computer/Computer.h"

#include "computer/Model.h"
#include "computer/Thinking.h"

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
    view.FraudSeen = game.FraudSeen;
    view.playerCount = game.playerCount;
    view.currentPlayer = game.currentPlayer;
    view.turnNumber = game.turnNumber;
    view.OfferRow = game.OfferRow;
    view.OfferColumn = game.OfferColumn;
    view.offersMade = game.offersMade;
    view.columnLetters = game.columnLetters;
    return view;
}

namespace {

// Star names, none of them a company's: the first that no earlier player has taken.
std::string ChooseName(ComputerLevel level, const PublicGame& game, Whole player) {
    static const char* const strong[] = {"Vega", "Rigel", "Mira", "Lyra", "Orion", "Nova"};
    static const char* const easy[] = {"Pip", "Tam", "Kit", "Bo", "Dot", "Ned"};
    const char* const* names = level == ComputerLevel::Strong ? strong : easy;
    for (int attempt = 0;; ++attempt) {
        std::string name = names[attempt % 6];
        if (attempt >= 6) {
            name += " " + std::to_string(attempt / 6 + 1);
        }
        bool taken = false;
        for (Whole p = 1; p < player && p <= MaxPlayers; ++p) {
            taken =
                taken || UpperCase(game.PlayerName[static_cast<std::size_t>(p)]) == UpperCase(name);
        }
        if (!taken) {
            return name;
        }
    }
}

} // namespace

std::string ComputerAnswer(ComputerLevel level, const PublicGame& game,
                           const ComputerPrompt& prompt) {
    switch (prompt.kind) {
    case PromptKind::Name:
        return ChooseName(level, game, prompt.player);
    case PromptKind::Move: {
        const Space move = ChooseMove(level, PositionOf(game));
        return std::to_string(move.row) + static_cast<char>('A' + move.column - 1);
    }
    case PromptKind::ShareOrder: {
        const long long shares = ChooseOrder(level, PositionOf(game), prompt.company);
        return shares == 0 ? std::string() : std::to_string(shares);
    }
    case PromptKind::Return:
        return "";
    }
    return "";
}

} // namespace kel
