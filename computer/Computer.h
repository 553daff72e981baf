#pragma once

// The computer's thinking: the line a computer seat types at one of its prompts. It sees only
// what every player sees (the public part of the game record, copied), never the random
// source, so the same position always gets the same answer.

#include "game/GameState.h"

#include <memory>
#include <string>

namespace kel {

enum class ComputerLevel { Easy, Strong };

// The prompts a seat answers. `Return` is a screen of the seat's own turn that waits for
// Return (a merger, a split, the dividends, a fraud exposure, the end of a turn).
enum class PromptKind { Name, Move, ShareOrder, Return };

struct ComputerPrompt {
    PromptKind kind = PromptKind::Move;
    Whole player = 0;  // the seat's player slot, 1 to 4
    Whole company = 0; // ShareOrder: the company asked about, 1 to 5
};

// Everything on the board and in the players' books that every player can see. The fraud
// counters are not among it: only what the screens told of them.
struct PublicGame {
    std::array<std::array<CellCode, BoardColumns + 2>, BoardRows + 2> Galaxy{};
    std::array<std::string, CompanyCount + 1> CompanyName{};
    std::array<Single, CompanyCount + 1> SharePrice{};
    std::array<Whole, CompanyCount + 1> CompanySize{};
    std::array<std::string, MaxPlayers + 1> PlayerName{};
    std::array<Single, MaxPlayers + 1> Cash{};
    std::array<std::array<Single, CompanyCount + 1>, MaxPlayers + 1> Holdings{};
    std::array<FraudOdds, MaxPlayers + 1> FraudSeen{};
    Whole playerCount = 0;
    Whole currentPlayer = 0;
    Single turnNumber = 0;
    std::array<Single, OfferCount + 1> OfferRow{};
    std::array<Whole, OfferCount + 1> OfferColumn{};
    Whole offersMade = 0;
    std::string columnLetters;
};

PublicGame PublicPartOf(const GameState& game);

// The keys to type at the prompt, without the Enter.
std::string ComputerAnswer(ComputerLevel level, const PublicGame& game,
                           const ComputerPrompt& prompt);

// The same answer thought out in steps of a few playouts each, so that a page's main thread
// is never held for long: a seat asks for one step each time it is polled.
struct Deliberation;
struct ComputerThought {
    ComputerPrompt prompt;
    std::shared_ptr<Deliberation> deliberation; // while the strong level weighs its choices
    std::string answer;                         // once it is done
    bool done = false;
};

ComputerThought StartAnswer(ComputerLevel level, const PublicGame& game,
                            const ComputerPrompt& prompt);
// Thinks on for up to `playouts` games of look-ahead; true once the answer is there.
bool ThinkOn(ComputerThought& thought, int playouts);

} // namespace kel
