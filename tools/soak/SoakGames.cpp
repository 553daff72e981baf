#include "tools/soak/SoakGames.h"

#include "tools/arena/ArenaGame.h"
#include "tools/autoplay/Autoplay.h"
#include "tools/soak/AnswerGrammar.h"

#include <memory>

namespace kel {

namespace {

// splitmix64: a well mixed stream from any seed, the same on every machine.
struct Mixer {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

AutoplayOptions RandomAutoplayOptions(Mixer& random) {
    static const char* const pool[] = {"Ann", "Bob", "Cy", "Dee", "Maximilian", "ann", "E", "Zed"};
    AutoplayOptions options;
    options.seed = 1 + random.Below(999);
    options.names.clear();
    const int players = 2 + random.Below(3);
    const int start = random.Below(8);
    for (int i = 0; i < players; ++i) {
        options.names.push_back(pool[(start + i) % 8]);
    }
    options.choices = static_cast<std::uint32_t>(random.Next());
    options.instructions = random.Below(16) == 0;
    options.commands = random.Below(4) == 0;
    options.oversellAtMove = random.Below(3) == 0 ? 1 + random.Below(48) : 0;
    return options;
}

// Seats of the arena's players, the computer's levels among them. The strong level's thinking
// takes the longest: one game in eight has a strong seat, and never more than one.
ArenaGameSetting RandomComputerGame(Mixer& random) {
    static const ArenaPlayer others[] = {ArenaPlayer::Autoplay, ArenaPlayer::Random,
                                         ArenaPlayer::Easy};
    ArenaGameSetting setting;
    const int players = 2 + random.Below(3);
    const int strong = random.Below(8) == 0 ? random.Below(players) : -1;
    for (int s = 0; s < players; ++s) {
        setting.seats.push_back(s == strong ? ArenaPlayer::Strong : others[random.Below(3)]);
    }
    setting.seedNumber = 1 + random.Below(999);
    setting.choices = random.Next();
    return setting;
}

} // namespace

GameOutcome PlaySoakGame(std::uint64_t soakSeed, std::uint64_t game, const GameRunOptions& options,
                         std::string* grammarBytes) {
    Mixer random{soakSeed * 0x2545F4914F6CDD1Dull + game};
    random.Next();
    if (random.Below(2) == 0) {
        // One autoplay game in eight gives seats to the computer; a stream of its own keeps
        // every other game as it was.
        Mixer lineup{soakSeed * 0x9E3779B97F4A7C15ull + game};
        if (lineup.Below(8) == 0) {
            return PlayArenaGame(RandomComputerGame(lineup), options).outcome;
        }
        auto autoplay = std::make_shared<Autoplay>(StartAutoplay(RandomAutoplayOptions(random)));
        return RunGame(
            [autoplay](const Console& console, const GameState&) {
                return std::optional<std::string>(NextAnswer(*autoplay, console) + "\r");
            },
            options);
    }
    auto player = std::make_shared<GrammarPlayer>();
    player->next = [random, grammarBytes]() mutable {
        const auto byte = static_cast<int>(random.Next() & 0xFF);
        if (grammarBytes != nullptr) {
            *grammarBytes += static_cast<char>(byte);
        }
        return byte;
    };
    return RunGame(
        [player](const Console& console, const GameState& state) {
            return GrammarAnswer(*player, console, state);
        },
        options);
}

} // namespace kel
