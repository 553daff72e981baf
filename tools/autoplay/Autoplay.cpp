/*
 * Plays by reading the screen's text. NextAnswer recognises the prompt on the cursor's row, gets
 * an answer for it and appends that to the list which KeyFileText later writes out. Moves and
 * share orders read the map, the offers and the amounts from set places and wordings, so a change
 * of the screen's layout must be followed here. The Autoplay object carries its counters and
 * choice state from one prompt to the next, so NextAnswer should be called once for each prompt.
 */
#include "tools/autoplay/Autoplay.h"

#include "tests/support/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kel {

namespace {

// Rows off the screen read as empty, so callers can look above the cursor without checking;
// BufferRow itself does not check.
std::string Row(const Console& console, int row) {
    return row < 0 || row >= ScreenRows ? std::string() : test::BufferRow(console, row);
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

std::uint32_t NextChoice(Autoplay& autoplay) {
    autoplay.state = autoplay.state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, so the upper 16 are used, giving
    // 0 to 65535.
    return autoplay.state >> 16;
}

// The symbol of board cell (r, c) as the map on the screen shows it; '.' off the board.
char MapSymbol(const Console& console, int r, int c) {
    if (r < 1 || r > 9 || c < 1 || c > 12) {
        return '.';
    }
    const std::string line = Row(console, r + 2);
    // Cell (7, 5) is on screen row 9, column 26. The row has lost its trailing blanks, so it may
    // end before that column.
    const std::size_t column = static_cast<std::size_t>(11 + 3 * c);
    return column < line.size() ? line[column] : '.';
}

// A merger is worth most, then growing a lane, then founding one, then a plain outpost.
int MoveScore(const Console& console, int r, int c) {
    std::string letters;
    bool starOrOutpost = false;
    const int dr[] = {-1, 1, 0, 0};
    const int dc[] = {0, 0, 1, -1};
    for (int i = 0; i < 4; ++i) {
        const char symbol = MapSymbol(console, r + dr[i], c + dc[i]);
        // A letter counts once however many sides it touches: A and A score 2 as one lane, A and B
        // score 3 as a merger.
        if (symbol >= 'A' && symbol <= 'E' && letters.find(symbol) == std::string::npos) {
            letters += symbol;
        }
        starOrOutpost = starOrOutpost || symbol == '*' || symbol == '+';
    }
    if (letters.size() >= 2) {
        return 3;
    }
    if (letters.size() == 1) {
        return 2;
    }
    return starOrOutpost ? 1 : 0;
}

// The offered spaces, from the nearest line above the prompt that lists nothing else.
std::vector<std::string> OfferedSpaces(const Console& console) {
    for (int row = console.cursorRow - 1; row >= 0; --row) {
        std::istringstream list(Row(console, row));
        std::vector<std::string> offers;
        bool onlySpaces = true;
        for (std::string word; list >> word;) {
            // "7E 3B" passes; one other word on the line rules the whole line out, and the search
            // goes on upwards.
            onlySpaces = onlySpaces && word.size() == 2 && word[0] >= '1' && word[0] <= '9' &&
                         word[1] >= 'A' && word[1] <= 'L';
            offers.push_back(word);
        }
        if (onlySpaces && !offers.empty()) {
            return offers;
        }
    }
    return {};
}

std::string ChooseMove(Autoplay& autoplay, const Console& console) {
    const std::vector<std::string> offers = OfferedSpaces(console);
    if (offers.empty()) {
        return "S";
    }
    // The map stands above the list only on the turn's first screen; after a command the
    // list follows the map or stock screen, and the best guess is the first offer.
    const bool mapShown = StartsWith(Row(console, 0), "                      Map of the Galaxy");
    int best = -1;
    std::string choice = offers.front();
    // Sets where the search starts, and as only a higher score replaces the choice, the first of
    // equals wins. With 3 offers and a tieBreak of 4 the order is 1, 2, 0. Without the map all
    // score 0, so the offer at the start is taken.
    const std::uint32_t tieBreak = NextChoice(autoplay);
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const std::string& offer = offers[(i + tieBreak) % offers.size()];
        const int score = mapShown ? MoveScore(console, offer[0] - '0', offer[1] - 'A' + 1) : 0;
        if (score > best) {
            best = score;
            choice = offer;
        }
    }
    return choice;
}

std::string AnswerMove(Autoplay& autoplay, const Console& console) {
    // Counts each prompt, while movesMade counts just those answered with a move; the four cases
    // below therefore come before the first move.
    ++autoplay.movePrompts;
    if (autoplay.options.commands) {
        switch (autoplay.movePrompts) {
        case 1: return "map";
        case 2: return "";
        case 3: return "7e7";
        case 4: return "0A";
        default: break;
        }
        // The command does not raise movesMade, so the next prompt still finds 12 here; the flag
        // stops it from asking again.
        if (autoplay.movesMade == 12 && !autoplay.lateStockShown) {
            autoplay.lateStockShown = true;
            return "s";
        }
    }
    ++autoplay.movesMade;
    return ChooseMove(autoplay, console);
}

// Reads the whole number after the marker, up to the first character that is no digit; 0 when the
// marker is not on the line.
long AmountAfter(const std::string& line, const std::string& marker) {
    const std::size_t at = line.find(marker);
    return at == std::string::npos ? 0 : std::strtol(line.c_str() + at + marker.size(), nullptr, 10);
}

std::string AnswerShares(Autoplay& autoplay, const Console& console) {
    ++autoplay.sharePrompts;
    const int row = console.cursorRow;
    const long owned = AmountAfter(Row(console, row), "You now own ");
    // At least 1, because cash is divided by it below even when no price was found.
    const long price = std::max(1L, AmountAfter(Row(console, row - 1), " at $"));
    const long cash = AmountAfter(Row(console, row - 3), "Your current cash= $");

    if (autoplay.options.oversellAtMove > 0 && !autoplay.oversold &&
        autoplay.movesMade >= autoplay.options.oversellAtMove) {
        autoplay.oversold = true;
        // One share more than is owned: with 40 held the order is -41. The flag lets this happen
        // once.
        return std::to_string(-(owned + 1));
    }
    // The limit of 4 is the length of the list below, which the counter indexes.
    if (autoplay.options.commands && autoplay.movesMade >= 10 && autoplay.shareCommandsGiven < 4) {
        static const char* const commands[] = {"Stock", "map", "1.5", "2e-1"};
        return commands[autoplay.shareCommandsGiven++];
    }
    if (autoplay.options.commands && !autoplay.overBought) {
        autoplay.overBought = true;
        return std::to_string(cash / price + 1);
    }
    if (cash < 0) {
        return std::to_string(-owned); // sell everything to pay the debt
    }
    // Mood 0 sells half, if more than one share is owned; otherwise moods 0 to 2 pass. Moods 3 to
    // 5 spend about half the cash and 6 and 7 all of it: cash 1000 at price 300 buys 1 or 3.
    const std::uint32_t mood = NextChoice(autoplay) % 8;
    if (mood == 0 && owned > 1) {
        return std::to_string(-(owned / 2));
    }
    if (mood <= 2) {
        return "";
    }
    return std::to_string(cash / price / (mood <= 5 ? 2 : 1));
}

} // namespace

