#include "journal/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tools/soak/AnswerGrammar.h"
#include "tools/soak/GameRun.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

std::string Joined(const std::vector<std::string>& keys) {
    std::string joined;
    for (const std::string& key : keys) {
        joined += key;
    }
    return joined;
}

// Whatever keys a game was given, its key file gives them back to the transcript tool.
TEST(KeyFileTextTest, TheTranscriptToolReadsBackTheKeysGiven) {
    const std::string cases[] = {
        "7E\r",
        "a\\b\r\r",
        std::string("\x08\x09\x1B\x03\r", 5),
        std::string("x\0\x4B"
                    "y\0\x00\r",
                    7),
        "\xFF\x7F\x0A\x01\r",
        "no Enter at the end",
    };
    for (const std::string& keys : cases) {
        EXPECT_EQ(Joined(ParseKeyFile(KeyFileText(keys))), keys) << KeyFileText(keys);
    }
}

// The corpus of the whole-game fuzz target holds key files in the grammar's byte form, and a
// player fed those bytes types the same keys, lines longer than a length byte included.
TEST(KeyFileTextTest, GrammarBytesOfLinesTypeTheSameKeys) {
    const std::string keys =
        "1\r2\rn\rAnn\rBob\r" + std::string(600, '9') + "\r" + std::string("\0\x48\r", 3) + "7E";
    const std::string bytes = GrammarBytesOfLines(keys);
    std::size_t at = 0;
    GrammarPlayer player;
    player.next = [&]() {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1;
    };
    HeadlessPlatform hp;
    Console console(hp.platform);
    const GameState game;
    std::string typed;
    while (const std::optional<std::string> line = GrammarAnswer(player, console, game)) {
        typed += *line;
    }
    EXPECT_EQ(typed, keys);
}

} // namespace
} // namespace kel
