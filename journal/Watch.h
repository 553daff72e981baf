#pragma once

// Watching a recorded game: its keys are typed one by one at a pace that can be followed,
// the game's own pauses in between. Esc (or the window's close) ends the replay; when the
// keys are used up, the last screen stays until a key is pressed.

#include "journal/Resume.h"
#include "platform/Platform.h"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace kel {

inline constexpr double ReplayKeysPerSecond = 20;

struct ReplayState {
    ReplayState(Keyboard& player, const std::vector<std::string>& recorded)
        : live(player), keys(recorded.begin(), recorded.end()) {}

    Keyboard& live;
    std::deque<std::string> keys;
    std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now();
    bool typedAny = false;
    bool held = false;                          // the last screen was shown until a key
    double keysPerSecond = ReplayKeysPerSecond; // infinite: the keys follow one another at once
};

// Waits for a key of the player's, once, when the recorded keys are used up.
void HoldLastScreen(ReplayState& state);

class ReplayKeyboard final : public Keyboard {
  public:
    explicit ReplayKeyboard(ReplayState& shared) : state(shared) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

  private:
    ReplayState& state;
};

// The end of the program leaves the window, or places the terminal's cursor for the shell:
// before either, the last screen is held.
class ReplayText final : public TextDisplay {
  public:
    ReplayText(TextDisplay& display, ReplayState& shared) : shown(display), state(shared) {}
    bool Exists() const override { return shown.Exists(); }
    void SetTextMode() override;
    void Clear() override { shown.Clear(); }
    void SetColours(int foreground, int background) override {
        shown.SetColours(foreground, background);
    }
    void PutCharAt(int row, int column, char character) override {
        shown.PutCharAt(row, column, character);
    }
    void PlaceCursor(int row, int column) override;
    void Present(int cursorRow) override { shown.Present(cursorRow); }

  private:
    TextDisplay& shown;
    ReplayState& state;
};

// The keys of a game to watch. A kept game's text is read by the journal's rules, any other
// key file by the key files' (a file the player names may have been written by hand); why
// not, as "NAME:LINE: what".
struct KeysToWatch {
    std::vector<std::string> keys;
    std::string error;
};
KeysToWatch WatchedKeys(const std::string& name, const std::string& text, bool kept);

// Types `keys` into `program` on `shown`, `keysPerSecond`. With `holdBeforeLeaving` the last
// screen is held until a key before the program's end leaves it (the window closed, the
// terminal's cursor placed for the shell); a display that keeps it itself (the page) needs
// no hold.
int WatchGame(Platform& shown, const std::vector<std::string>& keys, double keysPerSecond,
              bool holdBeforeLeaving, const GameProgram& program, const ConsoleHook& hook = {});

} // namespace kel
