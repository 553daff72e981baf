#include "platform/real/FileJournal.h"

#include "platform/terminal/Terminal.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kel {

namespace {

// Names the folder, and the command exactly as it continues the game where it was shown.
std::string SavedMessage(const Journal& journal, const Console* console) {
    const bool inTerminal = console != nullptr && console->graphicsActive == 0;
    return "The game is saved in " + journal.folder + ": kelvaranthos " +
           (inTerminal ? "--text " : "") + "--resume continues it.\n";
}

bool Saving(const Journal& journal) {
    return journal.file >= 0 && journal.failure.empty() && !journal.finished;
}

} // namespace

// From the first key written on, a signal that ends the program leaves a game to resume,
// which it says; no longer once the journal has failed.
// The saved line follows the display the game is on.
class FarewellKeyboard final : public Keyboard {
  public:
    FarewellKeyboard(Keyboard& keys, const Journal& journal) : inner(keys), kept(journal) { Say(); }
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (!key.empty()) {
            Say();
        }
        return key;
    }
    // Also before each wait: a switch of display made by the last key is done by then.
    void WaitForKey(double maxSeconds) override {
        Say();
        inner.WaitForKey(maxSeconds);
    }
    void Watch(const Console& console) { watched = &console; }
    // As of the last key: the console is gone once the program has returned.
    const std::string& SavedLine() const { return saved; }

  private:
    void Say() {
        saved = SavedMessage(kept, watched);
        std::string line = Saving(kept) ? saved : "";
        if (line != said) {
            said = std::move(line);
            SetSignalFarewell(said);
        }
    }

    Keyboard& inner;
    const Journal& kept;
    const Console* watched = nullptr;
    std::string saved;
    std::string said = "-";
};

FileJournal::FileJournal(std::string path, bool journalled)
    : folder(std::move(path)), enabled(journalled) {}

FileJournal::~FileJournal() = default;

void FileJournal::Open() {
    if (!enabled || opened) {
        return;
    }
    opened = true;
    journal = OpenJournal(folder);
    if (folder.empty()) {
        journal.failure = NoFolderReason(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    }
}

void FileJournal::GoOn(const Offer& offer, const std::string* namedText) {
    if (!enabled) {
        return; // nothing written, and nothing to say: a journal was not asked for
    }
    Open();
    if (namedText != nullptr) {
        AdoptJournal(journal, namedText->substr(0, offer.journal.kept), offer.path,
                     offer.startedInText);
    } else {
        ContinueJournal(journal, offer.journal.kept);
    }
}

Keyboard& FileJournal::Record(Keyboard& keys) {
    farewell.reset();
    recorder = std::make_unique<JournalKeyboard>(keys, journal);
    farewell = std::make_unique<FarewellKeyboard>(*recorder, journal);
    return *farewell;
}

void FileJournal::Watch(const Console& console) {
    recorder->Watch(console);
    farewell->Watch(console);
}

bool FileJournal::EndedByRules() const {
    return recorder != nullptr && recorder->EndedByRules();
}

void FileJournal::SayAfterTheGame(const GamePlayed& played, const std::string& offeredPath,
                                  bool shown) {
    SetSignalFarewell("");
    // A resumed game that ended among its keys showed nothing and wrote nothing.
    if (played.quit || played.resumedEnd) {
        return;
    }
    if (!played.keptEnded.empty()) {
        std::fprintf(stderr, "kelvaranthos: the game in %s had ended: it is kept as %s\n",
                     offeredPath.c_str(), played.keptEnded.c_str());
    }
    if (!journal.movedAside.empty()) {
        std::fprintf(stderr, "kelvaranthos: the unfinished game was moved aside to %s\n",
                     journal.movedAside.c_str());
    }
    if (played.endedByRules) {
        KeepFinishedGame(journal, std::time(nullptr));
    }
    // Also when it was said at the start: the terminal's last screen, reprinted at the end,
    // has covered what was said then.
    if (!journal.failure.empty()) {
        std::fprintf(stderr, "kelvaranthos: the game was not saved: %s\n", journal.failure.c_str());
    } else if (!played.endedByRules && Saving(journal) && shown && farewell != nullptr) {
        std::fputs(farewell->SavedLine().c_str(), stderr);
    }
}

UnfinishedRecord FolderToResume::Unfinished() {
    return file.empty() ? GameFolder(kept.folder).Unfinished() : JournalRecord(file);
}

SetAsideOutcome FolderToResume::Keep(const Keeping& keeping) {
    kept.Open();
    if (!kept.enabled) {
        kept.journal.failure = "--no-journal leaves it where it is";
    }
    if (!kept.journal.failure.empty()) {
        return {"", kept.journal.failure};
    }
    return GameFolder(kept.folder, kept.journal).Keep(keeping);
}

} // namespace kel
