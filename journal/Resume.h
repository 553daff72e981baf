#pragma once

// Resuming a game: the keys of its journal are played through the program with nothing
// drawn, no pause waited and no bell sounded, on a quiet platform of its own; when they are
// used up, the real platform takes over and the console draws its whole state on it.

#include "journal/KeyFile.h"
#include "platform/Platform.h"
#include "platform/headless/HeadlessPlatform.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kel {

struct Console;

// The whole program on a platform; the hook is given the console before the program starts.
using ConsoleHook = std::function<void(Console&)>;
using GameProgram = std::function<int(Platform&, const ConsoleHook&)>;

// The line of the key at which the game ends, when it ends before waiting for a key after
// the last of them; nothing when the keys lead to a prompt of a running game.
std::optional<int> LineWhereGameEnds(const GameProgram& program, const JournalKeys& journal);

struct JournalEnd {
    int line = 0;            // of the key at which the game ends
    bool byBreakKey = false; // Esc or Ctrl-C; otherwise the game ended by its rules
};
std::optional<JournalEnd> WhereGameEnds(const GameProgram& program, const JournalKeys& journal);

// Where the game ended when it ended after `keysRead` keys of the journal.
JournalEnd EndAtKey(const JournalKeys& journal, std::size_t keysRead);

struct Handover {
    Handover(Platform& shown, const KeyList& replayed);

    HeadlessPlatform quiet;
    Platform& live;
    // The journal's keys, read in place: a journal of many megabytes is not copied.
    const KeyList& keys;
    std::size_t next = 0;
    // Done once the keys are used up and the game goes on, before anything reaches the live
    // platform: what only a game that goes on needs (its journal made ready to go on).
    std::function<void()> atHandover;
    // The game began in the terminal, its window refused at first (--text): the replay sees
    // that refusal too, so that the display states its Tabs stepped through are the same.
    bool refuseFirstGraphics = false;
    // Told every so many keys of the quiet replay: the keys read so far, and all of them.
    std::function<void(std::size_t, std::size_t)> progress;
    Console* console = nullptr;
    bool handedOver = false;
    bool redrawPending = false;
};

class HandoverGraphics final : public GraphicsDisplay {
  public:
    explicit HandoverGraphics(Handover& shared) : state(shared) {}
    bool SetGraphicsMode() override;
    void Clear(int colour) override;
    void FillRect(int x0, int y0, int x1, int y1, int colour) override;
    void SetPixel(int x, int y, int colour) override;
    void SetPixelRow(int x, int y, unsigned bits, int colour) override;
    void DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                  int paper) override;
    void Present() override;

  private:
    Handover& state;
};

class HandoverText final : public TextDisplay {
  public:
    explicit HandoverText(Handover& shared) : state(shared) {}
    bool Exists() const override;
    void SetTextMode() override;
    void Clear() override;
    void SetColours(int foreground, int background) override;
    void PutCharAt(int row, int column, char character) override;
    void PlaceCursor(int row, int column) override;
    void Present(int cursorRow) override;

  private:
    Handover& state;
};

// The journal's keys first; once they are used up, the live keyboard.
class HandoverKeyboard final : public Keyboard {
  public:
    explicit HandoverKeyboard(Handover& shared) : state(shared) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

  private:
    Handover& state;
};

class HandoverClock final : public Clock {
  public:
    explicit HandoverClock(Handover& shared) : state(shared) {}
    double SecondsOfDay() override;
    std::int32_t WholeSecondsOfDay() override;
    void Sleep(double seconds) override;

  private:
    Handover& state;
};

class HandoverSpeaker final : public Speaker {
  public:
    explicit HandoverSpeaker(Handover& shared) : state(shared) {}
    void Tone(int frequency, int ticks) override;

  private:
    Handover& state;
};

class ResumingPlatform {
  public:
    ResumingPlatform(Platform& live, const KeyList& keys, bool startedInText = false)
        : state(live, keys) {
        state.refuseFirstGraphics = startedInText;
    }
    // Keys of another kind (a key file's, a test's) are copied into a list of the journal's.
    ResumingPlatform(Platform& live, const std::vector<std::string>& keys,
                     bool startedInText = false)
        : copied(keys), state(live, copied) {
        state.refuseFirstGraphics = startedInText;
    }
    ResumingPlatform(const ResumingPlatform&) = delete;
    ResumingPlatform& operator=(const ResumingPlatform&) = delete;

    Platform& Bundle() { return platform; }
    // Given to the program as its hook: the console that is to be drawn again at the handover.
    void Attach(Console& console);
    bool HandedOver() const { return state.handedOver; }
    std::size_t KeysRead() const { return state.next; }
    // May throw, to end the program before it goes on.
    void AtHandover(std::function<void()> prepare) { state.atHandover = std::move(prepare); }
    // A journal of many megabytes takes seconds to replay: `told` can say how far it got.
    void OnProgress(std::function<void(std::size_t, std::size_t)> told) {
        state.progress = std::move(told);
    }

  private:
    KeyList copied;
    Handover state;
    HandoverGraphics graphics{state};
    HandoverText text{state};
    HandoverKeyboard keyboard{state};
    HandoverClock clock{state};
    HandoverSpeaker speaker{state};
    Platform platform{graphics, text, keyboard, clock, speaker};
};

} // namespace kel
