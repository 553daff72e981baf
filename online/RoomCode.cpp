/*
 * Draws a room's code from random bytes, reads back what a person types, and finds the stream that
 * keeps a room's subject. ParseRoomCode alone decides whether a typed code is good;
 * RoomCodeProblem asks it first and looks for a reason only after a refusal, so the two cannot
 * disagree. The functions keep no state, and a stored code is ten capitals without a dash, which
 * ShownRoomCode adds for reading aloud.
 */
#include "online/RoomCode.h"

namespace kel {

namespace {

// The two digit strings must keep the same order: a digit's place in this one picks its capital in
// the other, so subject digit "a" leads to the stream ending in "A".
constexpr std::string_view SubjectDigits = "0123456789abcdef";
constexpr std::string_view StreamDigits = "0123456789ABCDEF";
constexpr std::string_view StreamPrefix = "KELVARANTHOS_ROOMS_";

} // namespace

std::vector<RoomStream> RoomStreams() {
    std::vector<RoomStream> streams;
    for (std::size_t digit = 0; digit < SubjectDigits.size(); ++digit) {
        streams.push_back(
            RoomStream{std::string(StreamPrefix) + StreamDigits[digit],
                       std::string(RoomSubjectPrefix) + SubjectDigits[digit] + ".*.*"});
    }
    return streams;
}

std::string RoomStreamOf(std::string_view subject) {
    if (!subject.starts_with(RoomSubjectPrefix)) {
        return {};
    }
    // "D.D..." : the stream's token, then the room's digits, which begin with it.
    const std::string_view rest = subject.substr(RoomSubjectPrefix.size());
    // An empty rest counts as no digit, so rest[0] is read only when it exists.
    const std::size_t digit = rest.empty() ? std::string_view::npos : SubjectDigits.find(rest[0]);
    // Both copies of the digit must agree: after the prefix, "a.a3" gives the stream ending in
    // "A", while "a.b3" and the too short "a." give the empty text.
    if (digit == std::string_view::npos || rest.size() < 3 || rest[1] != '.' ||
        rest[2] != rest[0]) {
        return {};
    }
    return std::string(StreamPrefix) + StreamDigits[digit];
}

std::optional<std::string> RoomCodeFromBytes(std::span<const std::uint8_t> bytes) {
    constexpr unsigned Fair = 240; // the largest multiple of 20 a byte holds
    std::string code;
    for (const std::uint8_t byte : bytes) {
        // Bytes from 240 on are skipped, for 256 is 12 times 20 and 16 over: taking them would
        // favour the first 16 symbols. Byte 45 gives 45 % 20 = 5, the symbol "A".
        if (byte < Fair) {
            code += RoomCodeSymbols[byte % RoomCodeSymbols.size()];
            if (code.size() == RoomCodeLength) {
                return code;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ParseRoomCode(std::string_view typed) {
    constexpr std::size_t Half = RoomCodeLength / 2;
    std::string code;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        char symbol = typed[i];
        // `i` counts typed characters and the code's size counts symbols, so both are five only
        // right after five plain symbols. A second dash comes at i = 6, falls through to the
        // symbol check and is refused.
        if ((symbol == '-' || symbol == ' ') && code.size() == Half && i == Half) {
            continue;
        }
        if (symbol >= 'a' && symbol <= 'z') {
            symbol = static_cast<char>(symbol - 'a' + 'A');
        }
        // An eleventh symbol is refused here, before it is added.
        if (RoomCodeSymbols.find(symbol) == std::string_view::npos ||
            code.size() == RoomCodeLength) {
            return std::nullopt;
        }
        code += symbol;
    }
    if (code.size() != RoomCodeLength) {
        return std::nullopt;
    }
    return code;
}

namespace {

char Capital(char symbol) {
    return symbol >= 'a' && symbol <= 'z' ? static_cast<char>(symbol - 'a' + 'A') : symbol;
}

// "B", "B and D", "B, D and 1".
std::string Listed(const std::string& symbols) {
    std::string text;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i > 0) {
            text += i + 1 == symbols.size() ? " and " : ", ";
        }
        text += symbols[i];
    }
    return text;
}

} // namespace

std::string RoomCodeProblem(std::string_view typed) {
    if (ParseRoomCode(typed)) {
        return {};
    }
    if (typed.empty()) {
        return "there is no code";
    }
    if (typed.front() == ' ' || typed.back() == ' ') {
        return "it has spaces around it";
    }
    std::string strangers;
    std::size_t symbols = 0;
    for (const char typedSymbol : typed) {
        // Capitals are compared, so "b" and "B" are listed once.
        const char symbol = Capital(typedSymbol);
        if (RoomCodeSymbols.find(symbol) != std::string_view::npos) {
            ++symbols;
        } else if (symbol != '-' && symbol != ' ' && strangers.find(symbol) == std::string::npos) {
            // Anything outside printable ASCII is shown as "?", so the message itself stays
            // printable.
            strangers += symbol >= 32 && symbol < 127 ? symbol : '?';
        }
    }
    if (!strangers.empty()) {
        std::string known;
        for (const char symbol : RoomCodeSymbols) {
            known += known.empty() ? "" : " ";
            known += symbol;
        }
        return "it holds " + Listed(strangers) +
               (strangers.size() == 1 ? ", which is" : ", which are") +
               " not among a code's symbols (" + known + ")";
    }
    if (symbols != RoomCodeLength) {
        return "it has " + std::to_string(symbols) + " symbols where a code has " +
               std::to_string(RoomCodeLength);
    }
    // What is left here has ten good symbols, so only its dashes or spaces can be at fault.
    return "only one dash or space may stand between its two halves of five";
}

// Expects a stored code: with fewer than five symbols the second substr throws.
std::string ShownRoomCode(const std::string& code) {
    return code.substr(0, RoomCodeLength / 2) + "-" + code.substr(RoomCodeLength / 2);
}

} // namespace kel
