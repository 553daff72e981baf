/*
 * Turns the text of a key file or a journal into keys, and a key back into text. Read walks the
 * content line by line; ReadLine decodes each line and adds its keys to a Reading, after which
 * Read notes how much of the text counts and ends the line in KeyLines. ParseKeyFile and
 * ParseJournal share that path: the journal flag forbids unprintable bytes but forgives a last
 * line that was cut short. KeyList and KeyLines keep the result small and find a single key or its
 * line by binary search.
 */
#include "journal/KeyFile.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kel {

namespace {

constexpr int Enter = 13;

// Both cases are read, though HexPair writes capitals only. Any other character gives -1, so a
// caller must test for a negative value before it computes with the digit.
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

std::string HexPair(unsigned code) {
    // Seventeen places, because the literal brings its terminating zero along.
    static constexpr std::array<char, 17> Digits{"0123456789ABCDEF"};
    return {Digits[(code >> 4) & 15], Digits[code & 15]};
}

std::string Byte(int code) {
    return std::string(1, static_cast<char>(code));
}

struct Reading {
    bool journal = false;
    JournalKeys result;
    std::size_t lastStart = 0; // where the last key's text begins in the content
};

// For an escape, `start` is the place of its backslash, so cutting the text there removes the
// whole escape and not a part of it.
void Add(Reading& reading, const std::string& key, std::size_t start) {
    reading.result.keys.push_back(key);
    reading.lastStart = start;
}

// An escape cut short by the end of a journal's unended last line: a backslash, or \x or
// \k with fewer than two digits, each of them a hex digit.
bool IsCutEscape(const std::string& content, std::size_t at, std::size_t stop) {
    if (at + 1 == stop) {
        return true;
    }
    const char escape = content[at + 1];
    if (escape != 'x' && escape != 'k') {
        return false;
    }
    for (std::size_t i = at + 2; i < stop; ++i) {
        if (HexDigit(content[i]) < 0) {
            return false;
        }
    }
    // A whole escape takes four characters. With the backslash at 10, \x1 stops at 13 and is cut
    // (14 > 13), while \x1B stops at 14 and is complete.
    return at + 4 > stop;
}

// Reads the line content[start, stop); returns where its keys end (before a cut escape).
std::size_t ReadLine(const std::string& content, std::size_t start, std::size_t stop, bool unended,
                     int lineNumber, Reading& reading) {
    // In a key file `unended` is false even for a last line without a line end, which is how that
    // line still gets its Enter.
    bool enter = !unended;
    for (std::size_t i = start; i < stop; ++i) {
        const auto byte = static_cast<unsigned char>(content[i]);
        if (reading.journal && byte == '\r' && i + 1 == stop && !unended) {
            // A file passed through a system whose lines end so: say that, not the byte.
            throw KeyFileError(lineNumber, "the line ends with CR LF, which the game never writes");
        }
        if (reading.journal && (byte < 32 || byte > 126)) {
            throw KeyFileError(lineNumber,
                               "the byte 0x" + HexPair(byte) + " has no place in a journal");
        }
        if (byte != '\\') {
            Add(reading, Byte(byte), i);
            continue;
        }
        // This must come before the checks below, which would refuse the same text: a lone
        // backslash or missing digits are errors everywhere but at the end of an unended journal
        // line.
        if (unended && IsCutEscape(content, i, stop)) {
            return i;
        }
        if (i + 1 == stop) {
            throw KeyFileError(lineNumber, "a backslash at the end of the line");
        }
        const std::size_t at = i;
        const char escape = content[++i];
        switch (escape) {
        case '\\':
            Add(reading, "\\", at);
            break;
        case 'b':
            Add(reading, Byte(8), at);
            break;
        case 't':
            Add(reading, Byte(9), at);
            break;
        case 'e':
            Add(reading, Byte(27), at);
            break;
        case 'c':
            Add(reading, Byte(3), at);
            break;
        case 'x':
        case 'k': {
            // `i` is at the letter now, so both digits must lie before `stop`; otherwise the line
            // end or the next line would be read as digits.
            const int high = i + 2 < stop ? HexDigit(content[i + 1]) : -1;
            const int low = i + 2 < stop ? HexDigit(content[i + 2]) : -1;
            if (high < 0 || low < 0) {
                throw KeyFileError(lineNumber,
                                   std::string("\\") + escape + " needs two hex digits");
            }
            const int code = high * 16 + low;
            // A lone zero byte must not become a key: KeyList takes a 0 among its bytes as the
            // sign of an extended key and would look for a scan code that nobody stored.
            if (escape == 'x' && code == 0) {
                throw KeyFileError(lineNumber, "\\x00 is no key; an extended key is \\kHH");
            }
            // The braces build a string of exactly two characters, keeping the leading zero: \k48
            // gives 0 and 4 * 16 + 8 = 72.
            Add(reading, escape == 'x' ? Byte(code) : std::string{'\0', static_cast<char>(code)},
                at);
            i += 2;
            break;
        }
        case '-':
            if (i + 1 != stop) {
                throw KeyFileError(lineNumber, "\\- stands only at the very end of a line");
            }
            if (unended) {
                return at; // keys typed after it continue the line
            }
            enter = false;
            break;
        default: {
            // The message goes to a terminal: a byte that is not printable is named, not sent.
            const auto code = static_cast<unsigned char>(escape);
            throw KeyFileError(lineNumber, code >= 32 && code <= 126
                                               ? std::string("unknown escape \\") + escape
                                               : "a backslash before the byte 0x" + HexPair(code));
        }
        }
    }
    if (enter) {
        Add(reading, Byte(Enter), stop);
    }
    return stop;
}

// Asked only about an unended last line, before any of its keys are added, so that the line is
// dropped whole. In a line that has its end, ReadLine throws for such a byte instead.
bool Writable(const std::string& content, std::size_t start, std::size_t stop) {
    return std::all_of(content.begin() + static_cast<std::ptrdiff_t>(start),
                       content.begin() + static_cast<std::ptrdiff_t>(stop), [](char c) {
                           const auto byte = static_cast<unsigned char>(c);
                           return byte >= 32 && byte <= 126;
                       });
}

Reading Read(const std::string& content, bool journal) {
    Reading reading;
    reading.journal = journal;
    std::size_t start = 0;
    int lineNumber = 1;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        const bool unended = journal && end == std::string::npos;
        const std::size_t stop = end == std::string::npos ? content.size() : end;
        if (unended && !Writable(content, start, stop)) {
            // Not what the writer wrote but what a crash left after the last synced line
            // (a file system's NUL bytes): the game goes on from the last whole line.
            reading.result.kept = start;
            reading.result.droppedLine = lineNumber;
            break;
        }
        const std::size_t keysEnd = ReadLine(content, start, stop, unended, lineNumber, reading);
        // The line end counts as kept too; the minimum is for a key file's last line, where `stop
        // + 1` would lie beyond the text.
        reading.result.kept = unended ? keysEnd : std::min(stop + 1, content.size());
        // The last key must belong to this line. An earlier line ending in \- may have left a
        // break key last, and if this line gave no key, that one has to stay. For an unended first
        // line ab\e, Esc begins at 2, so `kept` goes from 4 to 2 and the keys are a and b.
        if (unended && !reading.result.keys.empty() && reading.lastStart >= start &&
            IsBreakKey(reading.result.keys.back())) {
            reading.result.kept = reading.lastStart;
            reading.result.keys.pop_back();
        }
        // Only after the break key is gone, since KeyLines takes the total as it stands and cannot
        // lower it later.
        reading.result.lines.EndLine(lineNumber, reading.result.keys.size());
        start = stop + 1;
        ++lineNumber;
    }
    return reading;
}

} // namespace

