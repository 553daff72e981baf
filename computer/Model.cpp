/*
 * Plays the game's rules on a Position, changing it in place, so that moves can be tried ahead of
 * the real game. PositionOf builds one from the public game, and DrawHiddenCounters can then
 * replace the fraud counters that are not known by drawn ones. ApplyMove, PayDividends and
 * ApplyOrder act for currentPlayer; StartNextTurn or StartNextTurnSampled passes the turn on and
 * makes new offers. Companies, players, offers, rows and columns count from 1, and the board has a
 * border of one cell, so that neighbours are read without a bounds check.
 */
#include "computer/Model.h"

#include "game/Market.h"
#include "game/Moves.h"

#include <cmath>

namespace kel {

namespace {

constexpr double ExactLimit = 4503599627370496.0; // 2^52

// A whole number whose sums and products with another such number of the game's size stay
// exact in a double: then the double result, stored, is the game's extended one, stored.
bool SmallWhole(Single value) {
    // NaN and infinity fail the first comparison and a fraction such as 100.5 the second, so all
    // of them take the extended path in Plus.
    return std::fabs(value) < ExactLimit && std::floor(value) == value;
}

Single Plus(Single stored, Single amount) {
    // Two values under 2^52 sum to less than 2^53, which a double holds exactly, so the only
    // rounding is the one on storing.
    if (SmallWhole(stored) && SmallWhole(amount)) {
        return static_cast<Single>(static_cast<double>(stored) + static_cast<double>(amount));
    }
    return StoreSingle(static_cast<Extended>(stored) + amount);
}

struct Cell {
    int row;
    int column;
};

// Above, below, right, left: the order in which every rule visits the neighbours.
std::array<Cell, 4> Around(int r, int c) {
    return {Cell{r - 1, c}, Cell{r + 1, c}, Cell{r, c + 1}, Cell{r, c - 1}};
}

CellCode& At(Position& position, Cell cell) {
    return position
        .Galaxy[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)];
}

// codes[side] belongs to the cell Around(r, c)[side]; GrowLane relies on this to write an outpost
// back to the right place.
std::array<CellCode, 4> CodesAround(const Position& position, int r, int c) {
    std::array<CellCode, 4> codes{};
    const std::array<Cell, 4> at = Around(r, c);
    for (std::size_t side = 0; side < 4; ++side) {
        codes[side] = position.Galaxy[static_cast<std::size_t>(at[side].row)]
                                     [static_cast<std::size_t>(at[side].column)];
    }
    return codes;
}

std::size_t Slot(Whole value) {
    return static_cast<std::size_t>(value);
}

// Leaves the board and the split to the caller: the price may stand above the threshold until
// GrowLane calls CheckSplit.
void AddLaneCell(Position& position, Whole company) {
    const std::size_t k = Slot(company);
    position.CompanySize[k] = static_cast<Whole>(position.CompanySize[k] + 1);
    position.SharePrice[k] = Plus(position.SharePrice[k], CellPremium);
}

void CheckSplit(Position& position, Whole company) {
    const std::size_t k = Slot(company);
    if (position.SharePrice[k] < SplitThreshold) {
        return;
    }
    // Halved once only, with any fraction dropped: a price of 3001 that has reached the threshold
    // becomes 1500, and a holding of 40 becomes 80.
    position.SharePrice[k] = StoreSingle(Floor(static_cast<Extended>(position.SharePrice[k]) / 2));
    for (std::size_t p = 1; p <= Slot(position.playerCount); ++p) {
        position.Holdings[p][k] = Plus(position.Holdings[p][k], position.Holdings[p][k]);
    }
}

// Works from the neighbour codes before any change, like the game's lane growth.
void GrowLane(Position& position, int r, int c, const std::array<CellCode, 4>& codes,
              Whole company) {
    const std::size_t k = Slot(company);
    // Each star pays its own premium, so two stars pay twice; the stars stay on the board.
    for (const CellCode code : codes) {
        if (code == Star) {
            position.SharePrice[k] = Plus(position.SharePrice[k], StarPremium);
        }
    }
    const std::array<Cell, 4> at = Around(r, c);
    for (std::size_t side = 0; side < 4; ++side) {
        if (codes[side] == Outpost) {
            AddLaneCell(position, company);
            At(position, at[side]) = CodeOfCompany(company);
        }
    }
    // Checked after all the premiums are in, so one move splits the price at most once.
    CheckSplit(position, company);
    // For a founding this is what puts the played cell on the board; for an extension ApplyMove
    // has already done it.
    At(position, Cell{r, c}) = CodeOfCompany(company);
}

// Folds the defunct company into the survivor and resets it, so that FirstFreeCompany can hand it
// out again.
void Merge(Position& position, int r, int c, Whole survivor, Whole defunct) {
    const std::size_t s = Slot(survivor);
    const std::size_t d = Slot(defunct);
    const std::size_t players = Slot(position.playerCount);
    // Each bonus depends on the total of all holdings, so the total must be complete before the
    // first one is worked out.
    Single total = 0;
    for (std::size_t p = 1; p <= players; ++p) {
        total = Plus(total, position.Holdings[p][d]);
    }
    std::array<Single, MaxPlayers + 1> converted{};
    std::array<Single, MaxPlayers + 1> bonus{};
    for (std::size_t p = 1; p <= players; ++p) {
        const Single holding = position.Holdings[p][d];
        converted[p] = ConvertedShares(holding);
        bonus[p] = MergerBonus(position.SharePrice[d], holding, total);
    }
    for (std::size_t p = 1; p <= players; ++p) {
        position.Holdings[p][s] = Plus(position.Holdings[p][s], converted[p]);
        position.Cash[p] = Plus(position.Cash[p], bonus[p]);
    }
    for (std::size_t row = 1; row <= BoardRows; ++row) {
        for (std::size_t column = 1; column <= BoardColumns; ++column) {
            if (position.Galaxy[row][column] == CodeOfCompany(defunct)) {
                position.Galaxy[row][column] = CodeOfCompany(survivor);
            }
        }
    }
    // The sizes are added as they stand: 4 and 3 give 7, with nothing added for the played cell.
    position.CompanySize[s] = static_cast<Whole>(position.CompanySize[s] + position.CompanySize[d]);
    position.SharePrice[s] = Plus(position.SharePrice[s], position.SharePrice[d]);
    // Comes after the conversion, so that the shares just received are doubled by a split too.
    CheckSplit(position, survivor);
    position.SharePrice[d] = InitialSharePrice;
    // Size 0 is what marks a company as free.
    position.CompanySize[d] = 0;
    for (std::size_t p = 1; p <= players; ++p) {
        position.Holdings[p][d] = 0;
    }
    At(position, Cell{r, c}) = CodeOfCompany(survivor);
}

// The largest company next to the space; on equal sizes the first in neighbour order.
Whole Survivor(const Position& position, const std::array<CellCode, 4>& codes) {
    Whole survivor = 0;
    Whole survivorSize = 0;
    for (const CellCode code : codes) {
        if (!IsCompanyCode(code)) {
            continue;
        }
        const Whole company = CompanyOfCode(code);
        const Whole size = position.CompanySize[Slot(company)];
        // Only a strictly larger size replaces the one held: sizes 5, 7, 7 in neighbour order give
        // the second.
        if (survivor == 0 || size > survivorSize) {
            survivor = company;
            survivorSize = size;
        }
    }
    return survivor;
}

void ResolveMergers(Position& position, int r, int c, std::array<CellCode, 4>& codes) {
    // Chosen once, before any merger changes the sizes, and kept for all of them.
    const Whole survivor = Survivor(position, codes);
    for (std::size_t side = 0; side < 4; ++side) {
        const CellCode code = codes[side];
        if (IsCompanyCode(code) && CompanyOfCode(code) != survivor) {
            Merge(position, r, c, survivor, CompanyOfCode(code));
            // Read again so that a company touching on two sides is merged once: with A surviving,
            // sides A, B, B become A, A, A after the first merger.
            codes = CodesAround(position, r, c);
        }
    }
}

bool DifferingCompanies(const std::array<CellCode, 4>& codes) {
    CellCode first = 0;
    for (const CellCode code : codes) {
        if (IsCompanyCode(code)) {
            if (first != 0 && code != first) {
                return true;
            }
            first = code;
        }
    }
    return false;
}

// The lowest number with size 0 is founded next; 0 means that every company is in play.
Whole FirstFreeCompany(const Position& position) {
    for (Whole k = 1; k <= CompanyCount; ++k) {
        if (position.CompanySize[Slot(k)] == 0) {
            return k;
        }
    }
    return 0;
}

bool AllCompaniesExist(const Position& position) {
    return FirstFreeCompany(position) == 0;
}

bool IsWithinRange(Extended amount) {
    return IsFinite(amount) && Abs(amount) < AmountLimit;
}

// The last player moves into the freed slot, and the others keep theirs: of 4 players, removing 2
// puts player 4 in slot 2. Seat moves along, so it still tells which slot he had at the start. The
// old last slot keeps its data but lies beyond playerCount.
void RemovePlayer(Position& position, Whole player) {
    const std::size_t p = Slot(player);
    const std::size_t last = Slot(position.playerCount);
    position.Holdings[p] = position.Holdings[last];
    position.Seat[p] = position.Seat[last];
    position.Cash[p] = position.Cash[last];
    position.FraudCounter[p] = position.FraudCounter[last];
    position.FraudSeen[p] = position.FraudSeen[last];
    --position.playerCount;
}

// The next player, and his fraud check. Returns false when an exposure left nobody.
bool AdvancePlayer(Position& position) {
    position.turnNumber = Plus(position.turnNumber, 1);
    // turnNumber is left above the limit, which is how GameOver sees the end as well.
    if (position.turnNumber > MoveLimit) {
        return false;
    }
    ++position.currentPlayer;
    if (position.currentPlayer == position.playerCount + 1) {
        position.currentPlayer = 1;
    }
    Single& counter = position.FraudCounter[Slot(position.currentPlayer)];
    // A counter leaves 0 only through an oversold order in ApplyOrder; from then on it rises by 1
    // at each start of the player's turn. FraudSeen goes through the same steps, so that the odds
    // keep pace with the counter.
    if (counter != 0) {
        counter = Plus(counter, 1);
        FraudOdds& seen = position.FraudSeen[Slot(position.currentPlayer)];
        SeeCountUp(seen);
        if (counter <= FraudLimit) {
            SeeNoExposure(seen);
        } else {
            // The slot now holds the former last player, who takes this turn without a fraud
            // check; counter and seen refer to his values from here on.
            RemovePlayer(position, position.currentPlayer);
            if (position.playerCount == 0) {
                return false;
            }
        }
    }
    // Needed a second time after an exposure: removing player 3 of 3 leaves currentPlayer at 3
    // with two players, so the turn goes to player 1.
    if (position.currentPlayer == position.playerCount + 1) {
        position.currentPlayer = 1;
    }
    return true;
}

// Declared early because QualifiesForOffer calls it before its definition. The last argument lets
// a scan of the whole board look for a free company just once.
bool Qualifies(const Position& position, int row, int column, bool allCompaniesExist);

int CountQualifying(const Position& position) {
    int count = 0;
    for (int r = 1; r <= BoardRows; ++r) {
        for (int c = 1; c <= BoardColumns; ++c) {
            count += QualifiesForOffer(position, r, c) ? 1 : 0;
        }
    }
    return count;
}

// Looks at the first `accepted` offers only: DrawOffers has already written the candidate into the
// next slot, where it would match itself.
bool AlreadyOffered(const Position& position, Whole accepted, Single row, Whole column) {
    for (std::size_t i = 1; i <= Slot(accepted); ++i) {
        if (position.OfferRow[i] == row && position.OfferColumn[i] == column) {
            return true;
        }
    }
    return false;
}

} // namespace

