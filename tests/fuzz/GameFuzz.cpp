// Whole games from the fuzzer's bytes: title, set-up, turns and standings on the headless
// platform, with the graphics drawn at every refresh. The bytes choose each answer from the
// grammar of tools/soak/AnswerGrammar.h; the rules' invariants are checked at every line the
// program waits for, and a broken one aborts with the state printed, so the input is kept.

#include "tools/soak/AnswerGrammar.h"
#include "tools/soak/GameRun.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    kel::GrammarPlayer player;
    player.next = [&]() { return at < size ? static_cast<int>(data[at++]) : -1; };
    kel::GameRunOptions options;
    options.drawGraphics = true;
    const kel::GameOutcome outcome = kel::RunGame(
        [&](const kel::Console& console, const kel::GameState& game) {
            return kel::GrammarAnswer(player, console, game);
        },
        options);
    if (outcome.end == kel::GameEnd::InvariantBroken || outcome.end == kel::GameEnd::NoShutDown) {
        std::fprintf(stderr, "%s\nkeys:\n%s",
                     outcome.end == kel::GameEnd::NoShutDown ? "the program ended without ShutDown"
                                                             : outcome.broken.c_str(),
                     kel::KeyFileText(outcome.keys).c_str());
        std::abort();
    }
    return 0;
}
