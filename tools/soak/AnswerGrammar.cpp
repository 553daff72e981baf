/*
 * Turns a stream of bytes into the keys of one answer to the prompt on the console. GrammarAnswer
 * reads a first byte: the prefix byte opens the forms with literal keys, a break key or the
 * computer's answer, and any other byte splits into a form in its high four bits and a variant in
 * its low four. Many forms build on Plausible, which reads the prompt from the cursor's row and
 * answers from the game's state. The helpers all draw on the same stream, so the order of their
 * reads is part of the byte format. GrammarBytesOfLines goes the other way and encodes given keys
 * for GrammarAnswer to read.
 */
#include "tools/soak/AnswerGrammar.h"

#include "computer/Computer.h"
#include "tests/support/Screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kel {

namespace {

constexpr char Enter = 13;
constexpr char Backspace = 8;
constexpr char Tab = 9;
// These are int because they are compared with the 0 to 255 that Take gives; as a plain char, 0xFF
// could turn negative and never match.
constexpr int Escape = 27;
constexpr int CtrlC = 3;
constexpr int Prefix = 0xFF;
constexpr int LineWithEnter = 0xFE;
constexpr int KeysOnly = 0xFD;
constexpr int ComputerForm = 0xFC;
// The same value as Prefix, told apart by position: this one counts only as the second byte.
constexpr int BreakForm = 0xFF;

// A byte, or 0 once the stream is over: the answer that needs it is still typed.
int Take(GrammarPlayer& player) {
    return std::max(0, player.next());
}

// A row off the screen reads as empty, so CompanyAsked may ask for the row above row 0 and simply
// finds no name there.
std::string Row(const Console& console, int row) {
    return row < 0 || row >= ScreenRows ? std::string() : test::BufferRow(console, row);
}

bool StartsWith(const std::string& text, const std::string& start) {
    // Searching backwards from position 0 can match only at the very start, so the rest of the
    // text is not searched.
    return text.rfind(start, 0) == 0;
}

// Whole numbers as plain digits, so that orders within the cash stay exact.
std::string WholeText(Extended value) {
    if (!IsFinite(value)) {
        return "0";
    }
    // Every amount here comes from single-precision cash and prices, so double holds it.
    const double clamped = std::clamp(ToDouble(Floor(value)), -9.0e18, 9.0e18);
    // The clamp keeps the value below 2^63, about 9.22e18, since casting a larger double to long
    // long is undefined. Floor rounds negative values away from zero: -2.5 becomes "-3".
    return std::to_string(static_cast<long long>(clamped));
}

std::string Digits(GrammarPlayer& player, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) {
        // Each digit costs one byte, 37 giving '7' for instance. Once the stream is over the
        // remaining digits are '0', so the loop still ends with the full count.
        digits += static_cast<char>('0' + Take(player) % 10);
    }
    return digits;
}

// A number put together from a sign, digits, a point, more digits and an exponent.
std::string ComposedNumber(GrammarPlayer& player) {
    // One byte lays out the number: bits 0 and 1 the sign, bit 2 the point, bit 3 the exponent,
    // bits 4 to 6 its mark. For 0x1E the sign is "-", both parts are present and the mark is "E";
    // the bytes 2, 1, 2, 1, 5, 1, 3 after it then give "-12.5E3".
    const int shape = Take(player);
    static const char* const signs[] = {"", "", "-", "+"};
    static const char* const exponents[] = {"", "E", "D", "e", "d", "E+", "D-", "E-"};
    std::string text = signs[shape & 3];
    text += Digits(player, Take(player) % 20);
    if ((shape & 4) != 0) {
        text += "." + Digits(player, Take(player) % 6);
    }
    if ((shape & 8) != 0) {
        // The digit count may be 0, which leaves a bare mark such as "E-", and the empty mark just
        // adds more digits to the number.
        text += exponents[(shape >> 4) & 7] + Digits(player, Take(player) % 4);
    }
    return text;
}

