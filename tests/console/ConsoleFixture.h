#pragma once

// A started console on the headless platform, with helpers to look at what was drawn.

#include "console/Console.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <string>

namespace kel::test {

class ConsoleFixture : public ::testing::Test {
  protected:
    ConsoleFixture() {
        LoadGlyphFont(console);
        StartConsole(console);
    }

    // Brings the display up to date (graphics, after a start) and forgets what that drew.
    void Settle() {
        RefreshScreen(console);
        machine.graphics.counters = {};
        machine.text.counters = {};
    }

    void PlaceCursor(Whole row, Whole column) {
        console.cursorRow = row;
        console.cursorColumn = column;
    }

    // The 16 pixel rows of a cell on the frame, # for green and . for anything else.
    std::string CellPicture(int row, int column) const {
        std::string picture;
        for (int y = 0; y < CellHeight; ++y) {
            for (int x = 0; x < CellWidth; ++x) {
                const int pixel = machine.graphics.PixelAt(CellWidth * column + x,
                                                           CellHeight * row + TextAreaTop + y);
                picture += pixel == 2 ? '#' : '.';
            }
            picture += '\n';
        }
        return picture;
    }

    HeadlessPlatform machine;
    Console console{machine.platform};
};

} // namespace kel::test