Position PositionOf(const PublicGame& game) {
    Position position;
    position.Galaxy = game.Galaxy;
    position.SharePrice = game.SharePrice;
    position.CompanySize = game.CompanySize;
    position.Cash = game.Cash;
    position.Holdings = game.Holdings;
    position.FraudSeen = game.FraudSeen;
    // Each player starts in his own seat. A hidden counter starts at the least value its odds
    // allow, which may be below the true one.
    for (Whole p = 1; p <= MaxPlayers; ++p) {
        position.Seat[Slot(p)] = p;
        position.FraudCounter[Slot(p)] = static_cast<Single>(LeastValue(game.FraudSeen[Slot(p)]));
    }
    position.playerCount = game.playerCount;
    position.currentPlayer = game.currentPlayer;
    position.turnNumber = game.turnNumber;
    position.OfferRow = game.OfferRow;
    position.OfferColumn = game.OfferColumn;
    position.offersMade = game.offersMade;
    return position;
}

// Lets an OwnRandom serve as a Draw; the cast is unchecked, so `random` must point to one.
Extended OwnDraw(void* random) {
    // 53 random bits: a double from 0 up to 1, widened exactly.
    const auto bits = static_cast<OwnRandom*>(random)->Next() >> 11;
    return Extended(static_cast<double>(bits) / 9007199254740992.0);
}

