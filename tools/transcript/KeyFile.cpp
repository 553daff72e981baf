/*
 * Turns the text of a key file into one flat list of key strings. ParseKeyFile cuts the text at
 * each '\n' and passes the pieces in order to ParseLine, which appends to a shared vector, so the
 * keys keep file order. The first malformed escape throws, and the keys gathered so far are lost
 * with it: a caller gets the whole list or none.
 */
#include "tools/transcript/KeyFile.h"

#include <cstddef>

namespace kel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The two hex digits after \x or \k at `at`, or -1 when there are not two.
int HexByte(const std::string& line, std::size_t at) {
    // Tests for the second digit, so a line ending in \x4 gives -1 instead of reading past its
    // end.
    if (at + 1 >= line.size()) {
        return -1;
    }
    const int high = HexDigit(line[at]);
    const int low = HexDigit(line[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::string Byte(int code) {
    return std::string(1, static_cast<char>(code));
}

void ParseLine(const std::string& line, int lineNumber, std::vector<std::string>& keys) {
    bool enter = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            keys.push_back(Byte(static_cast<unsigned char>(line[i])));
            continue;
        }
        if (i + 1 == line.size()) {
            throw KeyFileError(lineNumber, "a backslash at the end of the line");
        }
        // Moves i onto the escape letter; the loop's own ++i then steps past it.
        const char escape = line[++i];
        switch (escape) {
        case '\\':
            keys.push_back("\\");
            break;
        case 'b':
            keys.push_back(Byte(8));
            break;
        case 't':
            keys.push_back(Byte(9));
            break;
        case 'e':
            keys.push_back(Byte(27));
            break;
        case 'c':
            keys.push_back(Byte(3));
            break;
        case 'x':
        case 'k': {
            const int code = HexByte(line, i + 1);
            if (code < 0) {
                throw KeyFileError(lineNumber,
                                   std::string("\\") + escape + " needs two hex digits");
            }
            if (escape == 'x' && code == 0) {
                throw KeyFileError(lineNumber, "\\x00 is no key; an extended key is \\kHH");
            }
            // The braces build a two-byte string from a character list, so the leading 0 is kept:
            // \k48 gives the bytes 0 and 72.
            keys.push_back(escape == 'x' ? Byte(code) : std::string{'\0', static_cast<char>(code)});
            i += 2;
            break;
        }
        case '-':
            if (i + 1 != line.size()) {
                throw KeyFileError(lineNumber, "\\- stands only at the very end of a line");
            }
            enter = false;
            break;
        default:
            throw KeyFileError(lineNumber, std::string("unknown escape \\") + escape);
        }
    }
    if (enter) {
        keys.push_back(Byte(13));
    }
}

} // namespace

std::vector<std::string> ParseKeyFile(const std::string& content) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    int lineNumber = 1;
    // A final '\n' starts no further line: "a\n" gives a and Enter, "a\n\n" adds one more Enter,
    // and empty text gives no keys.
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        const std::size_t stop = end == std::string::npos ? content.size() : end;
        ParseLine(content.substr(start, stop - start), lineNumber, keys);
        start = stop + 1;
        ++lineNumber;
    }
    return keys;
}

} // namespace kel
