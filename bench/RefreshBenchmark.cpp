// The refresh of the screen buffer in the graphics renderer, drawing into the headless
// frame: with nothing changed (only the row flags are looked at), with one changed cell,
// and after a change of mode, which clears the frame and draws every character again.

#include "console/Console.h"
#include "platform/headless/HeadlessPlatform.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace kel {
namespace {

// A full screen of text in graphics mode, brought up to date.
struct DrawnScreen {
    DrawnScreen() {
        LoadGlyphFont(console);
        StartConsole(console);
        for (int row = 0; row < ScreenRows - 1; ++row) {
            PrintLine(console,
                      "Company  Price  Holdings  $6077.5 the quick brown fox; 7E 3A 9L +*.");
        }
        RefreshScreen(console);
    }
    HeadlessPlatform machine;
    Console console{machine.platform};
};

void RefreshWithNothingChanged(benchmark::State& state) {
    auto screen = std::make_unique<DrawnScreen>();
    for (auto _ : state) {
        RefreshScreen(screen->console);
    }
    benchmark::DoNotOptimize(screen->machine.graphics.frame.data());
}
BENCHMARK(RefreshWithNothingChanged);

void RefreshWithOneChangedCell(benchmark::State& state) {
    auto screen = std::make_unique<DrawnScreen>();
    Whole code = 33;
    for (auto _ : state) {
        code = static_cast<Whole>(code == 33 ? 34 : 33);
        PutCell(screen->console, 12, 40, code);
        RefreshScreen(screen->console);
    }
    benchmark::DoNotOptimize(screen->machine.graphics.frame.data());
}
BENCHMARK(RefreshWithOneChangedCell);

void RefreshAfterModeChange(benchmark::State& state) {
    auto screen = std::make_unique<DrawnScreen>();
    for (auto _ : state) {
        screen->console.graphicsActive = 0; // as if coming back from text mode
        RefreshScreen(screen->console);
    }
    benchmark::DoNotOptimize(screen->machine.graphics.frame.data());
}
BENCHMARK(RefreshAfterModeChange);

} // namespace
} // namespace kel
