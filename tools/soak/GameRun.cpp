#include "tools/soak/GameRun.h"

#include "app/Program.h"
#include "journal/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tools/soak/GameInvariants.h"

#include <cstdio>

namespace kel {

namespace {

// The text display's own cursor is placed only by `ShutDown`. Without `show` the characters
// are taken and dropped: the console does all its work, the display none.
class ShutDownWatch final : public TextDisplay {
  public:
    ShutDownWatch(HeadlessText& display, bool shown) : text(display), show(shown) {}
    bool Exists() const override { return text.Exists(); }
    void SetTextMode() override { text.SetTextMode(); }
    void Clear() override { text.Clear(); }
    void SetColours(int foreground, int background) override {
        if (show) {
            text.SetColours(foreground, background);
        }
    }
    void PutCharAt(int row, int column, char character) override {
        if (show) {
            text.PutCharAt(row, column, character);
        }
    }
    void PlaceCursor(int row, int column) override {
        text.PlaceCursor(row, column);
        shutDown = true;
    }
    void Present(int cursorRow) override { text.Present(cursorRow); }
    bool shutDown = false;

  private:
    HeadlessText& text;
    bool show;
};

struct InvariantFailure {};

// The first look for a key after a line is asked for comes right after the display was
// brought up to date: there it must show the screen buffer. A cell drawn wrong or left out
// stays so until it is drawn again, so every eighth line is looked at, which costs a game
// little.
class DisplayWatch final : public Keyboard {
  public:
    DisplayWatch(HeadlessPlatform& machine, bool shown) : hp(machine), check(shown) {}
    std::string PollKey() override {
        if (pending && console != nullptr) {
            pending = false;
            broken = BrokenDisplay(*console, hp.text, hp.graphics);
            if (!broken.empty()) {
                broken += "\n" + StateText(*game, *console);
                throw InvariantFailure{};
            }
        }
        return hp.keyboard.PollKey();
    }
    void WaitForKey(double maxSeconds) override { hp.keyboard.WaitForKey(maxSeconds); }
    void LineAsked(const Console& waiting, const GameState& state) {
        console = &waiting;
        game = &state;
        pending = check && ++lines % 8 == 1;
    }
    std::string broken;

  private:
    HeadlessPlatform& hp;
    bool check;
    bool pending = false;
    int lines = 0;
    const Console* console = nullptr;
    const GameState* game = nullptr;
};

void Press(HeadlessKeyboard& keyboard, const std::string& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\0' && i + 1 < keys.size()) {
            keyboard.PressExtended(static_cast<unsigned char>(keys[++i]));
        } else if (keys[i] != '\0') {
            keyboard.Press(static_cast<unsigned char>(keys[i]));
        }
    }
}

} // namespace

GameOutcome RunGame(const LinePlayer& player, const GameRunOptions& options) {
    HeadlessPlatform hp;
    // Without graphics the console keeps to the text display, as where no window opens, and
    // the characters it writes there are dropped.
    hp.graphics.failMode = !options.drawGraphics;
    ShutDownWatch text(hp.text, options.drawGraphics);
    DisplayWatch keyboard(hp, options.drawGraphics);
    Platform platform{hp.graphics, text, keyboard, hp.clock, hp.speaker};
    GameOutcome outcome;
    TypedText typed;
    std::optional<GameState> previous; // at the last wait after set-up

    const auto prepare = [&](Console& console, const GameState& game) {
        console.onLineWait = [&](const Console& waiting) {
            std::string broken = BrokenInvariant(game, waiting, typed.mayShowNumberWord);
            if (broken.empty() && game.turnNumber != 0) {
                if (previous) {
                    broken = BrokenChange(*previous, game);
                }
                previous = game;
            }
            if (!broken.empty()) {
                outcome.broken = broken + "\n" + StateText(game, waiting);
                throw InvariantFailure{};
            }
            keyboard.LineAsked(waiting, game);
            if (outcome.lines >= options.lineLimit) {
                return;
            }
            const std::optional<std::string> keys = player(waiting, game);
            if (!keys) {
                return;
            }
            ++outcome.lines;
            FollowTypedKeys(typed, *keys);
            outcome.keys += *keys;
            if (options.onKeys) {
                options.onKeys(*keys);
            }
            Press(hp.keyboard, *keys);
        };
    };
    try {
        const int status = RunObservedProgram(platform, prepare);
        outcome.end = text.shutDown && status == 0 ? GameEnd::ShutDown : GameEnd::NoShutDown;
    } catch (const KeysExhausted&) {
        outcome.end = GameEnd::KeysRanOut;
    } catch (const InvariantFailure&) {
        outcome.end = GameEnd::InvariantBroken;
        if (outcome.broken.empty()) {
            outcome.broken = keyboard.broken;
        }
    }
    return outcome;
}

std::string KeyFileText(const std::string& keys) {
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '\0') {
            text += JournalText(keys.substr(i, 1));
        } else if (i + 1 < keys.size()) {
            text += JournalText(keys.substr(i++, 2));
        }
    }
    if (!text.empty() && text.back() != '\n') {
        text += "\\-\n";
    }
    return text;
}

} // namespace kel
