#include "computer/Thinking.h"

#include "game/Market.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kel {

namespace {

std::size_t Slot(Whole value) {
    return static_cast<std::size_t>(value);
}

// Evaluations only rank choices; no result of the game is computed from them.
double Worth(const Position& position, std::size_t p) {
    double worth = position.Cash[p];
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        worth += static_cast<double>(position.Holdings[p][k]) * position.SharePrice[k];
    }
    return worth;
}

double BestOther(const Position& position, std::size_t me) {
    double best = -1e300;
    for (std::size_t p = 1; p <= Slot(position.playerCount); ++p) {
        if (p != me) {
            best = std::max(best, Worth(position, p));
        }
    }
    return best == -1e300 ? 0 : best;
}

// The mover's worth against the richest other player.
double Lead(const Position& position, std::size_t me) {
    return Worth(position, me) - BestOther(position, me);
}

// What the lane of each company may still gain per share: every empty space that touches it,
// with the stars and outposts that space would bring in.
std::array<double, CompanyCount + 1> Prospects(const Position& position) {
    std::array<double, CompanyCount + 1> prospects{};
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            if (position.Galaxy[r][c] != Empty) {
                continue;
            }
            const std::array<CellCode, 4> around = {
                position.Galaxy[r - 1][c], position.Galaxy[r + 1][c], position.Galaxy[r][c + 1],
                position.Galaxy[r][c - 1]};
            double gain = CellPremium;
            unsigned touched = 0; // a bit for each company
            for (const CellCode code : around) {
                if (IsCompanyCode(code)) {
                    touched |= 1u << CompanyOfCode(code);
                } else {
                    gain += code == Star ? StarPremium : code == Outpost ? CellPremium : 0;
                }
            }
            for (std::size_t k = 1; touched != 0 && k <= CompanyCount; ++k) {
                if ((touched >> k & 1u) != 0) {
                    prospects[k] += gain;
                }
            }
        }
    }
    return prospects;
}

