#pragma once

// Whole games played in the model of the rules by the strong level at every seat, each of its
// decisions timed: the work whose times the thinking targets are about, the same natively and
// in WebAssembly. The galaxies are the game's own, from seed numbers.

#include "computer/Thinking.h"
#include "game/Galaxy.h"
#include "game/SetUp.h"

#include <chrono>
#include <vector>

namespace kel {

inline Position StartingPosition(int seedNumber, Whole players) {
    GameState game;
    SeedRandomSource(game, seedNumber);
    GenerateGalaxy(game);
    Position position;
    position.Galaxy = game.Galaxy;
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        position.SharePrice[k] = InitialSharePrice;
    }
    for (Whole p = 1; p <= MaxPlayers; ++p) {
        position.Cash[static_cast<std::size_t>(p)] = StartingCash;
        position.Seat[static_cast<std::size_t>(p)] = p;
    }
    position.playerCount = players;
    return position; // turn 0: the first turn is started by the caller
}

struct ThinkingRun {
    std::vector<double> seconds; // of each decision, moves and orders
    // Of every decision taken: the same on every machine, or the thinking is not portable.
    std::uint64_t digest = 0;
};

inline ThinkingRun StrongDecisionTimes(int games, Whole players, int firstSeed = 1) {
    ThinkingRun run;
    std::vector<double>& seconds = run.seconds;
    const auto timed = [&seconds](const auto& decide) {
        const auto start = std::chrono::steady_clock::now();
        const auto decision = decide();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return decision;
    };
    for (int g = 0; g < games; ++g) {
        Position position = StartingPosition(firstSeed + g, players);
        OwnRandom offers{static_cast<std::uint64_t>(firstSeed + g)};
        while (StartNextTurnSampled(position, offers)) {
            const Space move = timed([&] { return ChooseMove(ComputerLevel::Strong, position); });
            run.digest =
                run.digest * 1000003u + static_cast<std::uint64_t>(move.row * 16 + move.column);
            ApplyMove(position, move.row, move.column);
            PayDividends(position);
            for (Whole k = 1; k <= CompanyCount; ++k) {
                if (position.CompanySize[static_cast<std::size_t>(k)] != 0) {
                    const long long shares =
                        timed([&] { return ChooseOrder(ComputerLevel::Strong, position, k); });
                    run.digest = run.digest * 1000003u + static_cast<std::uint64_t>(shares);
                    ApplyOrder(position, k, static_cast<Single>(shares), OwnDraw, &offers);
                }
            }
        }
    }
    return run;
}

} // namespace kel