std::string EdgeNumber(GrammarPlayer& player, int variant) {
    static const std::array<const char*, 12> fixed = {
        "1E39",   "-1E39",  "1E-45", "1D-40", "1D2",        "1D-1",
        "&HFFFF", "&O7777", "&B101", "&H",    "&hFFFFFFFF", "&o37777777777",
    };
    static const std::array<const char*, 12> alone = {
        "+", "-", ".", "-.", "+.", "..", "E", "D5", "&", "&B", "&Q", " ",
    };
    // Variants 11 to 15 have no case of their own and share the composed number.
    switch (variant) {
    case 0:
        return fixed[static_cast<std::size_t>(Take(player)) % fixed.size()];
    case 1:
        return alone[static_cast<std::size_t>(Take(player)) % alone.size()];
    case 2:
        return "&H" + Digits(player, 1 + Take(player) % 10);
    case 3:
        return "&B" + std::string(static_cast<std::size_t>(1 + Take(player) % 40), '1');
    case 4:
        // The count runs from 0 to 39, so this can be an empty line, and the next case a lone "-".
        return std::string(static_cast<std::size_t>(Take(player) % 40), '9');
    case 5:
        return "-" + std::string(static_cast<std::size_t>(Take(player) % 40), '9');
    case 6:
        // Exponents 0 to 49 fall on both sides of the single-precision limit near 3.4E38.
        return "1E" + std::to_string(Take(player) % 50);
    case 7:
        return "-1D" + std::to_string(Take(player) % 50);
    case 8:
        return "32767";
    case 9:
        return "-32769";
    case 10:
        return "0000000000000000000001";
    default:
        return ComposedNumber(player);
    }
}

// The company asked about: its name stands on the line above the prompt.
std::size_t CompanyAsked(const Console& console, const GameState& game) {
    const std::string line = Row(console, console.cursorRow - 1);
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (line.find(game.CompanyName[k]) != std::string::npos) {
            return k;
        }
    }
    // Companies count from 1, so 0 is free to mean that no name was found.
    return 0;
}

// Mostly orders within the cash; now and then a sale, an oversold order, a fraction of a share
// or a sale so large that the cash grows by nearly the most an order may move.
std::string ShareOrder(GrammarPlayer& player, const Console& console, const GameState& game,
                       int variant) {
    const std::size_t k = CompanyAsked(console, game);
    const auto p = static_cast<std::size_t>(game.currentPlayer);
    // Also keeps both indices inside the arrays read below. The empty answer ends up as Enter
    // alone.
    if (k == 0 || p < 1 || p > MaxPlayers) {
        return "";
    }
    const Extended cash = game.Cash[p];
    // A price of at least 1 keeps the divisions below away from zero.
    const Extended price = std::max<Extended>(1, game.SharePrice[k]);
    const Extended owned = game.Holdings[p][k];
    if (variant == 0) {
        return WholeText(cash / price);
    }
    if (variant == 1) {
        return WholeText(-owned);
    }
    const int rare = Take(player) % 8;
    switch (rare) {
    case 0:
        return WholeText(-owned - 1);
    case 1:
        // With cash 500 at price 200 this is 3.5, floored to 3: one share more than the 2 the cash
        // buys.
        return WholeText(cash / price + 1);
    case 2:
    case 3: { // a D exponent: fractions of a share, or a sale of many
        const std::string mantissa = std::to_string(1 + Take(player) % 9);
        const std::string exponent = std::to_string(Take(player) % 16);
        // Mantissa 4 and exponent 12 give "4D-1", less than one share, in the first case and
        // "-4D12" in the second. Only the first digit of the exponent is used after "D-".
        return rare == 2 ? mantissa + "D-" + exponent.substr(0, 1)
                         : "-" + mantissa + "D" + exponent;
    }
    case 4:
        return WholeText(-Floor(9.99e14 / price)); // the largest sale taken at once
    case 5:
        return WholeText(owned / 2);
    default:
        // Spends the whole cash, or about a half, a third or a quarter of it.
        return WholeText(cash / price / (1 + Take(player) % 4));
    }
}

std::string OfferedMove(GrammarPlayer& player, const GameState& game) {
    if (game.offersMade < 1) {
        return "S";
    }
    // One byte picks both the offer and the case of the letter. With 5 offers, 18 gives 18 % 5 =
    // 3, so offer 4, and its bit 16 asks for a small letter.
    const int choice = Take(player);
    const auto i = static_cast<std::size_t>(1 + choice % game.offersMade);
    std::string move = NumberText(game.OfferRow[i]);
    // Offer columns count from 1 and the letters from 0. A column outside 1 to 12 must not index
    // the letters, so it falls back to 'A'.
    const char letter = game.OfferColumn[i] >= 1 && game.OfferColumn[i] <= 12
                            ? game.columnLetters[static_cast<std::size_t>(game.OfferColumn[i] - 1)]
                            : 'A';
    move += (choice & 16) != 0 ? static_cast<char>(letter - 'A' + 'a') : letter;
    return move;
}

std::string PlayerNameAnswer(GrammarPlayer& player, int variant) {
    static const std::array<const char*, 12> names = {"Ann",
                                                      "Bob",
                                                      "Cy",
                                                      "Dee",
                                                      "ann",
                                                      "Maximilian",
                                                      "Eleventeen Ltd",
                                                      "Q",
                                                      "Ann Bob",
                                                      "x",
                                                      "Zed",
                                                      "Twenty Characters Ok"};
    if (variant == 15) {
        return ComposedNumber(player);
    }
    // The byte is added to the variant, so any variant below 15 can reach every name in the table.
    return names[static_cast<std::size_t>(variant + Take(player)) % names.size()];
}