// The company the rule of thumb buys: the most growth for each dollar a share costs.
Whole BestBuy(const Position& position, Whole from) {
    const std::array<double, CompanyCount + 1> prospects = Prospects(position);
    const std::size_t p = Slot(position.currentPlayer);
    Whole best = 0;
    double bestScore = 0;
    for (Whole k = from; k <= CompanyCount; ++k) {
        const std::size_t i = Slot(k);
        if (position.CompanySize[i] == 0 || position.SharePrice[i] > position.Cash[p]) {
            continue;
        }
        double total = 0;
        for (std::size_t q = 1; q <= Slot(position.playerCount); ++q) {
            total += std::max(0.0f, position.Holdings[q][i]);
        }
        // A small company is the one a merger takes over, paying ten times its price out
        // to its holders: the fewer shares there are, the more each one gets.
        const double bonusHope = 10.0 * position.SharePrice[i] / (total + 10.0) *
                                 (position.CompanySize[i] < 4 ? 1.0 : 0.3);
        const double score =
            (std::min(prospects[i], 6000.0) * 0.25 + bonusHope) / position.SharePrice[i];
        if (best == 0 || score > bestScore) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}

long long Affordable(const Position& position, Whole company) {
    const std::size_t p = Slot(position.currentPlayer);
    const double price = position.SharePrice[Slot(company)];
    const double cash = position.Cash[p];
    if (!(price > 0) || !(cash > 0)) {
        return 0;
    }
    // The game stores the order in single precision: beyond 2^24 a whole number may be rounded
    // up to one the cash does not buy, and the question would be asked again.
    return static_cast<long long>(std::floor(std::min(cash / price, 16777216.0)));
}

void Order(Position& position, Whole company, long long shares, OwnRandom& random) {
    if (shares != 0) {
        ApplyOrder(position, company, static_cast<Single>(shares), OwnDraw, &random);
    }
}

// The rest of the turn's orders by the rule of thumb, from `from` on.
void RuleOfThumbOrders(Position& position, Whole from, OwnRandom& random) {
    const Whole company = BestBuy(position, from);
    if (company != 0) {
        Order(position, company, Affordable(position, company), random);
    }
}

void PlayMove(Position& position, Space move) {
    ApplyMove(position, move.row, move.column);
    PayDividends(position);
}

// The rest of the game, every player by the rule of thumb, the offers drawn at random.
void PlayOut(Position& position, OwnRandom& random) {
    while (StartNextTurnSampled(position, random)) {
        PlayMove(position, RuleOfThumbMove(position));
        RuleOfThumbOrders(position, 1, random);
    }
}

Whole SlotOfSeat(const Position& position, Whole seat) {
    for (Whole p = 1; p <= position.playerCount; ++p) {
        if (position.Seat[Slot(p)] == seat) {
            return p;
        }
    }
    return 0;
}

// A win counts most; the margin tells apart the choices that all win or all lose.
double Outcome(const Position& position, Whole seat) {
    const Whole slot = SlotOfSeat(position, seat);
    if (slot == 0) {
        return -1;
    }
    const double mine = Worth(position, Slot(slot));
    const double other = BestOther(position, Slot(slot));
    const double win = mine > other ? 1.0 : mine == other ? 0.5 : 0.0;
    return win + 0.5 * (mine - other) / (std::fabs(mine) + std::fabs(other) + 1.0);
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

std::uint64_t Bits(Single value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// 0 for an honest player, as the bits of a counter of 0 were.
std::uint64_t OddsBits(const FraudOdds& odds) {
    std::uint64_t hash = 0;
    if (odds.ways != FraudOdds{}.ways) {
        for (const std::uint32_t ways : odds.ways) {
            hash = Mix(hash, ways);
        }
    }
    return hash;
}

std::vector<Space> Offers(const Position& position) {
    std::vector<Space> offers;
    for (std::size_t i = 1; i <= Slot(position.offersMade); ++i) {
        offers.push_back(Space{static_cast<int>(position.OfferRow[i]), position.OfferColumn[i]});
    }
    return offers;
}

} // namespace

std::uint64_t PositionSeed(const Position& position) {
    std::uint64_t hash = 0x4B454C56u;
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            hash = Mix(hash, static_cast<std::uint64_t>(position.Galaxy[r][c]));
        }
    }
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        hash = Mix(hash, Bits(position.SharePrice[k]));
        hash = Mix(hash, static_cast<std::uint64_t>(position.CompanySize[k]));
    }
    for (std::size_t p = 1; p <= MaxPlayers; ++p) {
        hash = Mix(hash, Bits(position.Cash[p]));
        hash = Mix(hash, OddsBits(position.FraudSeen[p]));
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            hash = Mix(hash, Bits(position.Holdings[p][k]));
        }
    }
    hash = Mix(hash, static_cast<std::uint64_t>(position.playerCount));
    hash = Mix(hash, static_cast<std::uint64_t>(position.currentPlayer));
    hash = Mix(hash, Bits(position.turnNumber));
    for (std::size_t i = 1; i <= OfferCount; ++i) {
        hash = Mix(hash, Bits(position.OfferRow[i]));
        hash = Mix(hash, static_cast<std::uint64_t>(position.OfferColumn[i]));
    }
    return hash;
}

Space RuleOfThumbMove(const Position& position) {
    const std::size_t me = Slot(position.currentPlayer);
    Space best;
    double bestLead = 0;
    for (const Space offer : Offers(position)) {
        Position after = position;
        PlayMove(after, offer);
        const double lead = Lead(after, me);
        if (best.row == 0 || lead > bestLead) {
            best = offer;
            bestLead = lead;
        }
    }
    return best;
}

long long RuleOfThumbOrder(const Position& position, Whole company) {
    return BestBuy(position, company) == company ? Affordable(position, company) : 0;
}

