#pragma once

// Key files: the keys of a whole dialogue, one typed line per text line.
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

#include <stdexcept>
#include <string>
#include <vector>

namespace kel {

struct KeyFileError : std::runtime_error {
    KeyFileError(int line, const std::string& message)
        : std::runtime_error(message), lineNumber(line) {}
    int lineNumber; // 1-based
};

// The keys of the file's text, each as the keyboard gives it: one byte for an ordinary
// key, 0 and the scan code for an extended key. Throws `KeyFileError` for a malformed escape.
std::vector<std::string> ParseKeyFile(const std::string& content);

} // namespace kel
