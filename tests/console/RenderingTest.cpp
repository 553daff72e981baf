/*
 * Checks how the console's character buffer reaches a simulated graphics or text display. Tests
 * print or move the cursor, call RefreshScreen to bring the display up to date, and then look at
 * pixels, text rows or the counts of drawing calls. Settle comes before the step under test where
 * its cost is counted, so that the display is current and the counts start from zero. The flag
 * graphicsWanted is the request and graphicsActive the mode in force; a refresh brings them
 * together, or withdraws the request if graphics can't be set.
 */
#include "tests/console/ConsoleFixture.h"

namespace kel::test {
namespace {

using Rendering = ConsoleFixture;

void ExpectNothingDrawn(const DrawCounters& counters) {
    EXPECT_EQ(counters.clears, 0);
    EXPECT_EQ(counters.fillRects, 0);
    EXPECT_EQ(counters.setPixels, 0);
    // Presents count too: showing an unchanged picture again would be wasted work even with no
    // pixel touched.
    EXPECT_EQ(counters.presents, 0);
}

TEST_F(Rendering, GlyphsAreDrawnFromTheFontAtTheirCell) {
    PlaceCursor(7, 30);
    PrintText(console, "Ag");
    RefreshScreen(console);
    // A cell is 8 pixels wide and 16 high; the picture has a line per pixel row, with "#" for a
    // lit pixel and "." for background.
    EXPECT_EQ(CellPicture(7, 30), "........\n"
                                  "...###..\n"
                                  "..#...#.\n"
                                  ".#.....#\n"
                                  ".#.....#\n"
                                  ".#.....#\n"
                                  ".#.....#\n"
                                  ".#######\n"
                                  ".#.....#\n"
                                  ".#.....#\n"
                                  ".#.....#\n"
                                  ".#.....#\n"
                                  "........\n"
                                  "........\n"
                                  "........\n"
                                  "........\n");
    // The tail of the "g" reaches down to pixel row 14, so the last row stays free.
    EXPECT_EQ(CellPicture(7, 31), "........\n"
                                  "........\n"
                                  "........\n"
                                  "........\n"
                                  "........\n"
                                  "..####..\n"
                                  ".#....#.\n"
                                  ".#....#.\n"
                                  ".#....#.\n"
                                  ".#....#.\n"
                                  ".#....#.\n"
                                  "..#####.\n"
                                  "......#.\n"
                                  "......#.\n"
                                  "..####..\n"
                                  "........\n");
}

TEST_F(Rendering, VisibleCursorOnTheLastCellIsASolidBlock) {
    PlaceCursor(24, 79);
    console.cursorShown = 1;
    RefreshScreen(console);
    for (int y = 400; y < 480; ++y) {
        for (int x = 600; x < 640; ++x) {
            // Column 79 starts at x = 79 x 8 = 632. Row 24 starts at y = 40 + 24 x 16 = 424, the
            // 40 being the empty band above the text. The scan covers a wider area so that a block
            // spilling over its cell is noticed.
            const bool inBlock = x >= 632 && y >= 424 && y <= 439;
            ASSERT_EQ(machine.graphics.PixelAt(x, y), inBlock ? 2 : 0) << x << "," << y;
        }
    }
}

TEST_F(Rendering, EveryDrawnGlyphKeepsItsLeftColumnAndTopAndBottomRowsEmpty) {
    // The 95 codes fill row 0 and the first 15 cells of row 1, so code 32 + n is found in cell n.
    // The cursor ends up behind the last of them and can't disturb a picture.
    for (int code = 32; code <= 126; ++code) {
        PutChar(console, code);
    }
    RefreshScreen(console);
    for (int glyph = 0; glyph <= 94; ++glyph) {
        const std::string picture = CellPicture(glyph / 80, glyph % 80);
        SCOPED_TRACE(testing::Message() << "glyph " << glyph << "\n" << picture);
        EXPECT_EQ(picture.substr(0, 9), "........\n");
        // A picture row is 9 characters long with its line break, so row 15 starts at 15 x 9 and
        // the left column of row y is at y x 9.
        EXPECT_EQ(picture.substr(15 * 9, 9), "........\n");
        for (int y = 0; y < CellHeight; ++y) {
            EXPECT_EQ(picture[static_cast<std::size_t>(y * 9)], '.');
        }
    }
}

TEST_F(Rendering, BandsAboveAndBelowTheTextAreaAreNeverDrawn) {
    // One character short of the full 2000 cells, which leaves the cursor on the last cell. Its
    // block is then drawn right at the lower edge of the text area, and after the move to the top
    // left cell right at the upper edge.
    for (int cell = 0; cell < 25 * 80 - 1; ++cell) {
        PutChar(console, 'W');
    }
    console.cursorShown = 1;
    RefreshScreen(console);
    PlaceCursor(0, 0);
    RefreshScreen(console);
    int drawnInTextArea = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int pixel = machine.graphics.PixelAt(x, y);
            // 25 rows of 16 pixels make 400, which leaves 40 pixel rows free above and below in a
            // height of 480.
            if (y < 40 || y >= 440) {
                ASSERT_EQ(pixel, 0) << x << "," << y;
            } else if (pixel != 0) {
                ++drawnInTextArea;
            }
        }
    }
    // Guards against passing on an empty screen: more than ten lit pixels per cell on average must
    // have been drawn.
    EXPECT_GT(drawnInTextArea, 25 * 80 * 10);
}