void DrawHiddenCounters(Position& position, OwnRandom& random) {
    for (std::size_t p = 1; p <= Slot(position.playerCount); ++p) {
        const FraudOdds& odds = position.FraudSeen[p];
        // A known counter keeps the value PositionOf gave it.
        if (IsKnown(odds)) {
            continue;
        }
        // Summed in 64 bits, since the 32-bit weights together could pass 32 bits.
        std::int64_t total = 0;
        for (const std::uint32_t ways : odds.ways) {
            total += ways;
        }
        // Picks a value in proportion to its ways: with ways 1, 2, 1 the total is 4, and a pick of
        // 2 falls to 1, then to -1, which gives the value 1.
        std::int64_t pick = random.Below(total);
        for (std::size_t value = 0; value < odds.ways.size(); ++value) {
            pick -= odds.ways[value];
            if (pick < 0) {
                position.FraudCounter[p] = static_cast<Single>(value);
                break;
            }
        }
    }
}

bool QualifiesForOffer(const Position& position, int row, int column) {
    return Qualifies(position, row, column, AllCompaniesExist(position));
}

namespace {

bool Qualifies(const Position& position, int row, int column, bool allCompaniesExist) {
    const auto r = Slot(static_cast<Whole>(row));
    const auto c = Slot(static_cast<Whole>(column));
    if (position.Galaxy[r][c] != Empty) {
        return false;
    }
    // While a company is free, every empty space will do, since one beside a star or outpost can
    // found it.
    if (!allCompaniesExist) {
        return true;
    }
    const std::array<CellCode, 4> neighbours = {
        position.Galaxy[r][c + 1], position.Galaxy[r][c - 1], position.Galaxy[r + 1][c],
        position.Galaxy[r - 1][c]};
    bool starOrOutpost = false;
    for (const CellCode code : neighbours) {
        if (IsCompanyCode(code)) {
            return true;
        }
        starOrOutpost = starOrOutpost || code == Outpost || code == Star;
    }
    // With no company free, a space beside a star or outpost but no company could found nothing,
    // so it is not offered; a space with nothing around it is.
    return !starOrOutpost;
}

} // namespace

