#include "journal/Resume.h"

#include "console/Console.h"

#include <memory>

namespace kel {

namespace {

Platform& Shown(Handover& state) {
    return state.handedOver ? state.live : state.quiet.platform;
}

} // namespace

std::optional<JournalEnd> WhereGameEnds(const GameProgram& program, const JournalKeys& journal) {
    auto machine = std::make_unique<HeadlessPlatform>();
    machine->keyboard.keys.assign(journal.keys.begin(), journal.keys.end());
    try {
        program(machine->platform, {});
    } catch (const KeysExhausted&) {
        return std::nullopt;
    }
    // The game ended by itself: at the last key it read.
    const std::size_t read = journal.keys.size() - machine->keyboard.keys.size();
    if (read == 0) {
        return JournalEnd{1, false};
    }
    return JournalEnd{journal.lines[read - 1], IsBreakKey(journal.keys[read - 1])};
}

std::optional<int> LineWhereGameEnds(const GameProgram& program, const JournalKeys& journal) {
    const std::optional<JournalEnd> end = WhereGameEnds(program, journal);
    return end ? std::optional<int>(end->line) : std::nullopt;
}

Handover::Handover(Platform& shown, const std::vector<std::string>& replayed)
    : live(shown), keys(replayed.begin(), replayed.end()) {
    quiet.clock.now = live.clock.SecondsOfDay();
}

bool HandoverGraphics::SetGraphicsMode() {
    return Shown(state).graphics.SetGraphicsMode();
}
void HandoverGraphics::Clear(int colour) {
    Shown(state).graphics.Clear(colour);
}
void HandoverGraphics::FillRect(int x0, int y0, int x1, int y1, int colour) {
    Shown(state).graphics.FillRect(x0, y0, x1, y1, colour);
}
void HandoverGraphics::SetPixel(int x, int y, int colour) {
    Shown(state).graphics.SetPixel(x, y, colour);
}
void HandoverGraphics::SetPixelRow(int x, int y, unsigned bits, int colour) {
    Shown(state).graphics.SetPixelRow(x, y, bits, colour);
}
void HandoverGraphics::DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                                int paper) {
    Shown(state).graphics.DrawCell(x, y, rows, ink, paper);
}
void HandoverGraphics::Present() {
    Shown(state).graphics.Present();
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
    Shown(state).text.Clear();
}
void HandoverText::SetColours(int foreground, int background) {
    Shown(state).text.SetColours(foreground, background);
}
void HandoverText::PutCharAt(int row, int column, char character) {
    Shown(state).text.PutCharAt(row, column, character);
}
void HandoverText::PlaceCursor(int row, int column) {
    Shown(state).text.PlaceCursor(row, column);
}
void HandoverText::Present(int cursorRow) {
    Shown(state).text.Present(cursorRow);
}

// The console polls only after a refresh, so at the handover it is told that no key is
// there yet: its next refresh, on the live displays, then draws everything.
std::string HandoverKeyboard::PollKey() {
    if (state.handedOver) {
        return state.live.keyboard.PollKey();
    }
    if (!state.keys.empty()) {
        std::string key = std::move(state.keys.front());
        state.keys.pop_front();
        return key;
    }
    state.handedOver = true;
    state.redrawPending = true;
    if (state.console != nullptr) {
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