Autoplay StartAutoplay(const AutoplayOptions& options) {
    Autoplay autoplay;
    autoplay.options = options;
    autoplay.state = options.choices;
    return autoplay;
}

std::string NextAnswer(Autoplay& autoplay, const Console& console) {
    const std::string prompt = Row(console, console.cursorRow);
    std::string answer;
    if (StartsWith(prompt, "Type a 3 digit number")) {
        answer = std::to_string(autoplay.options.seed);
    } else if (StartsWith(prompt, "How many players")) {
        answer = std::to_string(autoplay.options.names.size() +
                                static_cast<std::size_t>(autoplay.options.computers));
    } else if (StartsWith(prompt, "Does any player need instructions")) {
        answer.assign(1, autoplay.options.instructions ? 'y' : 'n');
    } else if (StartsWith(prompt, "Player")) {
        // The player's number is read from column 15 of the prompt. An unreadable one counts as
        // player 1, and a number beyond the list of names makes at() throw.
        const int player = std::atoi(prompt.c_str() + 15);
        answer = autoplay.options.names.at(static_cast<std::size_t>(std::max(1, player) - 1));
    } else if (StartsWith(prompt, "What is your move")) {
        answer = AnswerMove(autoplay, console);
    } else if (prompt.find("You now own ") != std::string::npos) {
        answer = AnswerShares(autoplay, console);
    }
    // Every other prompt ("Press return to continue", "Press return to exit") takes Return.
    autoplay.answers.push_back(answer);
    return answer;
}

std::string KeyFileText(const Autoplay& autoplay) {
    std::string text;
    for (const std::string& answer : autoplay.answers) {
        for (char c : answer) {
            // Backslashes are doubled so that a typed one can be told from an escape. Each answer
            // ends its line, and an empty answer leaves an empty line.
            text += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        text += '\n';
    }
    return text;
}

} // namespace kel