MoveKind KindOfMove(const Position& position, int row, int column) {
    const std::array<CellCode, 4> codes = CodesAround(position, row, column);
    if (DifferingCompanies(codes)) {
        return MoveKind::Merge;
    }
    bool company = false;
    bool starOrOutpost = false;
    for (const CellCode code : codes) {
        company = company || IsCompanyCode(code);
        starOrOutpost = starOrOutpost || code == Star || code == Outpost;
    }
    if (company) {
        return MoveKind::Extend;
    }
    // Must agree with ApplyMove: with no company free, a space beside a star or outpost only
    // becomes an outpost.
    return starOrOutpost && !AllCompaniesExist(position) ? MoveKind::Found : MoveKind::StandAlone;
}

void ApplyMove(Position& position, int row, int column) {
    std::array<CellCode, 4> codes = CodesAround(position, row, column);
    const std::array<CellCode, 4> loaded = codes;
    bool onlyEmpty = true;
    for (const CellCode code : codes) {
        // Any code below Empty counts as nothing there, too.
        onlyEmpty = onlyEmpty && code <= Empty;
    }
    if (onlyEmpty) {
        At(position, Cell{row, column}) = Outpost;
        return;
    }
    // One call merges every company next to the space: the later pairs then match.
    if (DifferingCompanies(codes)) {
        ResolveMergers(position, row, column, codes);
        return;
    }
    Whole company = 0;
    // Differing companies have returned above, so all the company codes left are the same one.
    for (const CellCode code : codes) {
        if (IsCompanyCode(code)) {
            company = CompanyOfCode(code);
        }
    }
    if (company == 0) {
        company = FirstFreeCompany(position);
        if (company == 0) {
            At(position, Cell{row, column}) = Outpost;
            return;
        }
        const std::size_t p = Slot(position.currentPlayer);
        const std::size_t k = Slot(company);
        // The size starts at 1 for the played cell, which adds no premium to the price; GrowLane
        // then adds the neighbours, so founding beside two outposts gives size 3.
        position.Holdings[p][k] = Plus(position.Holdings[p][k], FounderShares);
        position.CompanySize[k] = 1;
    } else {
        // Here the played cell does raise the price: extending next to one outpost adds 2 to the
        // size and CellPremium twice.
        AddLaneCell(position, company);
        At(position, Cell{row, column}) = CodeOfCompany(company);
    }
    GrowLane(position, row, column, loaded, company);
}

