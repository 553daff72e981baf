#include "game/Market.h"

#include "game/Displays.h"

namespace kel {

namespace {

Single Add(Single stored, Extended amount) {
    return StoreSingle(static_cast<Extended>(stored) + amount);
}

} // namespace

void AddLaneCell(GameState& game, Whole company) {
    const auto k = static_cast<std::size_t>(company);
    game.CompanySize[k] = static_cast<Whole>(game.CompanySize[k] + 1);
    game.SharePrice[k] = Add(game.SharePrice[k], CellPremium);
}

void AddStarPremium(GameState& game, Whole company) {
    const auto k = static_cast<std::size_t>(company);
    game.SharePrice[k] = Add(game.SharePrice[k], StarPremium);
}

void TakeOverCompany(GameState& game, Whole survivor, Whole defunct) {
    const auto s = static_cast<std::size_t>(survivor);
    const auto d = static_cast<std::size_t>(defunct);
    game.CompanySize[s] = static_cast<Whole>(game.CompanySize[s] + game.CompanySize[d]);
    game.SharePrice[s] = Add(game.SharePrice[s], game.SharePrice[d]);
}

// Back to exactly the state of the game's start, so the letter can be founded again.
void ResetCompany(GameState& game, Whole company) {
    const auto k = static_cast<std::size_t>(company);
    game.SharePrice[k] = InitialSharePrice;
    game.CompanySize[k] = 0;
    for (std::size_t p = 1; p <= static_cast<std::size_t>(game.playerCount); ++p) {
        game.Holdings[p][k] = 0;
    }
}

// A price of exactly 3000 splits too. Every event adds less than 3000 to a price below
// 3000, so one halving always suffices.
void CheckSplit(GameState& game, Console& console, Whole company) {
    if (game.SharePrice[static_cast<std::size_t>(company)] >= SplitThreshold) {
        SplitStock(game, console, company);
    }
}

void SplitStock(GameState& game, Console& console, Whole company) {
    const auto k = static_cast<std::size_t>(company);
    ShowAnnouncement(console);
    PrintText(console, "The stock of ");
    NextZone(console);
    PrintText(console, game.CompanyName[k]);
    NextZone(console);
    PrintLine(console, " has split 2 for 1 !");
    // An odd price loses its half dollar.
    game.SharePrice[k] = StoreSingle(Floor(static_cast<Extended>(game.SharePrice[k]) / 2));
    PrintLine(console, "");
    PrintLine(console, "");
    for (std::size_t p = 1; p <= static_cast<std::size_t>(game.playerCount); ++p) {
        game.Holdings[p][k] = StoreSingle(static_cast<Extended>(game.Holdings[p][k]) * 2);
    }
}

} // namespace kel
