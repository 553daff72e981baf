#include "game/Displays.h"
#include "game/Market.h"
#include "game/Moves.h"

namespace kel {

namespace {

// The largest company next to the space; on equal sizes the one met first in neighbour
// order survives, whatever its letter.
Whole ChooseSurvivor(const GameState& game) {
    Whole survivor = 0;
    Whole survivorSize = 0;
    for (const CellCode code : NeighbourCodes(game)) {
        if (!IsCompanyCode(code)) {
            continue;
        }
        const Whole company = CompanyOfCode(code);
        const Whole size = game.CompanySize[static_cast<std::size_t>(company)];
        if (survivor == 0 || size > survivorSize) {
            survivor = company;
            survivorSize = size;
        }
    }
    return survivor;
}

void PrintTransactionHeading(const GameState& game, Console& console, std::size_t s,
                             std::size_t d) {
    PrintText(console, game.CompanyName[d]);
    PrintText(console, " has just been merged into ");
    PrintLine(console, game.CompanyName[s] + "!");
    PrintLine(console, "Please note the following transactions.");
    PrintLine(console, "");
    TabTo(console, 3);
    PrintText(console, "Old Stock = " + game.CompanyName[d] + "      New Stock = ");
    PrintLine(console, game.CompanyName[s]);
    PrintLine(console, "");
    PrintText(console, "Player");
    TabTo(console, 10);
    PrintText(console, "Old Stock");
    TabTo(console, 22);
    PrintText(console, "New Stock");
    TabTo(console, 34);
    PrintText(console, "Total Holdings");
    TabTo(console, 53);
    PrintLine(console, "Bonus Paid");
}

void RelabelLane(GameState& game, Whole survivor, Whole defunct) {
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            if (game.Galaxy[r][c] == CodeOfCompany(defunct)) {
                game.Galaxy[r][c] = CodeOfCompany(survivor);
            }
        }
    }
}

} // namespace

// Half a share, and an odd share counts as a whole new one.
Single ConvertedShares(Single holding) {
    return StoreSingle(Floor(static_cast<Extended>(holding) / 2 + 0.5));
}

// The product is formed in exactly this order before the floor. Nobody gets a bonus from
// a company whose shares add up to nothing, and no amount outside the game's range is paid.
Single MergerBonus(Single price, Single holding, Single total) {
    if (total == 0) {
        return 0;
    }
    const Extended bonus = Floor((static_cast<Extended>(price) *
                                  (static_cast<Extended>(holding) / static_cast<Extended>(total))) *
                                 10);
    if (!IsFinite(bonus) || Abs(bonus) >= AmountLimit) {
        return 0;
    }
    return StoreSingle(bonus);
}

void ResolveMergers(GameState& game, Console& console) {
    const Whole survivor = ChooseSurvivor(game);
    // Each pass reads the neighbour afresh: a merger earlier in the loop relabels a company
    // that touches the space on two sides, so it is merged only once.
    for (std::size_t side = 0; side < 4; ++side) {
        const CellCode code = NeighbourCodes(game)[side];
        if (IsCompanyCode(code) && CompanyOfCode(code) != survivor) {
            MergeCompany(game, console, survivor, CompanyOfCode(code));
        }
    }
}

void MergeCompany(GameState& game, Console& console, Whole survivor, Whole defunct) {
    const auto s = static_cast<std::size_t>(survivor);
    const auto d = static_cast<std::size_t>(defunct);
    const auto players = static_cast<std::size_t>(game.playerCount);

    ClearScreen(console);
    ShowAnnouncement(console);
    PrintTransactionHeading(game, console, s, d);

    Single total = 0;
    for (std::size_t p = 1; p <= players; ++p) {
        total = StoreSingle(static_cast<Extended>(total) + game.Holdings[p][d]);
    }
    std::array<Single, MaxPlayers + 1> converted{};
    std::array<Single, MaxPlayers + 1> bonus{};
    for (std::size_t p = 1; p <= players; ++p) {
        const Single holding = game.Holdings[p][d];
        converted[p] = ConvertedShares(holding);
        bonus[p] = MergerBonus(game.SharePrice[d], holding, total);
        PrintNameOnNewLine(game, console, static_cast<Whole>(p));
        TabTo(console, 10);
        PrintText(console, NumberText(holding));
        TabTo(console, 22);
        PrintText(console, NumberText(converted[p]));
        TabTo(console, 34);
        PrintText(console, NumberText(StoreSingle(static_cast<Extended>(converted[p]) +
                                                  game.Holdings[p][s])));
        TabTo(console, 53);
        PrintLine(console, " $" + NumberText(bonus[p]));
    }
    for (std::size_t p = 1; p <= players; ++p) {
        game.Holdings[p][s] =
            StoreSingle(static_cast<Extended>(game.Holdings[p][s]) + converted[p]);
        game.Cash[p] = StoreSingle(static_cast<Extended>(game.Cash[p]) + bonus[p]);
    }

    RelabelLane(game, survivor, defunct);
    LoadNeighbours(game);
    TakeOverCompany(game, survivor, defunct);
    CheckSplit(game, console, survivor);
    ResetCompany(game, defunct);
    PrintLine(console, "");
    PrintLine(console, "");
    MoveCell(game) = CodeOfCompany(survivor);
}

} // namespace kel
