#pragma once

// A player that reads the screen and answers every prompt of a whole game, for benchmarks
// and for recording the key files of golden games. It sees only what a person would see:
// the screen buffer at the moment a line is asked for.

#include "console/Console.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

struct AutoplayOptions {
    int seed = 1;
    std::vector<std::string> names = {"Ann", "Bob"};
    int computers = 0;         // players after the named ones, whose prompts others answer
    std::uint32_t choices = 1; // varies the choices among equally good moves and orders
    bool instructions = false;
    // Asks for the map, the stock and a space not offered at the first move prompts, for
    // the stock again once companies exist, tries an order beyond the cash once, and
    // answers one share question with the commands and refused fractions.
    bool commands = false;
    // The first player sells a share more than he holds at this move (0: never).
    int oversellAtMove = 0;
};

struct Autoplay {
    AutoplayOptions options;
    std::uint32_t state = 0;
    int movePrompts = 0;
    int movesMade = 0;
    int sharePrompts = 0;
    bool overBought = false;
    bool lateStockShown = false;
    int shareCommandsGiven = 0;
    bool oversold = false;
    std::vector<std::string> answers; // every line typed, in order
};

Autoplay StartAutoplay(const AutoplayOptions& options);

// The line to type at the prompt the console is waiting at.
std::string NextAnswer(Autoplay& autoplay, const Console& console);

// The answers as a key file: one line each, backslashes doubled.
std::string KeyFileText(const Autoplay& autoplay);

} // namespace kel
