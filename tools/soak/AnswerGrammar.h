#pragma once

// Answers chosen by a stream of bytes from a small grammar: mostly plausible answers to the
// prompt on the screen (an offered space, an order within the cash, a seed, a player count,
// names, M and S), and among them edge answers (numbers in every form the number reading
// knows, huge and tiny values, D exponents, &H, &O and &B, signs and points alone), editing
// and control keys, Tab, extended keys, long lines and, rarely, a break key. The fuzzer's
// bytes drive it, and so does the soak's random source.
//
// Byte format, read one answer at a time:
//   FF FE n k1..kn   the line of the n keys k (0 then a scan code: an extended key), then Enter
//   FF FF b          a break key: Esc or Ctrl-C by the parity of b
//   FF FC b          the computer's answer at the prompt (strong for an odd b, else easy),
//                    as the seat of the prompt would type it; at a set-up prompt, as FF b
//   c                otherwise: the form c >> 4 with the variant c & 15, and the bytes it needs

#include "console/Console.h"
#include "game/GameState.h"
#include "seats/SeatRouter.h"
#include "tools/autoplay/Autoplay.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kel {

// The next byte, 0 to 255, or -1 when there is none.
using NextByte = std::function<int()>;

struct GrammarPlayer {
    NextByte next;
    Autoplay autoplay = StartAutoplay({});
    SeatBook seats; // whose the prompts are, for the computer's answers
};

// The keys of the next line (in the form of `LinePlayer`, ending with Enter), or none when
// the bytes have run out.
std::optional<std::string> GrammarAnswer(GrammarPlayer& player, const Console& console,
                                         const GameState& game);

// The keys of a key file's lines (one line of text each) in the byte format above.
std::string GrammarBytesOfLines(const std::string& keys);

} // namespace kel
