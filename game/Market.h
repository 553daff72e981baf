#pragma once

// The stock market: the rules that change sizes and prices, splits, mergers, dividends
// and share orders.

#include "console/Console.h"
#include "game/GameState.h"

#include <cstdint>

namespace kel {

constexpr Single CellPremium = 100;
constexpr Single StarPremium = 500;
constexpr Single SplitThreshold = 3000;
constexpr Extended DividendRate = 0.05; // the nearest double, widened exactly
// Orders, costs and bonuses at or beyond this are not taken (an order is asked again, a
// bonus is paid as 0): no amount of the game may become huge, let alone infinite.
constexpr Extended AmountLimit = 1e15;

// Every change of a company's size and price goes through these, so the rules stand in
// one place. Each rise is computed at extended precision and stored in single precision.
void AddLaneCell(GameState& game, Whole company);    // extension cell or absorbed outpost
void AddStarPremium(GameState& game, Whole company); // a star touching the grown space
void TakeOverCompany(GameState& game, Whole survivor, Whole defunct);
void ResetCompany(GameState& game, Whole company);

void CheckSplit(GameState& game, Console& console, Whole company);
void SplitStock(GameState& game, Console& console, Whole company);
void ResolveMergers(GameState& game, Console& console);
void MergeCompany(GameState& game, Console& console, Whole survivor, Whole defunct);
// A merger's arithmetic for one holding of the defunct company (the computer's look-ahead
// applies the same): the survivor's shares it becomes, and the bonus it earns out of `total`.
Single ConvertedShares(Single holding);
Single MergerBonus(Single price, Single holding, Single total);

// The dividend on a holding at a price, in dollars, rounded down. Whole holdings at whole
// prices use the exact whole-number form; others the extended-precision product.
Extended Dividend(Single holding, Single price);
Extended FloatingDividend(Single holding, Single price);
// The whole-number form, for products within 64 bits.
std::int64_t WholeNumberDividend(std::int64_t holding, std::int64_t price);
void PayDividends(GameState& game);
void BuyShares(GameState& game, Console& console);

} // namespace kel
