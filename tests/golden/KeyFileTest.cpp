/*
 * Checks how ParseKeyFile turns a text into the list of keys it types, each key a string of one
 * character, or of two for an extended one. Two tables pair a content with the exact keys
 * expected, in order, and a third pairs malformed content with the line number that the thrown
 * KeyFileError must carry. The contents are C++ literals, so a doubled backslash in a row is a
 * single backslash in the parsed text.
 */
#include "journal/KeyFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

std::string Key(int code) {
    return std::string(1, static_cast<char>(code));
}
// The braces make a string of exactly two characters, so the leading zero byte counts: Extended(0)
// is two zero bytes, not an empty string.
std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

using Keys = std::vector<std::string>;

struct KeyCase {
    std::string content;
    Keys keys;
};

TEST(KeyFile, EachLineTypesItsKeysAndEnter) {
    const std::vector<KeyCase> cases = {
        {"", {}},
        {"\n", {Key(13)}},
        {"7\n", {"7", Key(13)}},
        {"7", {"7", Key(13)}}, // a last line without a line end still gets its Enter
        {"ab\n\ncd\n", {"a", "b", Key(13), Key(13), "c", "d", Key(13)}},
        {" y \n", {" ", "y", " ", Key(13)}},
        {"a\r\n", {"a", Key(13), Key(13)}}, // a carriage return is a key like any other
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(ParseKeyFile(c.content), c.keys) << "content \"" << c.content << "\"";
    }
}

TEST(KeyFile, EscapesStandForTheirKeys) {
    // In "12\\-" the closing escape takes away the Enter of its own line, and in "a\\-\nb\n" it
    // lets a and b follow each other directly. In "a\\\\-" the backslash is itself escaped, so the
    // dash is a plain key and the Enter stays.
    const std::vector<KeyCase> cases = {
        {"\\\\", {"\\", Key(13)}},
        {"a\\bc", {"a", Key(8), "c", Key(13)}},
        {"\\t", {Key(9), Key(13)}},
        {"\\e", {Key(27), Key(13)}},
        {"\\c", {Key(3), Key(13)}},
        {"\\x01\\x7f\\xFF\\x41", {Key(1), Key(127), Key(255), "A", Key(13)}},
        {"\\k48\\k00\\kff", {Extended(0x48), Extended(0), Extended(0xFF), Key(13)}},
        {"\\\\b", {"\\", "b", Key(13)}}, // an escaped backslash does not start an escape
        {"12\\-", {"1", "2"}},
        {"\\-", {}},
        {"a\\-\nb\n", {"a", "b", Key(13)}},
        {"a\\\\-", {"a", "\\", "-", Key(13)}},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(ParseKeyFile(c.content), c.keys) << "content \"" << c.content << "\"";
    }
}

struct ErrorCase {
    std::string content;
    int line;
};

TEST(KeyFile, AMalformedEscapeIsAnErrorNamingItsLine) {
    const std::vector<ErrorCase> cases = {
        {"\\q", 1},   {"ok\n\\x4\n", 2}, {"ok\nok\n\\xg1", 3}, {"\\x00", 1},  {"\\k", 1},
        {"\\k1z", 1}, {"a\\-b", 1},      {"ok\nab\\\nok", 2},  {"\\-\\-", 1}, {"\\n", 1},
    };
    for (const ErrorCase& c : cases) {
        try {
            ParseKeyFile(c.content);
            ADD_FAILURE() << "content \"" << c.content << "\" was accepted";
        } catch (const KeyFileError& error) {
            EXPECT_EQ(error.lineNumber, c.line) << "content \"" << c.content << "\"";
        }
    }
}

} // namespace
} // namespace kel
