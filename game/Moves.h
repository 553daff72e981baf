#pragma once

// The offer of legal moves, move entry and what a move does on the map.

#include "console/Console.h"
#include "game/GameState.h"

#include <array>

namespace kel {

constexpr Single FounderShares = 5;

// Draws this turn's offers and shows them. Returns false, drawing and showing nothing,
// when no space qualifies at all: the game is then over.
bool OfferLegalMoves(GameState& game, Console& console);
void ListOffers(const GameState& game, Console& console);
void ReadMove(GameState& game, Console& console);
void ResolveMove(GameState& game, Console& console);
void GrowLane(GameState& game, Console& console, Whole company);

// The cell of the accepted move, and the loading of its four neighbour codes from the map.
CellCode& MoveCell(GameState& game);
void LoadNeighbours(GameState& game);
// The loaded neighbour codes in the order every rule that ranks them uses: above, below,
// right, left.
std::array<CellCode, 4> NeighbourCodes(const GameState& game);

} // namespace kel