// A plausible answer to the prompt on the screen.
std::string Plausible(GrammarPlayer& player, const Console& console, const GameState& game,
                      int variant) {
    const std::string prompt = Row(console, console.cursorRow);
    if (StartsWith(prompt, "Type a 3 digit number")) {
        static const char* const odd[] = {"0999", " 42", "12abc", "1E2", "7"};
        // Variants 11 to 15 map to the five odd entries, which is why the variant must stay within
        // 0 to 15.
        if (variant >= 11) {
            return odd[variant - 11];
        }
        // The high byte is read in a statement of its own because the order of two reads within
        // one expression is not fixed. Bytes 3 and 232 make 1000, and 1 + 1000 % 999 gives "2";
        // the result is always 1 to 999.
        const int high = Take(player);
        return std::to_string(1 + (high * 256 + Take(player)) % 999);
    }
    if (StartsWith(prompt, "How many players")) {
        static const char* const odd[] = {"3.4", "2.5", "4.5", "1.5"};
        // Twelve of the sixteen variants give 2, 3 or 4 players; the last four give a count with a
        // fraction.
        return variant < 12 ? std::to_string(2 + variant % 3) : odd[variant - 12];
    }
    if (StartsWith(prompt, "Does any player need instructions")) {
        return variant == 0 ? "y" : variant == 1 ? "yes" : "n";
    }
    if (StartsWith(prompt, "Player")) {
        return PlayerNameAnswer(player, variant);
    }
    if (StartsWith(prompt, "What is your move")) {
        if (variant < 8) {
            return NextAnswer(player.autoplay, console);
        }
        return OfferedMove(player, game);
    }
    if (prompt.find("You now own ") != std::string::npos) {
        // Variants 13 to 15 become 0 to 2 for ShareOrder: spend the cash, sell the whole holding,
        // or let a further byte choose.
        if (variant < 13) {
            return NextAnswer(player.autoplay, console);
        }
        return ShareOrder(player, console, game, variant - 13);
    }
    return ""; // the Return prompts
}

std::string Command(int variant) {
    static const std::array<const char*, 16> commands = {"M",  "S",   "m",   "s",    "map", "Stock",
                                                         "",   "0",   "MAP", "sell", "?",   "7e7",
                                                         "0A", "10A", "A1",  "1M"};
    // Indexed without a modulo, so the variant must be 0 to 15, one for each entry.
    return commands[static_cast<std::size_t>(variant)];
}

// Editing keys around a plausible answer: typed and rubbed out, Backspace on the empty line.
std::string Edited(GrammarPlayer& player, const std::string& answer, int variant) {
    std::string keys;
    const int junk = variant % 4;
    keys += std::string(static_cast<std::size_t>(junk), 'x');
    // Rubs out the junk and then up to three keys more. Variant 14 types two x and sends five
    // Backspaces, three of them on an empty line.
    keys += std::string(static_cast<std::size_t>(junk + variant / 4), Backspace);
    keys += answer;
    // The byte is taken before the answer is tested for being empty, so the stream advances
    // equally in both cases.
    if ((Take(player) & 1) != 0 && !answer.empty()) {
        keys += "z";
        keys += Backspace;
    }
    return keys;
}

std::string ExtendedKeys(GrammarPlayer& player, const std::string& answer, int variant) {
    std::string keys;
    for (int i = 0; i <= variant % 3; ++i) {
        // An extended key is a 0 and a scan code, so whatever byte follows belongs to the pair and
        // is no key of its own.
        keys += '\0';
        keys += static_cast<char>(Take(player));
    }
    return (variant & 4) != 0 ? answer + keys : keys + answer;
}

std::string LongLine(GrammarPlayer& player, int variant) {
    // From 60 to 570 characters. The pattern is added whole, so the line may run a little past
    // this: 62 with "1234567890" gives 70.
    const int length = 60 + Take(player) * 2;
    const std::string patterns[] = {"9", "1234567890", "ab ", "&H", "-", ".", "E9", "M"};
    std::string line;
    while (static_cast<int>(line.size()) < length) {
        line += patterns[variant % 8];
    }
    return line;
}

// Any bytes but the break keys, which the break form gives on its own.
std::string RawLine(GrammarPlayer& player, int variant) {
    std::string keys;
    for (int i = 0; i <= variant; ++i) {
        int key = Take(player);
        if (key == Escape || key == CtrlC) {
            key = '#';
        }
        keys += static_cast<char>(key);
        // A 0 needs its second byte here, or the next key, even the final Enter, would be taken
        // for the scan code. That byte may be 27 or 3, since within the pair it is no break key.
        if (key == 0) {
            keys += static_cast<char>(Take(player));
        }
    }
    return keys;
}