TEST_F(Rendering, WritingTheCharacterAlreadyThereDrawsNothing) {
    PrintText(console, "same");
    // The cursor is parked in the same cell before Settle and before the refresh, because a cursor
    // that has moved causes drawing of its own.
    PlaceCursor(10, 10);
    Settle();
    PlaceCursor(0, 0);
    PrintText(console, "same");
    PlaceCursor(10, 10);
    RefreshScreen(console);
    ExpectNothingDrawn(machine.graphics.counters);
}

TEST_F(Rendering, RefreshWithNothingChangedDrawsNothing) {
    PrintLine(console, "text");
    // The cursor is visible here, to show that its block alone is no reason to draw again.
    console.cursorShown = 1;
    Settle();
    RefreshScreen(console);
    ExpectNothingDrawn(machine.graphics.counters);
}

TEST_F(Rendering, CursorMoveRedrawsExactlyTheOldAndTheNewCell) {
    PrintText(console, "abc");
    console.cursorShown = 1;
    Settle();
    ASSERT_EQ(CellPicture(0, 3).find('.'), std::string::npos); // a solid block
    // Printing an empty line changes no character and just takes the cursor from row 0, column 3
    // to row 1, column 0, so the two filled cells are the cell it left and the cell it reached.
    PrintLine(console, "");
    RefreshScreen(console);
    EXPECT_EQ(machine.graphics.counters.fillRects, 2);
    EXPECT_EQ(machine.graphics.counters.presents, 1);
    EXPECT_EQ(CellPicture(0, 3).find('#'), std::string::npos); // plain again
    EXPECT_EQ(CellPicture(1, 0).find('.'), std::string::npos); // the block moved here
}

TEST_F(Rendering, ModeChangeRedrawsEveryCharacterAndNoBlank) {
    PrintText(console, "ab c");
    PlaceCursor(20, 0);
    PrintText(console, "d");
    Settle();
    console.graphicsWanted = 0;
    RefreshScreen(console);
    // Four writes for a, b, c and d. The display is cleared on the change of mode, so the blank
    // between "b" and "c" and the rest of the screen need no write.
    EXPECT_EQ(machine.text.counters.textWrites, 4);
    EXPECT_EQ(machine.text.counters.textClears, 1);
    EXPECT_EQ(machine.text.Lines()[0], "ab c");
    EXPECT_EQ(machine.text.Lines()[20], "d");
    console.graphicsWanted = 1;
    RefreshScreen(console);
    EXPECT_EQ(machine.graphics.counters.clears, 1);
    // The same four characters come back after a single clear, and the picture is presented once,
    // when it is complete.
    EXPECT_EQ(machine.graphics.counters.fillRects, 4);
    EXPECT_EQ(machine.graphics.counters.presents, 1);
}

