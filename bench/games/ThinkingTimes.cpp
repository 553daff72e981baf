// kelvaranthos-thinking-times [GAMES] [PLAYERS]
//
// Times every decision of the strong level over GAMES whole games (20 unless given) of
// PLAYERS (2 unless given) played in the model, and prints the median, the 99th percentile and
// the maximum in milliseconds, and the share of decisions within 250 and 500 ms. Built
// natively and for node with Emscripten, for the figures of the native and WebAssembly
// thinking times; the digest of the decisions shows that both took the same ones.

#include "bench/games/ThinkingGames.h"

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const int games = argc > 1 ? std::stoi(argv[1]) : 20;
    const auto players = static_cast<kel::Whole>(argc > 2 ? std::stoi(argv[2]) : 2);
    if (games < 1 || players < kel::MinPlayers || players > kel::MaxPlayers) {
        std::fputs("usage: kelvaranthos-thinking-times [GAMES] [PLAYERS]\n", stderr);
        return 2;
    }
    const kel::ThinkingRun run = kel::StrongDecisionTimes(games, players);
    std::vector<double> seconds = run.seconds;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) {
        return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(
                                                        q * static_cast<double>(seconds.size())))] *
               1000;
    };
    const auto within = [&](double limit) {
        return 100.0 *
               static_cast<double>(std::upper_bound(seconds.begin(), seconds.end(), limit) -
                                   seconds.begin()) /
               static_cast<double>(seconds.size());
    };
    std::printf("%zu decisions: median %.2f ms, 99th percentile %.2f ms, maximum %.2f ms; "
                "within 250 ms %.2f %%, within 500 ms %.2f %%; decisions' digest %016llx\n",
                seconds.size(), at(0.5), at(0.99), seconds.back() * 1000, within(0.25), within(0.5),
                static_cast<unsigned long long>(run.digest));
    return 0;
}