std::string LiteralKeys(GrammarPlayer& player) {
    // Counts bytes, so an extended key counts for two. If the stream ends early, the rest are
    // filled with 0.
    const int count = Take(player);
    std::string keys;
    for (int i = 0; i < count; ++i) {
        keys += static_cast<char>(Take(player));
    }
    return keys;
}

// The computer's answer, as a seat of the computer types it at this prompt; at the people's
// prompts (the set-up, the last screen) a plausible answer instead.
std::string ComputerLine(GrammarPlayer& player, const Console& console, const GameState& game,
                         int level) {
    const SeatPrompt asked = WhosePrompt(console, game, player.seats);
    if (asked.seat == 0) {
        return Plausible(player, console, game, level & 15);
    }
    return ComputerAnswer((level & 1) != 0 ? ComputerLevel::Strong : ComputerLevel::Easy,
                          PublicPartOf(game), asked.prompt);
}

} // namespace

std::optional<std::string> GrammarAnswer(GrammarPlayer& player, const Console& console,
                                         const GameState& game) {
    // Read directly and not through Take, which would turn the end of the stream into a 0 and so
    // into an endless run of answers.
    const int first = player.next();
    if (first < 0) {
        return std::nullopt;
    }
    if (first == Prefix) {
        const int second = Take(player);
        if (second == LineWithEnter) {
            return LiteralKeys(player) + Enter;
        }
        if (second == KeysOnly) {
            // No Enter follows, so the line stays open for the next answer to continue.
            return LiteralKeys(player);
        }
        if (second == BreakForm) {
            return std::string(1, static_cast<char>((Take(player) & 1) != 0 ? Escape : CtrlC));
        }
        if (second == ComputerForm) {
            return ComputerLine(player, console, game, Take(player)) + Enter;
        }
        return Plausible(player, console, game, second & 15) + Enter;
    }
    // A first byte of 0x5D is form 5 with variant 13. Forms 0 to 8 have no case below and fall to
    // the plausible answer, which makes it the most frequent one.
    const int form = first >> 4;
    const int variant = first & 15;
    std::string keys;
    switch (form) {
    case 9:
        // The variant already sets the editing, so the answer inside takes its variant from
        // another byte. That byte, and those the answer needs, come before the one Edited reads.
        keys = Edited(player, Plausible(player, console, game, Take(player) & 15), variant);
        break;
    case 10: {
        // Pairs of Tabs leave the capitals view as it was and may switch the display.
        const std::string tabs(static_cast<std::size_t>(1 + variant % 4), Tab);
        keys = (variant & 4) != 0 ? Plausible(player, console, game, Take(player) & 15) + tabs
                                  : tabs + Plausible(player, console, game, Take(player) & 15);
        break;
    }
    case 11:
        keys = ExtendedKeys(player, Plausible(player, console, game, Take(player) & 15), variant);
        break;
    case 12:
        keys = EdgeNumber(player, variant);
        break;
    case 13:
        keys = Command(variant);
        break;
    case 14:
        keys = LongLine(player, variant);
        break;
    case 15:
        keys = RawLine(player, variant);
        break;
    default:
        keys = Plausible(player, console, game, variant);
        break;
    }
    return keys + Enter;
}

std::string GrammarBytesOfLines(const std::string& keys) {
    std::string bytes;
    std::string line;
    const auto flush = [&](int form) {
        // The length has to fit one byte, so a long line goes out in pieces of 255, and only the
        // last piece carries the form asked for. A line of 600 bytes becomes 255 and 255 as
        // KeysOnly and then 90. An empty line still writes one piece of length 0, which keeps its
        // Enter.
        for (std::size_t at = 0;; at += 255) {
            const std::string part = line.substr(std::min(at, line.size()), 255);
            const bool last = at + 255 >= line.size();
            bytes += static_cast<char>(Prefix);
            bytes += static_cast<char>(last ? form : KeysOnly);
            bytes += static_cast<char>(part.size());
            bytes += part;
            if (last) {
                break;
            }
        }
        line.clear();
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Both bytes of an extended key are copied together; otherwise a scan code of 13 would be
        // taken for Enter and end the line.
        if (keys[i] == '\0' && i + 1 < keys.size()) {
            line += keys.substr(i, 2);
            ++i;
        } else if (keys[i] == Enter) {
            flush(LineWithEnter);
        } else {
            line += keys[i];
        }
    }
    // Keys after the last Enter are kept as an unfinished line.
    if (!line.empty()) {
        flush(KeysOnly);
    }
    return bytes;
}

} // namespace kel