// An extended key whose scan code is 3 or 27 is two bytes long and so does not match.
bool IsBreakKey(const std::string& key) {
    return key == Byte(3) || key == Byte(27);
}

// Enter counts as a key of the game, so a journal of one empty line does play something.
bool PlaysNothing(const KeyList& keys) {
    return std::all_of(keys.begin(), keys.end(),
                       [](const std::string& key) { return key == "\t"; });
}

std::vector<std::string> ParseKeyFile(const std::string& content) {
    return Read(content, false).result.keys.Strings();
}

KeyList::KeyList(const std::vector<std::string>& keys) {
    bytes.reserve(keys.size());
    for (const std::string& key : keys) {
        push_back(key);
    }
}

// `index` must be below size(). For a, \k48, b the bytes are a, 0, b and the scan codes hold (1,
// 0x48), so index 1 finds that pair and gives 0 and 0x48. The search relies on the pairs being in
// order of index.
std::string KeyList::operator[](std::size_t index) const {
    const char byte = bytes[index];
    if (byte != '\0') {
        return {byte};
    }
    const auto extended = std::lower_bound(
        scanCodes.begin(), scanCodes.end(), index,
        [](const std::pair<std::size_t, char>& code, std::size_t at) { return code.first < at; });
    return {'\0', extended->second};
}