void PayDividends(Position& position) {
    const std::size_t p = Slot(position.currentPlayer);
    constexpr double ProductLimit = 4.0e15; // whole products, and sums with the cash, stay exact
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        const Single holding = position.Holdings[p][k];
        const Single price = position.SharePrice[k];
        if (holding == 0) {
            continue; // the game adds a dividend of 0, which changes no cash
        }
        Single& cash = position.Cash[p];
        // These tests guard the casts below, which would cut off a fraction of the holding or the
        // price; amounts that fail them are worked out in Extended.
        if (SmallWhole(holding) && SmallWhole(price) && SmallWhole(cash) &&
            std::fabs(static_cast<double>(holding) * price) < ProductLimit) {
            const std::int64_t dividend = WholeNumberDividend(static_cast<std::int64_t>(holding),
                                                              static_cast<std::int64_t>(price));
            cash = static_cast<Single>(static_cast<double>(cash) + static_cast<double>(dividend));
        } else {
            cash = StoreSingle(static_cast<Extended>(cash) + Dividend(holding, price));
        }
    }
}

OrderOutcome ApplyOrder(Position& position, Whole company, Single shares, Draw draw, void* source) {
    const std::size_t p = Slot(position.currentPlayer);
    const std::size_t k = Slot(company);
    const Extended cost = static_cast<Extended>(position.SharePrice[k]) * shares;
    // Comes before any change, so an order out of range leaves the position as it was and uses no
    // draw.
    if (!IsWithinRange(shares) || !IsWithinRange(cost)) {
        return OrderOutcome::OutOfRange;
    }
    // Selling more than is held: with 100 shares, an order of -150 is below -100. The counter
    // rises by 1 or 2, as a draw of 0.3 adds 1 and one of 0.7 adds 2. The order still goes on, and
    // can leave the holding at -50.
    if (shares < -static_cast<Extended>(position.Holdings[p][k])) {
        const Extended r = draw(source);
        position.FraudCounter[p] =
            StoreSingle(static_cast<Extended>(position.FraudCounter[p]) + 1 + Floor(2 * r));
        SeeOversoldOrder(position.FraudSeen[p]);
    }
    // A cost equal to the cash is allowed. A sale has a negative cost, which the subtraction below
    // turns into added cash.
    if (cost > position.Cash[p]) {
        return OrderOutcome::OverCash;
    }
    if (shares == 0) {
        return OrderOutcome::Done;
    }
    position.Holdings[p][k] = Plus(position.Holdings[p][k], shares);
    position.Cash[p] = StoreSingle(static_cast<Extended>(position.Cash[p]) - cost);
    return OrderOutcome::Done;
}

