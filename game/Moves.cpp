#include "game/Moves.h"

#include "game/Displays.h"
#include "game/Market.h"

namespace kel {

namespace {

struct Position {
    std::size_t row;
    std::size_t column;
};

// Above, below, right, left: the order in which every rule visits the neighbours.
std::array<Position, 4> NeighbourPositions(const GameState& game) {
    const auto r = static_cast<std::size_t>(game.moveRow);
    const auto c = static_cast<std::size_t>(game.moveColumn);
    return {Position{r - 1, c}, Position{r + 1, c}, Position{r, c + 1}, Position{r, c - 1}};
}

bool TouchesOnlyEmptySpace(const GameState& game) {
    for (const CellCode code : NeighbourCodes(game)) {
        if (code > Empty) {
            return false;
        }
    }
    return true;
}

bool TouchesAnyCompany(const GameState& game) {
    for (const CellCode code : NeighbourCodes(game)) {
        if (IsCompanyCode(code)) {
            return true;
        }
    }
    return false;
}

// The pairs are tested in this order, each with the codes as they stand at that moment:
// after one merger every company neighbour carries the survivor's code.
void MergeDifferingNeighbours(GameState& game, Console& console) {
    constexpr std::array<std::array<std::size_t, 2>, 6> Pairs = {
        {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
    for (const auto& pair : Pairs) {
        const std::array<CellCode, 4> codes = NeighbourCodes(game);
        const CellCode first = codes[pair[0]];
        const CellCode second = codes[pair[1]];
        if (IsCompanyCode(first) && IsCompanyCode(second) && first != second) {
            ResolveMergers(game, console);
        }
    }
}

Whole FirstFreeCompany(const GameState& game) {
    for (Whole k = 1; k <= CompanyCount; ++k) {
        if (game.CompanySize[static_cast<std::size_t>(k)] == 0) {
            return k;
        }
    }
    return 0;
}

void AnnounceFounding(const GameState& game, Console& console, Whole company) {
    ClearScreen(console);
    ShowAnnouncement(console);
    PrintLine(console, "A new shipping company has been formed !");
    PrintText(console, "Its name is ");
    NextZone(console);
    PrintLine(console, game.CompanyName[static_cast<std::size_t>(company)]);
}

void FoundCompany(GameState& game, Console& console, Whole company) {
    const auto k = static_cast<std::size_t>(company);
    const auto p = static_cast<std::size_t>(game.currentPlayer);
    AnnounceFounding(game, console, company);
    game.Holdings[p][k] = StoreSingle(static_cast<Extended>(game.Holdings[p][k]) + FounderShares);
    // The founding cell is counted but adds no price: the company starts from 100.
    game.CompanySize[k] = 1;
    PrintEmptyLines(console, 4);
    GrowLane(game, console, company);
}

// All company neighbours carry one code here; the last one met is taken.
Whole ExtendedCompany(const GameState& game) {
    Whole company = 0;
    for (const CellCode code : NeighbourCodes(game)) {
        if (IsCompanyCode(code)) {
            company = CompanyOfCode(code);
        }
    }
    return company;
}

} // namespace

CellCode& MoveCell(GameState& game) {
    return game
        .Galaxy[static_cast<std::size_t>(game.moveRow)][static_cast<std::size_t>(game.moveColumn)];
}

std::array<CellCode, 4> NeighbourCodes(const GameState& game) {
    return {game.neighbourAbove, game.neighbourBelow, game.neighbourRight, game.neighbourLeft};
}

void LoadNeighbours(GameState& game) {
    const std::array<Position, 4> at = NeighbourPositions(game);
    game.neighbourAbove = game.Galaxy[at[0].row][at[0].column];
    game.neighbourBelow = game.Galaxy[at[1].row][at[1].column];
    game.neighbourRight = game.Galaxy[at[2].row][at[2].column];
    game.neighbourLeft = game.Galaxy[at[3].row][at[3].column];
}

void ResolveMove(GameState& game, Console& console) {
    LoadNeighbours(game);
    if (TouchesOnlyEmptySpace(game)) {
        MoveCell(game) = Outpost;
        return;
    }
    MergeDifferingNeighbours(game, console);
    if (!TouchesAnyCompany(game)) {
        const Whole company = FirstFreeCompany(game);
        if (company == 0) {
            MoveCell(game) = Outpost; // never offered while all five companies exist
            return;
        }
        FoundCompany(game, console, company);
        return;
    }
    // A merger has handled the move in full: the space, its stars and its outposts add nothing.
    if (IsCompanyCode(MoveCell(game))) {
        return;
    }
    const Whole company = ExtendedCompany(game);
    AddLaneCell(game, company);
    MoveCell(game) = CodeOfCompany(company);
    GrowLane(game, console, company);
}

// Works from the neighbour codes loaded before any change, so an outpost absorbed here
// never brings in what touches it in turn.
void GrowLane(GameState& game, Console& console, Whole company) {
    const std::array<Position, 4> at = NeighbourPositions(game);
    const std::array<CellCode, 4> codes = NeighbourCodes(game);
    for (std::size_t side = 0; side < 4; ++side) {
        if (codes[side] == Star) {
            AddStarPremium(game, company);
        }
    }
    for (std::size_t side = 0; side < 4; ++side) {
        if (codes[side] == Outpost) {
            AddLaneCell(game, company);
            game.Galaxy[at[side].row][at[side].column] = CodeOfCompany(company);
        }
    }
    CheckSplit(game, console, company);
    MoveCell(game) = CodeOfCompany(company);
}

} // namespace kel
