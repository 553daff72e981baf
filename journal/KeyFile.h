#pragma once

// Key files: the keys of a whole dialogue, one typed line per text line. The transcript tool
// reads them, and the game writes its journal in the same form.
//
// Each line is a sequence of keys followed by Enter (13). Inside a line:
//   \\     a backslash
//   \b     Backspace (8)      \t  Tab (9)      \e  Esc (27)      \c  Ctrl-C (3)
//   \xHH   the key with byte HH, two hex digits, 01 to FF
//   \kHH   an extended key: 0 then the scan code HH, two hex digits, 00 to FF
//   \-     only at the very end of a line: no Enter after this line
// Every other character stands for itself (a carriage return too, so a file with CRLF line
// ends types two Enters per line). A last line without a line end still gets its Enter
// unless it ends in \-. Any other backslash sequence, a \- before the end of its line, a
// backslash at the end of a line and \x00 are errors.
//
// A journal is written while the game is played, so its last line may be cut anywhere: a
// last line without a line end is the answer that was being typed and gets no Enter, an
// escape cut short at its very end is dropped, and so is a break key (Esc, Ctrl-C) that
// ended the game there. The journal's writer puts nothing but printable characters and
// line ends in it, so any other byte is an error there, except in an unended last line:
// that is what a crash leaves after the last synced line, and it is dropped whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kel {

// A whole game's journal is a few kilobytes: no file beyond this can be one.
inline constexpr std::size_t LargestJournal = std::size_t{64} << 20;

struct KeyFileError : std::runtime_error {
    KeyFileError(int line, const std::string& message)
        : std::runtime_error(message), lineNumber(line) {}
    int lineNumber; // 1-based
};

// The whole text of a key file; nothing for a file that cannot be read, or a folder.
std::optional<std::string> ReadKeyFileText(const std::string& path);

// The keys of the file's text, each as the keyboard gives it: one byte for an ordinary
// key, 0 and the scan code for an extended key. Throws `KeyFileError` for a malformed escape.
std::vector<std::string> ParseKeyFile(const std::string& content);

// Keys kept compactly: a journal of many megabytes takes about its own size. An ordinary key
// is its byte; an extended key, rare in a journal, is 0 there and its scan code in a list of
// its own. Read as a list of keys in the form above.
class KeyList {
  public:
    class Iterator {
      public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const KeyList& list, std::size_t at) : keys(&list), index(at) {}
        std::string operator*() const { return (*keys)[index]; }
        Iterator& operator++() {
            ++index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index;
            return before;
        }
        bool operator==(const Iterator& other) const { return index == other.index; }

      private:
        const KeyList* keys = nullptr;
        std::size_t index = 0;
    };

    KeyList() = default;
    explicit KeyList(const std::vector<std::string>& keys);

    std::size_t size() const { return bytes.size(); }
    bool empty() const { return bytes.empty(); }
    std::string operator[](std::size_t index) const;
    std::string back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }
    void push_back(const std::string& key);
    void pop_back();
    std::vector<std::string> Strings() const { return {begin(), end()}; }

    friend bool operator==(const KeyList& list, const std::vector<std::string>& keys) {
        return list.size() == keys.size() && std::equal(keys.begin(), keys.end(), list.begin());
    }
    friend bool operator==(const KeyList&, const KeyList&) = default;

  private:
    std::string bytes;
    std::vector<std::pair<std::size_t, char>> scanCodes; // of the extended keys, in order
};

// The line of each key, 1-based, kept as the number of keys on each line: a byte a line
// (a line of 255 keys or more is counted apart), and the keys before every 1024th line.
class KeyLines {
  public:
    std::size_t size() const { return keys; }
    int operator[](std::size_t key) const;
    std::vector<int> Lines() const;
    // The keys read so far, `keysSoFar` in all, make up the lines up to `line`, so far.
    void EndLine(int line, std::size_t keysSoFar);

    friend bool operator==(const KeyLines& lines, const std::vector<int>& each) {
        return lines.Lines() == each;
    }

  private:
    static constexpr std::size_t Stride = 1024;
    static constexpr std::uint8_t Long = 255;
    std::size_t KeysOn(std::size_t line) const; // 0-based

    std::vector<std::uint8_t> lengths;
    std::vector<std::pair<std::size_t, std::size_t>> longLines; // line, keys; in order
    std::vector<std::size_t> starts; // starts[b]: the keys before line b * Stride
    std::size_t keys = 0;
};

struct JournalKeys {
    KeyList keys;
    KeyLines lines; // the line of each key, 1-based
    // The length of the text that the keys come from: what follows (a cut escape, a break
    // key at the end) is to be cut off before the journal goes on.
    std::size_t kept = 0;
    // The unended last line held bytes that the writer never writes, what a crash leaves
    // after the last synced line: it was dropped. Its number, or 0.
    int droppedLine = 0;
};

// Throws `KeyFileError` for anything that the journal's writer cannot have written.
JournalKeys ParseJournal(const std::string& content);

// Esc and Ctrl-C, which end the game wherever they are read.
bool IsBreakKey(const std::string& key);

// Keys of which none is of the game: none at all, or only Tabs, which switch the display.
// Such a journal is no game to continue.
bool PlaysNothing(const KeyList& keys);

// How the journal writes one key: Enter is the end of its line.
std::string JournalText(const std::string& key);

} // namespace kel
