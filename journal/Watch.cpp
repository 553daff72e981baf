/*
 * Types the keys of a recorded game into a program at a steady pace, while the live keyboard is
 * watched for a break key or the key that ends the last screen. WatchGame makes one ReplayState
 * and puts a keyboard, and on request a text display, before the live ones; both work through that
 * state. The keyboard uses up the keys, then the text display holds the last screen before the
 * program leaves it.
 */
#include "journal/Watch.h"

#include "journal/KeyFile.h"

#include <algorithm>

namespace kel {

namespace {

using SteadyClock = std::chrono::steady_clock;

const std::string Escape = "\x1b";
constexpr double LongestWait = 0.25;

// False until a key has been typed, so a text mode set or a cursor placed while the program starts
// does not wait.
bool UsedUp(const ReplayState& state) {
    return state.typedAny && state.keys.empty();
}

} // namespace

KeysToWatch WatchedKeys(const std::string& name, const std::string& text, bool kept) {
    try {
        return {kept ? ParseJournal(text).keys.Strings() : ParseKeyFile(text), ""};
    } catch (const KeyFileError& error) {
        return {{}, name + ":" + std::to_string(error.lineNumber) + ": " + error.what()};
    }
}

int WatchGame(Platform& shown, const std::vector<std::string>& keys, double keysPerSecond,
              bool holdBeforeLeaving, const GameProgram& program, const ConsoleHook& hook) {
    ReplayState state(shown.keyboard, keys);
    state.keysPerSecond = keysPerSecond;
    ReplayKeyboard keyboard(state);
    ReplayText text(shown.text, state);
    Platform watched{shown.graphics,
                     holdBeforeLeaving ? static_cast<TextDisplay&>(text) : shown.text, keyboard,
                     shown.clock, shown.speaker};
    return program(watched, hook);
}

void HoldLastScreen(ReplayState& state) {
    if (state.held || !UsedUp(state)) {
        return;
    }
    // Set before the wait: a later mode change or cursor placement must not ask for a second key.
    state.held = true;
    for (;;) {
        if (!state.live.PollKey().empty()) {
            return;
        }
        state.live.WaitForKey(LongestWait);
    }
}

// The player's keys are read all the time, so that the display that shows the game stays
// responsive; all but a break key are dropped.
std::string ReplayKeyboard::PollKey() {
    const std::string typed = state.live.PollKey();
    if (IsBreakKey(typed)) {
        state.keys.clear();
        // The break key counts as the hold, so leaving does not wait for another key.
        state.held = true;
        return Escape;
    }
    if (state.keys.empty()) {
        if (state.typedAny && !typed.empty()) {
            state.held = true; // the key that ends the watching of the last screen
            return Escape;
        }
        return {};
    }
    const auto now = SteadyClock::now();
    if (now < state.due) {
        return {};
    }
    // Counted from now, not from the last due time, so keys do not come in a burst after a long
    // pause of the game. 20 keys a second give 0.05 s; an infinite pace gives 0.
    state.due = now + std::chrono::duration_cast<SteadyClock::duration>(
                          std::chrono::duration<double>(1 / state.keysPerSecond));
    state.typedAny = true;
    std::string key = std::move(state.keys.front());
    state.keys.pop_front();
    return key;
}

void ReplayKeyboard::WaitForKey(double maxSeconds) {
    double wait = maxSeconds;
    if (!state.keys.empty()) {
        wait =
            std::min(wait, std::chrono::duration<double>(state.due - SteadyClock::now()).count());
    }
    if (wait > 0) {
        state.live.WaitForKey(wait);
    }
}

void ReplayText::SetTextMode() {
    HoldLastScreen(state);
    shown.SetTextMode();
}

void ReplayText::PlaceCursor(int row, int column) {
    HoldLastScreen(state);
    shown.PlaceCursor(row, column);
}

} // namespace kel