// The key is one byte other than 0, or 0 and a scan code. The scan code goes in first, while
// bytes.size() is still the index the key is about to get.
void KeyList::push_back(const std::string& key) {
    if (key.size() == 2 && key[0] == '\0') {
        scanCodes.emplace_back(bytes.size(), key[1]);
    }
    bytes.push_back(key[0]);
}

// The list must not be empty. Both lists shrink together: the last scan code belongs to the last
// zero byte.
void KeyList::pop_back() {
    if (bytes.back() == '\0') {
        scanCodes.pop_back();
    }
    bytes.pop_back();
}

std::size_t KeyLines::KeysOn(std::size_t line) const {
    if (lengths[line] != Long) {
        return lengths[line];
    }
    const auto entry = std::lower_bound(longLines.begin(), longLines.end(), line,
                                        [](const std::pair<std::size_t, std::size_t>& known,
                                           std::size_t at) { return known.first < at; });
    return entry->second;
}

int KeyLines::operator[](std::size_t key) const {
    // The last block that begins at or before the key holds it.
    const auto block = std::upper_bound(starts.begin(), starts.end(), key) - 1;
    std::size_t line = static_cast<std::size_t>(block - starts.begin()) * Stride;
    for (std::size_t end = *block + KeysOn(line); end <= key; end += KeysOn(line)) {
        ++line;
    }
    return static_cast<int>(line) + 1;
}

std::vector<int> KeyLines::Lines() const {
    std::vector<int> each;
    each.reserve(keys);
    for (std::size_t line = 0; line < lengths.size(); ++line) {
        each.insert(each.end(), KeysOn(line), static_cast<int>(line) + 1);
    }
    return each;
}

void KeyLines::EndLine(int line, std::size_t keysSoFar) {
    while (lengths.size() < static_cast<std::size_t>(line)) {
        const std::size_t index = lengths.size();
        if (index % Stride == 0) {
            starts.push_back(keys);
        }
        const std::size_t count =
            index + 1 == static_cast<std::size_t>(line) ? keysSoFar - keys : 0;
        // A count of exactly 255 goes to the long list as well, since that byte value is the mark.
        if (count >= Long) {
            lengths.push_back(Long);
            longLines.emplace_back(index, count);
        } else {
            lengths.push_back(static_cast<std::uint8_t>(count));
        }
        keys += count;
    }
}

JournalKeys ParseJournal(const std::string& content) {
    return Read(content, true).result;
}

// The reverse of ReadLine for one key. The extended key is told apart first, by its length, as its
// first byte is only the zero.
std::string JournalText(const std::string& key) {
    if (key.size() == 2 && key[0] == '\0') {
        const auto code = static_cast<unsigned char>(key[1]);
        return "\\k" + HexPair(code);
    }
    const auto code = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
    switch (code) {
    case Enter:
        return "\n";
    // The backslash is itself printable, so it must be caught before the range test below, or it
    // would be read back as the start of an escape.
    case '\\':
        return "\\\\";
    case 8:
        return "\\b";
    case 9:
        return "\\t";
    case 27:
        return "\\e";
    case 3:
        return "\\c";
    default:
        break;
    }
    if (code >= 32 && code <= 126) {
        return Byte(code);
    }
    return "\\x" + HexPair(code);
}

std::optional<std::string> ReadKeyFileText(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        return std::nullopt;
    }
    // Binary, so that offsets such as JournalKeys::kept count the file's own bytes and a carriage
    // return survives on every platform.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream content;
    // For an empty file this sets the fail bit of `content`, not of `file`, so the result is an
    // empty text and not nothing.
    content << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return content.str();
}

} // namespace kel
