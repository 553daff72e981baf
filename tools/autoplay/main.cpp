// Plays a whole game on the headless platform by reading the screen, and prints the lines
// it typed as a key file for the transcript tool. With --computer the last N seats are the
// computer's, which types its own answers; the key file then holds every key of the game.
//
//   kelvaranthos-autoplay [--seed N] [--names A,B,...] [--choices N] [--instructions]
//                         [--commands] [--oversell-at MOVE] [--computer N[:LEVEL]]
//                         [--people-keys FILE]
//
// --people-keys writes the lines the autoplayer typed, the people's only, to FILE: with the
// same seats they play the same game.

#include "app/Program.h"
#include "platform/headless/HeadlessPlatform.h"
#include "seats/ComputerSeat.h"
#include "tools/autoplay/Autoplay.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    kel::AutoplayOptions options;
    kel::ComputerSeats computers;
    std::string peopleKeys;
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
        } else if (option == "--computer" && hasValue && kel::ComputerSeatsNamed(argv[i + 1])) {
            computers = *kel::ComputerSeatsNamed(argv[++i]);
            options.computers = computers.count;
        } else if (option == "--people-keys" && hasValue) {
            peopleKeys = argv[++i];
        } else {
            std::cerr << "usage: kelvaranthos-autoplay [--seed N] [--names A,B,...] [--choices N]"
                         " [--instructions] [--commands] [--oversell-at MOVE]"
                         " [--computer N[:easy|strong]] [--people-keys FILE]\n";
            return 2;
        }
    }

    kel::HeadlessPlatform hp;
    kel::Autoplay autoplay = kel::StartAutoplay(options);
    kel::NobodysKeyboard nobody(hp.clock);
    kel::SeatRouter router(hp.keyboard, nobody,
                           kel::ComputerSeatPlan(computers, kel::Pace::Instant, hp.clock));
    kel::RecordingKeyboard recorder(router); // every key the program read, the computer's too
    kel::Platform platform{hp.graphics, hp.text, recorder, hp.clock, hp.speaker};
    try {
        kel::RunObservedProgram(platform, [&](kel::Console& console, const kel::GameState& game) {
            router.Attach(console, game);
            auto routing = std::move(console.onLineWait);
            console.onLineWait = [&, routing](const kel::Console& waiting) {
                routing(waiting);
                if (router.CurrentKind() == kel::SeatKind::Person) {
                    hp.keyboard.Type(kel::NextAnswer(autoplay, waiting) + "\r");
                }
            };
        });
    } catch (const kel::KeysExhausted&) {
        std::cerr << "the game waited for a key the player did not give\n";
        return 1;
    }
    if (!peopleKeys.empty() && !(std::ofstream(peopleKeys) << kel::KeyFileText(autoplay))) {
        std::cerr << "cannot write " << peopleKeys << "\n";
        return 1;
    }
    std::cout << (computers.count == 0 ? kel::KeyFileText(autoplay) : recorder.text);
    return 0;
}