Deliberation StartMove(const Position& position, const Effort& effort) {
    Deliberation deliberation;
    deliberation.start = position;
    deliberation.seed = PositionSeed(position);
    deliberation.playouts = effort.movePlayouts;
    deliberation.moves = Offers(position);
    deliberation.done = deliberation.moves.empty();
    return deliberation;
}

Deliberation StartOrder(const Position& position, Whole company, const Effort& effort) {
    Deliberation deliberation;
    deliberation.start = position;
    deliberation.company = company;
    deliberation.seed = Mix(PositionSeed(position), static_cast<std::uint64_t>(company));
    deliberation.playouts = effort.orderPlayouts;
    const long long most = Affordable(position, company);
    const auto held = static_cast<long long>(
        std::max(0.0f, std::floor(position.Holdings[Slot(position.currentPlayer)][Slot(company)])));
    deliberation.orders = {0, most};
    if (most >= 2) {
        deliberation.orders.push_back(most / 2);
    }
    if (held > 0) {
        deliberation.orders.push_back(-held);
    }
    return deliberation;
}

namespace {

// One of the games played out from the start after the choice being weighed, with the same
// random numbers for every choice so that they are compared on the same futures. A fraud
// counter the table cannot know is drawn anew in each of them from the odds of its values, so
// that the choices are weighed over every draw it may have had.
double PlayoutOfChoice(const Deliberation& deliberation, int i) {
    const Position& start = deliberation.start;
    const Whole seat = start.Seat[Slot(start.currentPlayer)];
    OwnRandom random{Mix(deliberation.seed, static_cast<std::uint64_t>(i))};
    Position position = start;
    DrawHiddenCounters(position, random);
    if (deliberation.company == 0) {
        PlayMove(position, deliberation.moves[deliberation.choice]);
        RuleOfThumbOrders(position, 1, random);
    } else {
        Order(position, deliberation.company, deliberation.orders[deliberation.choice], random);
        RuleOfThumbOrders(position, static_cast<Whole>(deliberation.company + 1), random);
    }
    PlayOut(position, random);
    return Outcome(position, seat);
}

} // namespace

bool Deliberate(Deliberation& deliberation, int playouts) {
    const std::size_t choices =
        deliberation.company == 0 ? deliberation.moves.size() : deliberation.orders.size();
    for (int step = 0; step < playouts && !deliberation.done; ++step) {
        deliberation.sum += PlayoutOfChoice(deliberation, deliberation.played);
        if (++deliberation.played < deliberation.playouts) {
            continue;
        }
        // The first choice, then only a better one.
        const double value = deliberation.sum / deliberation.playouts;
        if (deliberation.choice == 0 || value > deliberation.bestValue) {
            deliberation.best = deliberation.choice;
            deliberation.bestValue = value;
        }
        deliberation.sum = 0;
        deliberation.played = 0;
        deliberation.done = ++deliberation.choice == choices;
    }
    return deliberation.done;
}

Space ChosenMove(const Deliberation& deliberation) {
    return deliberation.moves.empty() ? Space{} : deliberation.moves[deliberation.best];
}

long long ChosenOrder(const Deliberation& deliberation) {
    return deliberation.orders[deliberation.best];
}

Space ChooseMove(ComputerLevel level, const Position& position, const Effort& effort) {
    if (level == ComputerLevel::Easy) {
        return RuleOfThumbMove(position);
    }
    Deliberation deliberation = StartMove(position, effort);
    Deliberate(deliberation, std::numeric_limits<int>::max());
    return ChosenMove(deliberation);
}

long long ChooseOrder(ComputerLevel level, const Position& position, Whole company,
                      const Effort& effort) {
    if (level == ComputerLevel::Easy) {
        return RuleOfThumbOrder(position, company);
    }
    Deliberation deliberation = StartOrder(position, company, effort);
    Deliberate(deliberation, std::numeric_limits<int>::max());
    return ChosenOrder(deliberation);
}

} // namespace kel
