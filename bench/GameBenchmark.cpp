// A whole 48-move game on the headless platform, every refresh drawn by the graphics
// renderer into the in-memory frame; the player is the screen-reading autoplayer.

#include "app/Program.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tools/autoplay/Autoplay.h"

#include <benchmark/benchmark.h>

namespace kel {
namespace {

void WholeGame(benchmark::State& state) {
    AutoplayOptions options;
    options.seed = 123;
    options.names = {"Ann", "Bob", "Cy"};
    int moves = 0;
    for (auto _ : state) {
        HeadlessPlatform hp;
        Autoplay autoplay = StartAutoplay(options);
        RunProgram(hp.platform, [&](Console& console) {
            console.onLineWait = [&](const Console& waiting) {
                hp.keyboard.Type(NextAnswer(autoplay, waiting) + "\r");
            };
        });
        moves = autoplay.movesMade;
        benchmark::DoNotOptimize(hp.graphics.frame.data());
    }
    state.counters["moves"] = moves;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WholeGame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kel
