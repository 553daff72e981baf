#pragma once

// The stock market: the rules that change sizes and prices, splits, mergers, dividends
// and share orders.

#include "console/Console.h"
#include "game/GameState.h"

namespace kel {

constexpr Single CellPremium = 100;
constexpr Single StarPremium = 500;
constexpr Single SplitThreshold = 3000;
constexpr Extended DividendRate = 0.05;

void CheckSplit(GameState& game, Console& console, Whole company);
void SplitStock(GameState& game, Console& console, Whole company);
void ResolveMergers(GameState& game, Console& console);
void MergeCompany(GameState& game, Console& console, Whole survivor, Whole defunct);
void PayDividends(GameState& game);
void BuyShares(GameState& game, Console& console);

} // namespace kel
