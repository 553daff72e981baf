// The strong level's thinking: each decision of whole games in the model, timed one by one on
// one core. The counters give the distribution; the target is 99 % within 250 ms.

#include "bench/games/ThinkingGames.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace kel {
namespace {

void StrongDecisions(benchmark::State& state) {
    std::vector<double> seconds;
    for (auto _ : state) {
        seconds = StrongDecisionTimes(4, static_cast<Whole>(state.range(0))).seconds;
        benchmark::DoNotOptimize(seconds.data());
    }
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) {
        return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(
                                                        q * static_cast<double>(seconds.size())))] *
               1000;
    };
    state.counters["decisions"] = static_cast<double>(seconds.size());
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = seconds.back() * 1000;
    state.counters["within_250ms_%"] =
        100.0 *
        static_cast<double>(std::upper_bound(seconds.begin(), seconds.end(), 0.25) -
                            seconds.begin()) /
        static_cast<double>(seconds.size());
}
BENCHMARK(StrongDecisions)->Arg(2)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace kel
