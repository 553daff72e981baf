/*
 * Turns a prompt into the text a computer seat types, working from a copy of the public game.
 * StartAnswer settles a name, a Return and every Easy choice at once; a Strong move or share order
 * leaves a Deliberation in the thought instead, which ThinkOn advances until the choice is made.
 * ComputerAnswer runs the same two steps in one call. Once done is true, the deliberation is gone
 * and answer holds the text.
 */
#include "computer/Computer.h"

#include "computer/Model.h"
#include "computer/Thinking.h"

#include <limits>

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
    // The names cannot run out: attempts 0 to 5 give the bare names, later ones add a number, so
    // attempt 7 at Strong is "Rigel 2".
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

namespace {

// Row 3, column 5 gives "3E".
std::string MoveText(Space move) {
    return std::to_string(move.row) + static_cast<char>('A' + move.column - 1);
}

// An order of 0 becomes an empty line; a sale keeps its minus sign.
std::string OrderText(long long shares) {
    return shares == 0 ? std::string() : std::to_string(shares);
}

} // namespace

ComputerThought StartAnswer(ComputerLevel level, const PublicGame& game,
                            const ComputerPrompt& prompt) {
    ComputerThought thought;
    thought.prompt = prompt;
    thought.done = true;
    const bool weighs = level == ComputerLevel::Strong;
    switch (prompt.kind) {
    case PromptKind::Name:
        thought.answer = ChooseName(level, game, prompt.player);
        break;
    case PromptKind::Move:
        if (weighs) {
            thought.deliberation = std::make_shared<Deliberation>(StartMove(PositionOf(game)));
        } else {
            thought.answer = MoveText(ChooseMove(level, PositionOf(game)));
        }
        break;
    case PromptKind::ShareOrder:
        if (weighs) {
            thought.deliberation =
                std::make_shared<Deliberation>(StartOrder(PositionOf(game), prompt.company));
        } else {
            thought.answer = OrderText(ChooseOrder(level, PositionOf(game), prompt.company));
        }
        break;
    case PromptKind::Return:
        break;
    }
    if (thought.deliberation) {
        thought.done = false;
        // If Deliberate finishes even with 0 playouts, the answer is there before the first poll.
        ThinkOn(thought, 0);
    }
    return thought;
}

bool ThinkOn(ComputerThought& thought, int playouts) {
    // A finished thought has no deliberation left to dereference, so this test must come first.
    if (thought.done) {
        return true;
    }
    if (Deliberate(*thought.deliberation, playouts)) {
        thought.answer = thought.prompt.kind == PromptKind::Move
                             ? MoveText(ChosenMove(*thought.deliberation))
                             : OrderText(ChosenOrder(*thought.deliberation));
        // Dropped only after ChosenMove or ChosenOrder has read it.
        thought.deliberation.reset();
        thought.done = true;
    }
    return thought.done;
}

std::string ComputerAnswer(ComputerLevel level, const PublicGame& game,
                           const ComputerPrompt& prompt) {
    ComputerThought thought = StartAnswer(level, game, prompt);
    // The largest int as the limit leaves the deliberation to stop by its own rule.
    ThinkOn(thought, std::numeric_limits<int>::max());
    return thought.answer;
}

} // namespace kel
