// Plays a whole game on the headless platform by reading the screen, and prints the lines
// it typed as a key file for the transcript tool.
//
//   kelvaranthos-autoplay [--seed N] [--names A,B,...] [--choices N] [--instructions]
//                         [--commands] [--oversell-at MOVE]

#include "app/Program.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tools/autoplay/Autoplay.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    kel::AutoplayOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--seed" && hasValue) {
            options.seed = std::atoi(argv[++i]);
        } else if (option == "--names" && hasValue) {
            options.names.clear();
            std::istringstream list(argv[++i]);
            for (std::string name; std::getline(list, name, ',');) {
                options.names.push_back(name);
            }
        } else if (option == "--choices" && hasValue) {
            options.choices = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (option == "--instructions") {
            options.instructions = true;
        } else if (option == "--commands") {
            options.commands = true;
        } else if (option == "--oversell-at" && hasValue) {
            options.oversellAtMove = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: kelvaranthos-autoplay [--seed N] [--names A,B,...] [--choices N]"
                         " [--instructions] [--commands] [--oversell-at MOVE]\n";
            return 2;
        }
    }

    kel::HeadlessPlatform hp;
    kel::Autoplay autoplay = kel::StartAutoplay(options);
    try {
        kel::RunProgram(hp.platform, [&](kel::Console& console) {
            console.onLineWait = [&](const kel::Console& waiting) {
                hp.keyboard.Type(kel::NextAnswer(autoplay, waiting) + "\r");
            };
        });
    } catch (const kel::KeysExhausted&) {
        std::cerr << "the game waited for a key the player did not give\n";
        return 1;
    }
    std::cout << kel::KeyFileText(autoplay);
    return 0;
}
