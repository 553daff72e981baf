#include "journal/Resume.h"

#include "console/Console.h"

#include <memory>

namespace kel {

namespace {

constexpr std::size_t ProgressEvery = 4096; // keys: a few milliseconds of the replay

Platform& Shown(Handover& state) {
    return state.handedOver ? state.live : state.quiet.platform;
}

// The quiet replay draws nothing: the handover draws the whole screen anew.
bool Drawn(const Handover& state) {
    return state.handedOver;
}

} // namespace

std::optional<JournalEnd> WhereGameEnds(const GameProgram& program, const JournalKeys& journal) {
    // The quiet replay of a resumed game, on a machine with no keys of its own.
    auto machine = std::make_unique<HeadlessPlatform>();
    auto resuming = std::make_unique<ResumingPlatform>(machine->platform, journal.keys);
    try {
        program(resuming->Bundle(), [&](Console& console) { resuming->Attach(console); });
    } catch (const KeysExhausted&) {
        return std::nullopt;
    }
    if (resuming->HandedOver()) {
        return std::nullopt; // it ended by a key of the machine's, which has none
    }
    // The game ended by itself: at the last key it read.
    return EndAtKey(journal, resuming->KeysRead());
}

JournalEnd EndAtKey(const JournalKeys& journal, std::size_t keysRead) {
    if (keysRead == 0) {
        return JournalEnd{1, false};
    }
    return JournalEnd{journal.lines[keysRead - 1], IsBreakKey(journal.keys[keysRead - 1])};
}

std::optional<int> LineWhereGameEnds(const GameProgram& program, const JournalKeys& journal) {
    const std::optional<JournalEnd> end = WhereGameEnds(program, journal);
    return end ? std::optional<int>(end->line) : std::nullopt;
}

void ResumingPlatform::Attach(Console& console) {
    state.console = &console;
    console.drawingHeld = !state.handedOver;
}

Handover::Handover(Platform& shown, const KeyList& replayed) : live(shown), keys(replayed) {
    quiet.clock.now = live.clock.SecondsOfDay();
}

bool HandoverGraphics::SetGraphicsMode() {
    if (!state.handedOver && state.refuseFirstGraphics) {
        state.refuseFirstGraphics = false;
        return false;
    }
    return Shown(state).graphics.SetGraphicsMode();
}
void HandoverGraphics::Clear(int colour) {
    if (Drawn(state)) {
        state.live.graphics.Clear(colour);
    }
}
void HandoverGraphics::FillRect(int x0, int y0, int x1, int y1, int colour) {
    if (Drawn(state)) {
        state.live.graphics.FillRect(x0, y0, x1, y1, colour);
    }
}
void HandoverGraphics::SetPixel(int x, int y, int colour) {
    if (Drawn(state)) {
        state.live.graphics.SetPixel(x, y, colour);
    }
}
void HandoverGraphics::SetPixelRow(int x, int y, unsigned bits, int colour) {
    if (Drawn(state)) {
        state.live.graphics.SetPixelRow(x, y, bits, colour);
    }
}
void HandoverGraphics::DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                                int paper) {
    if (Drawn(state)) {
        state.live.graphics.DrawCell(x, y, rows, ink, paper);
    }
}
void HandoverGraphics::Present() {
    if (Drawn(state)) {
        state.live.graphics.Present();
    }
}

// The display states that Tab steps through depend on there being a text display, so the
// quiet replay must see the live answer.
bool HandoverText::Exists() const {
    return state.live.text.Exists();
}
void HandoverText::SetTextMode() {
    Shown(state).text.SetTextMode();
}
void HandoverText::Clear() {
    if (Drawn(state)) {
        state.live.text.Clear();
    }
}
void HandoverText::SetColours(int foreground, int background) {
    if (Drawn(state)) {
        state.live.text.SetColours(foreground, background);
    }
}
void HandoverText::PutCharAt(int row, int column, char character) {
    if (Drawn(state)) {
        state.live.text.PutCharAt(row, column, character);
    }
}
void HandoverText::PlaceCursor(int row, int column) {
    if (Drawn(state)) {
        state.live.text.PlaceCursor(row, column);
    }
}
void HandoverText::Present(int cursorRow) {
    if (Drawn(state)) {
        state.live.text.Present(cursorRow);
    }
}

// The console polls only after a refresh, so at the handover it is told that no key is
// there yet: its next refresh, on the live displays, then draws everything.
std::string HandoverKeyboard::PollKey() {
    if (state.handedOver) {
        return state.live.keyboard.PollKey();
    }
    if (state.next < state.keys.size()) {
        if (state.progress && state.next % ProgressEvery == 0) {
            state.progress(state.next, state.keys.size());
        }
        return state.keys[state.next++];
    }
    if (state.atHandover) {
        state.atHandover();
    }
    state.handedOver = true;
    state.redrawPending = true;
    if (state.console != nullptr) {
        state.console->drawingHeld = false;
        RedrawEverything(*state.console);
    }
    return {};
}

void HandoverKeyboard::WaitForKey(double maxSeconds) {
    if (state.redrawPending || !state.handedOver) {
        state.redrawPending = false;
        return;
    }
    state.live.keyboard.WaitForKey(maxSeconds);
}

double HandoverClock::SecondsOfDay() {
    return Shown(state).clock.SecondsOfDay();
}
std::int32_t HandoverClock::WholeSecondsOfDay() {
    return Shown(state).clock.WholeSecondsOfDay();
}
void HandoverClock::Sleep(double seconds) {
    Shown(state).clock.Sleep(seconds);
}

void HandoverSpeaker::Tone(int frequency, int ticks) {
    Shown(state).speaker.Tone(frequency, ticks);
}

} // namespace kel