TEST_F(Rendering, FirstWaitAfterStartShowsEverythingInGraphics) {
    EXPECT_EQ(console.graphicsActive, 0); // the start leaves text mode, graphics wanted
    EXPECT_EQ(console.graphicsWanted, 1);
    PrintLine(console, "Title");
    PrintText(console, "Seed");
    RefreshScreen(console);
    EXPECT_EQ(console.graphicsActive, 1);
    EXPECT_EQ(machine.graphics.modeSets, 1);
    // "Title" and "Seed" make 9 characters.
    EXPECT_EQ(machine.graphics.counters.fillRects, 9 + 1); // and the cell the cursor moved to
}

TEST_F(Rendering, FailedGraphicsFallsBackToTextShowingTheWholeBuffer) {
    machine.graphics.failMode = true;
    PrintLine(console, "hello");
    PrintText(console, "world");
    RefreshScreen(console);
    // A failed attempt withdraws the request, so later refreshes don't try the mode again until
    // someone asks for it.
    EXPECT_EQ(console.graphicsWanted, 0);
    EXPECT_EQ(console.graphicsActive, 0);
    EXPECT_EQ(machine.text.Lines()[0], "hello");
    // Asking for graphics again clears the text display; it shows everything once more.
    console.graphicsWanted = 1;
    // Zeroed here so that the counts below cover the second attempt alone.
    machine.text.counters = {};
    RefreshScreen(console);
    EXPECT_EQ(console.graphicsWanted, 0);
    // Failed attempts are counted as well, one for each request.
    EXPECT_EQ(machine.graphics.modeSets, 2);
    EXPECT_EQ(machine.text.counters.textClears, 1);
    // All ten letters of "hello" and "world" are written again although the buffer did not change,
    // since the clear wiped them off the display.
    EXPECT_EQ(machine.text.counters.textWrites, 10);
    EXPECT_EQ(machine.text.Lines()[0], "hello");
    EXPECT_EQ(machine.text.Lines()[1], "world");
    EXPECT_EQ(machine.text.foreground, 2);
    EXPECT_EQ(machine.text.background, 0);
}

TEST_F(Rendering, ShutDownLeavesTheBufferInTextModeWithTheSystemCursor) {
    PrintLine(console, "Final standings");
    PrintText(console, "Press return to exit? ");
    console.cursorShown = 1;
    Settle();
    ASSERT_EQ(console.graphicsActive, 1);
    // ShutDown does not return; it ends by throwing ProgramEnded, so the checks of the final state
    // have to follow the catch.
    EXPECT_THROW(ShutDown(console), ProgramEnded);
    EXPECT_EQ(console.graphicsActive, 0);
    EXPECT_EQ(machine.text.Lines()[0], "Final standings");
    EXPECT_EQ(machine.text.Lines()[1], "Press return to exit?");
    // "Press return to exit? " is 22 characters long, so this is the cell where the console's
    // block stood. It must be plain again, as the system's own cursor is placed there.
    EXPECT_EQ(machine.text.cells[1][22].background, 0); // the console's cursor is hidden
    EXPECT_EQ(machine.text.cursorRow, 1);
    EXPECT_EQ(machine.text.cursorColumn, 22);
    // The colours left behind are 7 on 0, not the 2 on 0 that the console uses for its own text.
    EXPECT_EQ(machine.text.foreground, 7);
    EXPECT_EQ(machine.text.background, 0);
    EXPECT_TRUE(machine.text.active);
}

TEST_F(Rendering, CapitalsViewShowsCapitalsButKeepsTheBuffer) {
    machine.graphics.failMode = true;
    // The braces follow "z" in the character set and the digit precedes the letters, so they show
    // that a to z alone are replaced: taking 32 from every code above "Z" would turn "{" into "[".
    PrintText(console, "Move 7e? abc{z}");
    console.capitalsView = 1;
    RefreshScreen(console);
    EXPECT_EQ(machine.text.Lines()[0], "MOVE 7E? ABC{Z}");
    EXPECT_EQ(BufferRow(console, 0), "Move 7e? abc{z}");
}

} // namespace
} // namespace kel::test
