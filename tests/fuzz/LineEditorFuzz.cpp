// Random key sequences into the line editor on the headless platform. A zero byte makes the
// next byte the scan code of an extended key. The first byte picks the platform's conditions
// (graphics failing, no text display). Lines are read until the keys run out or a break key
// ends the program; after each line the screen must still be a valid screen.

#include "console/Console.h"
#include "platform/headless/HeadlessPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckConsole(const kel::Console& console, const kel::HeadlessPlatform& machine) {
    Require(console.cursorRow >= 0 && console.cursorRow < kel::ScreenRows);
    Require(console.cursorColumn >= 0 && console.cursorColumn < kel::ScreenColumns);
    Require(console.cursorShown == 0);
    for (const auto& row : console.ScreenBuffer) {
        for (const kel::ScreenCell& cell : row) {
            Require(cell.code >= 0 && cell.code <= 94);
        }
    }
    Require(console.graphicsActive == console.graphicsWanted);
    for (int x = 0; x < kel::HeadlessGraphics::Width; ++x) {
        Require(machine.graphics.PixelAt(x, 0) == 0);
        Require(machine.graphics.PixelAt(x, kel::HeadlessGraphics::Height - 1) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    auto machine = std::make_unique<kel::HeadlessPlatform>();
    machine->graphics.failMode = (data[0] & 1) != 0;
    machine->text.exists = (data[0] & 2) == 0;
    machine->clock.now = 43200.0 + (data[0] >> 2) * 0.05;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            machine->keyboard.PressExtended(data[++i]);
        } else {
            machine->keyboard.Press(data[i]);
        }
    }
    kel::Console console(machine->platform);
    kel::LoadGlyphFont(console);
    kel::StartConsole(console);
    try {
        for (;;) {
            const std::string line = kel::ReadLine(console, "Move");
            Require(line.find('\r') == std::string::npos);
            CheckConsole(console, *machine);
            machine->clock.now += 0.3;
        }
    } catch (const kel::KeysExhausted&) {
    } catch (const kel::ProgramEnded& end) {
        Require(end.exitStatus == 0);
        Require(console.graphicsActive == 0);
    }
    return 0;
}
