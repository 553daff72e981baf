#pragma once

// The journal's folder (Journal.h, GameFolder.h) as the flow around a game writes it
// (journal/GameFlow.h): the file and the folder's lock, the line a signal leaves on the
// terminal while the game is saved, and what is said after the game; and the real platform as
// the screen the flow shows a game on.

#include "journal/GameFlow.h"
#include "platform/real/GameFolder.h"
#include "platform/real/Journal.h"
#include "platform/real/RealPlatform.h"

#include <memory>
#include <string>

namespace kel {

class FarewellKeyboard;

class FileJournal final : public JournalWriter {
  public:
    // `enabled`: false for --no-journal, which opens nothing.
    FileJournal(std::string folder, bool enabled);
    FileJournal(const FileJournal&) = delete;
    FileJournal& operator=(const FileJournal&) = delete;
    ~FileJournal() override;

    // Makes the folder and takes its lock, once: a start does it before the game, --resume
    // only once the game goes on (a game that ends among its keys leaves the folder alone).
    void Open();
    std::string Failure() const override { return journal.failure; }
    void GoOn(const Offer& offer, const std::string* namedText) override;
    Keyboard& Record(Keyboard& keys) override;
    void Watch(const Console& console) override;
    bool EndedByRules() const override;

    // After the game: a finished game is kept with the others, an unfinished one is said to
    // be saved (with the command as it continues the game where it was last shown), or why it
    // is not; and where a stopped game went that the start moved. `shown`: the game got a
    // display to go on on.
    void SayAfterTheGame(const GamePlayed& played, const std::string& offeredPath, bool shown);

    Journal journal;
    const std::string folder;
    const bool enabled;

  private:
    bool opened = false;
    std::unique_ptr<JournalKeyboard> recorder;
    std::unique_ptr<FarewellKeyboard> farewell;
};

// The folder as --resume finds its game: the folder's unfinished game or a journal the player
// names, and a game that had ended by its rules kept with the finished ones, by the journal
// that --resume opens for it.
class FolderToResume final : public GameStore {
  public:
    FolderToResume(FileJournal& writer, std::string named) : kept(writer), file(std::move(named)) {}
    UnfinishedRecord Unfinished() override;
    SetAsideOutcome Keep(const Keeping& keeping) override;

  private:
    FileJournal& kept;
    std::string file;
};

class RealScreen final : public GameScreen {
  public:
    explicit RealScreen(RealPlatform& real) : shown(real) {}
    Platform& Bundle() override { return shown.Bundle(); }
    void ShowStatus(const std::string& line) override { shown.ShowStatus({line}); }
    void NoteInTitle(const std::string& note) override { shown.NoteInTitle(note); }
    bool CanShowAnything() override { return shown.CanShowAnything(); }

  private:
    RealPlatform& shown;
};

} // namespace kel