bool DrawOffers(Position& position, Draw draw, void* source) {
    const int qualifying = CountQualifying(position);
    if (qualifying == 0) {
        return false;
    }
    // There must not be more offers than qualifying spaces, or the loop below would draw for ever
    // looking for another.
    position.offersMade = static_cast<Whole>(qualifying < OfferCount ? qualifying : OfferCount);
    for (Whole i = 1; i <= position.offersMade; ++i) {
        const std::size_t at = Slot(i);
        for (;;) {
            // The row is drawn before the column, and a refused pair has used up two draws;
            // changing either gives other offers from the same source.
            const Extended rowDraw = draw(source);
            const Extended columnDraw = draw(source);
            // A draw of 0 gives row 1, and one just under 1 gives BoardRows.
            const Single row = StoreSingle(Floor(rowDraw * BoardRows + 1));
            const auto column = static_cast<Whole>(Floor(columnDraw * BoardColumns + 1));
            position.OfferRow[at] = row;
            position.OfferColumn[at] = column;
            if (!AlreadyOffered(position, static_cast<Whole>(i - 1), row, column) &&
                QualifiesForOffer(position, static_cast<int>(row), column)) {
                break;
            }
        }
    }
    return true;
}

bool StartNextTurn(Position& position, Draw draw, void* source) {
    // When AdvancePlayer ends the game, no draw is made and the old offers stay.
    return AdvancePlayer(position) && DrawOffers(position, draw, source);
}

// Lists the qualifying spaces once and picks among them, so no pick is refused. It uses the random
// source differently from StartNextTurn, so the two make different offers from the same state of
// it.
bool StartNextTurnSampled(Position& position, OwnRandom& random) {
    if (!AdvancePlayer(position)) {
        return false;
    }
    std::array<std::uint8_t, BoardRows * BoardColumns> spaces{};
    int count = 0;
    const bool allCompaniesExist = AllCompaniesExist(position);
    for (int r = 1; r <= BoardRows; ++r) {
        for (int c = 1; c <= BoardColumns; ++c) {
            if (Qualifies(position, r, c, allCompaniesExist)) {
                // A space is packed into one byte, which holds for boards of up to 256 cells.
                spaces[static_cast<std::size_t>(count++)] =
                    static_cast<std::uint8_t>((r - 1) * BoardColumns + (c - 1));
            }
        }
    }
    if (count == 0) {
        return false;
    }
    position.offersMade = static_cast<Whole>(count < OfferCount ? count : OfferCount);
    for (int i = 0; i < position.offersMade; ++i) {
        // Swaps in a space from i to the end of the list, so that earlier picks cannot come again:
        // with 3 spaces and i at 1, the pick is 1 or 2.
        const auto pick = static_cast<int>(i + random.Below(count - i));
        std::swap(spaces[static_cast<std::size_t>(i)], spaces[static_cast<std::size_t>(pick)]);
        const int space = spaces[static_cast<std::size_t>(i)];
        // Undoes the packing: if BoardColumns were 12, space 25 would be row 3, column 2.
        position.OfferRow[static_cast<std::size_t>(i + 1)] =
            static_cast<Single>(space / BoardColumns + 1);
        position.OfferColumn[static_cast<std::size_t>(i + 1)] =
            static_cast<Whole>(space % BoardColumns + 1);
    }
    return true;
}

Single NetWorth(const Position& position, Whole player) {
    const std::size_t p = Slot(player);
    Single stock = 0;
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        // Rounded to a Single after every company; one sum kept in Extended could end in a
        // different last digit.
        stock = StoreSingle(static_cast<Extended>(stock) +
                            static_cast<Extended>(position.Holdings[p][k]) *
                                static_cast<Extended>(position.SharePrice[k]));
    }
    return StoreSingle(static_cast<Extended>(position.Cash[p]) + static_cast<Extended>(stock));
}

// A board with no space left to offer also ends play, but that shows only in the false returned
// when the next turn is started.
bool GameOver(const Position& position) {
    return position.turnNumber > MoveLimit || position.playerCount == 0;
}

} // namespace kel
