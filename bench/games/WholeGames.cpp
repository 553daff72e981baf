// kelvaranthos-whole-games ROUNDS KEYFILE...
//
// Plays the whole games of the key files on the headless platform, ROUNDS times over, every
// refresh drawn into the in-memory frame, and prints the time of one round. Built natively
// and for node with Emscripten, so that bench/web-figures can set WebAssembly against native
// code on the same work.

#include "app/Program.h"
#include "journal/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadKeys(const std::string& path) {
    return kel::ParseKeyFile(kel::ReadKeyFileText(path).value_or(""));
}

// The screens seen, so that the optimiser keeps every game.
int PlayGame(const std::vector<std::string>& keys) {
    kel::HeadlessPlatform hp;
    hp.keyboard.keys.assign(keys.begin(), keys.end());
    int prompts = 0;
    try {
        kel::RunProgram(hp.platform, [&](kel::Console& console) {
            console.onLineWait = [&](const kel::Console&) { ++prompts; };
        });
    } catch (const kel::KeysExhausted&) {
    }
    return prompts + hp.graphics.frame[static_cast<std::size_t>(640 * 100 + 8)];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::stoi(argv[1]) < 1) {
        std::fputs("usage: kelvaranthos-whole-games ROUNDS KEYFILE...\n", stderr);
        return 2;
    }
    const int rounds = std::stoi(argv[1]);
    std::vector<std::vector<std::string>> games;
    for (int i = 2; i < argc; ++i) {
        games.push_back(ReadKeys(argv[i]));
    }
    long checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const auto& keys : games) {
            checksum += PlayGame(keys);
        }
    }
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    std::printf("%.3f ms per round of %zu games (%d rounds, %ld screens)\n", spent.count() / rounds,
                games.size(), rounds, checksum);
    return 0;
}
