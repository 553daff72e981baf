// Random journals into the journal's reader. A journal it accepts must hold only keys the
// keyboard can give, and must go on correctly when it is resumed: what it keeps, with more
// keys appended by the writer, reads back as its keys and those. Written out again by the
// writer, its keys read back as themselves.

#include "journal/KeyFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsKey(const std::string& key) {
    return (key.size() == 1 && key[0] != '\0') || (key.size() == 2 && key[0] == '\0');
}

std::string Written(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        text += kel::JournalText(key);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    kel::JournalKeys journal;
    try {
        journal = kel::ParseJournal(content);
    } catch (const kel::KeyFileError& error) {
        int lines = 1;
        for (const char c : content) {
            lines += c == '\n' ? 1 : 0;
        }
        Require(error.lineNumber >= 1 && error.lineNumber <= lines);
        return 0;
    }
    Require(journal.kept <= content.size());
    Require(journal.lines.size() == journal.keys.size());
    for (std::size_t i = 0; i < journal.keys.size(); ++i) {
        Require(IsKey(journal.keys[i]));
        Require(i == 0 || journal.lines[i] >= journal.lines[i - 1]);
    }

    const std::vector<std::string> more{"x", "\\", std::string{'\0', 'H'}, "\r"};
    std::vector<std::string> resumed = journal.keys.Strings();
    resumed.insert(resumed.end(), more.begin(), more.end());
    Require(kel::ParseJournal(content.substr(0, journal.kept) + Written(more)).keys == resumed);

    if (journal.keys.empty() || !kel::IsBreakKey(journal.keys.back())) {
        Require(kel::ParseJournal(Written(journal.keys.Strings())).keys == journal.keys);
    }
    return 0;
}
