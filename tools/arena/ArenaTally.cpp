/*
 * Turns played games into win rates in which each distinct game weighs the same. RecordOf reduces
 * a result to a hash of its keys, the seats' shares of the win and their totals. Summarise groups
 * the records by that hash, averages over the seatings within a group, and has RateOf put an
 * interval around each sum.
 */
#include "tools/arena/ArenaTally.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kel {

namespace {

std::uint64_t KeysHash(const std::string& keys) {
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const char key : keys) {
        // The cast keeps a key above 127 from being sign-extended into the upper bits of the hash.
        hash = (hash ^ static_cast<unsigned char>(key)) * 0x100000001b3ull;
    }
    return hash;
}

} // namespace

ArenaRecord RecordOf(const ArenaGameResult& result, const std::vector<std::size_t>& listed) {
    ArenaRecord record;
    record.keys = KeysHash(result.outcome.keys);
    record.listed = listed;
    record.share.assign(listed.size(), 0);
    record.total.assign(listed.size(), 0);
    record.firstMover = result.firstMover;
    // Such a record keeps its hash and zero shares, so Summarise would still count it as a game.
    if (result.outcome.end != GameEnd::ShutDown || !result.standings) {
        return record;
    }
    double best = -1e300;
    int winners = 0;
    for (const ArenaSeatResult& seat : result.seats) {
        if (seat.finished && seat.total > best) {
            best = seat.total;
            winners = 0;
        }
        // Runs after the reset above, so a new best counts itself. Totals 500, 800, 800 end with
        // two winners and shares 0, 0.5, 0.5.
        winners += seat.finished && seat.total == best ? 1 : 0;
    }
    for (std::size_t s = 0; s < listed.size() && s < result.seats.size(); ++s) {
        const ArenaSeatResult& seat = result.seats[s];
        record.share[s] = seat.finished && seat.total == best ? 1.0 / winners : 0;
        record.total[s] = seat.total;
    }
    return record;
}

WinRate RateOf(double wins, double games) {
    WinRate rate{wins, games, 0, 1};
    if (games <= 0) {
        return rate;
    }
    // Wilson's interval, which stays inside 0 to 1 for rates near either end.
    const double p = wins / games;
    const double z = 1.96;
    // With 5 wins in 10 games the interval is about 0.24 to 0.76; with none in 10 it is 0 to about
    // 0.28, not a single point.
    const double centre = (p + z * z / (2 * games)) / (1 + z * z / games);
    const double half =
        z * std::sqrt(p * (1 - p) / games + z * z / (4 * games * games)) / (1 + z * z / games);
    rate.low = std::max(0.0, centre - half);
    rate.high = std::min(1.0, centre + half);
    return rate;
}

ArenaSummary Summarise(const std::vector<ArenaRecord>& records, std::size_t players) {
    // Each distinct game, with the distinct seatings it was played with.
    std::map<std::uint64_t, std::vector<const ArenaRecord*>> games;
    for (const ArenaRecord& record : records) {
        std::vector<const ArenaRecord*>& seatings = games[record.keys];
        const bool again =
            std::any_of(seatings.begin(), seatings.end(),
                        [&](const ArenaRecord* seen) { return seen->listed == record.listed; });
        if (!again) {
            seatings.push_back(&record);
        }
    }
    ArenaSummary summary;
    summary.played = records.size();
    summary.distinct = games.size();
    std::vector<double> wins(players, 0);
    std::vector<double> totals(players, 0);
    std::vector<double> turnWins(players, 0);
    for (const auto& [keys, seatings] : games) {
        // A game seen in two seatings adds half of each, so it still counts as one game.
        const double weight = 1.0 / static_cast<double>(seatings.size());
        for (const ArenaRecord* record : seatings) {
            for (std::size_t s = 0; s < record->listed.size(); ++s) {
                wins[record->listed[s]] += weight * record->share[s];
                totals[record->listed[s]] += weight * record->total[s];
            }
        }
        // The seats' shares are the game's own, whoever was listed in them.
        const ArenaRecord& game = *seatings.front();
        const std::size_t n = game.share.size();
        for (std::size_t s = 0; s < n; ++s) {
            // Turns a seat into its place after the first mover: of three seats with seat 2 first,
            // seat 2 gets place 0 and seat 0 place 1. Adding n first keeps the unsigned difference
            // from wrapping.
            turnWins[(s + n - game.firstMover % n) % n] += game.share[s];
        }
    }
    const auto distinct = static_cast<double>(summary.distinct);
    for (std::size_t i = 0; i < players; ++i) {
        summary.players.push_back(RateOf(wins[i], distinct));
        summary.meanTotal.push_back(distinct > 0 ? totals[i] / distinct : 0);
        summary.byTurnOrder.push_back(RateOf(turnWins[i], distinct));
    }
    return summary;
}

} // namespace kel
