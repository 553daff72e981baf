#pragma once

// The rules of a turn without the screens, for looking ahead: a move, the mover's dividends,
// share orders and the start of the next turn, with the same arithmetic as the game, on a
// compact copy of the public record (no texts, so that copying it costs little).
//
// What the model cannot know, the offers of later turns and the draw of an oversold order,
// it takes from a draw it is given: the computer passes its own generator, the tests pass
// the game's random source to show that the model and the game agree draw for draw.

#include "computer/Computer.h"

#include <cstdint>

namespace kel {

struct Position {
    std::array<std::array<CellCode, BoardColumns + 2>, BoardRows + 2> Galaxy{};
    std::array<Single, CompanyCount + 1> SharePrice{};
    std::array<Whole, CompanyCount + 1> CompanySize{};
    std::array<Single, MaxPlayers + 1> Cash{};
    std::array<std::array<Single, CompanyCount + 1>, MaxPlayers + 1> Holdings{};
    // In a look-ahead, the counters of one possible game; taken from the public record, each
    // is its least possible value until `DrawHiddenCounters` draws the ones it cannot know.
    std::array<Single, MaxPlayers + 1> FraudCounter{};
    std::array<FraudOdds, MaxPlayers + 1> FraudSeen{};
    // The player who sits in each slot, as the slot he had when the position was taken: a
    // removal for fraud moves the last slot's player into the freed one.
    std::array<Whole, MaxPlayers + 1> Seat{};
    Whole playerCount = 0;
    Whole currentPlayer = 0;
    Single turnNumber = 0;
    std::array<Single, OfferCount + 1> OfferRow{};
    std::array<Whole, OfferCount + 1> OfferColumn{};
    Whole offersMade = 0;
};

Position PositionOf(const PublicGame& game);

// The draw of a number from 0 (inclusive) to 1 (exclusive), as the game's random source
// gives it.
using Draw = Extended (*)(void* source);

// The computer's own random numbers: splitmix64, the same on every machine.
struct OwnRandom {
    std::uint64_t state = 0;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // From 0 to n - 1; 0 when n is not above 0.
    std::int64_t Below(std::int64_t n) {
        return n <= 0 ? 0 : static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n));
    }
};

// A draw from the computer's own generator, for `Draw`.
Extended OwnDraw(void* random);

// Each counter that the public record leaves open drawn from the odds of its values; the known
// ones are left as they are. Draws nothing when every counter is known.
void DrawHiddenCounters(Position& position, OwnRandom& random);

// Whether the empty space (row, column) may be offered.
bool QualifiesForOffer(const Position& position, int row, int column);

// What a move on an offered space does; it changes nothing.
enum class MoveKind { StandAlone, Found, Extend, Merge };
MoveKind KindOfMove(const Position& position, int row, int column);

// The move of the current player on (row, column), which must be empty: the board, sizes,
// prices, founder's shares, mergers with their conversions and bonuses, splits.
void ApplyMove(Position& position, int row, int column);

// The current player's dividends, which follow every move.
void PayDividends(Position& position);

enum class OrderOutcome { Done, OverCash, OutOfRange };

// One order of the current player for `company` (a negative one sells). An order that would
// leave the holding below 0 raises the player's fraud counter by a draw, as in the game.
OrderOutcome ApplyOrder(Position& position, Whole company, Single shares, Draw draw, void* source);

// After the last order of a turn: the move counter goes on, and unless the game is over the
// next player's turn starts (fraud check, removal) and its offers are drawn. Returns false
// when the game is over (after the last move, or when no space can be offered).
bool StartNextTurn(Position& position, Draw draw, void* source);

// The same, with the offers taken at random among the qualifying spaces without replaying
// the game's draws (the same distribution, fewer steps): the computer's look-ahead.
bool StartNextTurnSampled(Position& position, OwnRandom& random);

// The offers of a turn, drawn as the game draws them (two draws for each attempt).
bool DrawOffers(Position& position, Draw draw, void* source);

// Cash and the value of the stock at today's prices, added as the final standings add them.
Single NetWorth(const Position& position, Whole player);

bool GameOver(const Position& position);

} // namespace kel
