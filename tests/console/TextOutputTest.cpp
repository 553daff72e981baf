/*
 * Drives the console's text output through the fixture and compares the character buffer, the
 * zero-based cursor and what the machine recorded in drawing and tones. The tests put the console
 * into a known state with PlaceCursor, ClearScreen or plain printing, run the routine in question,
 * then read the screen back as rows, where rows left out of the expected list are blank. Settle
 * brings the display up to date first where a test has to tell new drawing from old. The
 * NumberText tests need no console, since the text depends on the value alone.
 */
#include "tests/console/ConsoleFixture.h"

#include <limits>
#include <vector>

namespace kel::test {
namespace {

using TextOutput = ConsoleFixture;

// The 80th character already wraps the cursor to row 1, column 0, and the line end of PrintLine
// then moves it to row 2. Row 1 therefore stays empty and "next" lands on row 2.
TEST_F(TextOutput, EightyCharacterLineLeavesAnEmptyRow) {
    const std::string full(80, 'x');
    PrintLine(console, full);
    PrintText(console, "next");
    EXPECT_EQ(ScreenText(console), Screen({full, "", "next"}));
    EXPECT_EQ(console.cursorRow, 2);
    EXPECT_EQ(console.cursorColumn, 4);
}

// Filling column 79 of row 24 scrolls at once, without waiting for another character. "top" leaves
// the screen, "second" moves up to row 0, "yz" ends on row 23 and the cursor stands at the start
// of the fresh row 24.
TEST_F(TextOutput, CharacterInTheBottomRightCornerScrollsAtOnce) {
    PrintLine(console, "top");
    PrintText(console, "second");
    PlaceCursor(24, 78);
    PrintText(console, "yz");
    EXPECT_EQ(ScreenText(console),
              Screen({"second", "", "", "", "", "", "", "", "", "", "", "",
                      "",       "", "", "", "", "", "", "", "", "", "", std::string(78, ' ') + "yz",
                      ""}));
    EXPECT_EQ(console.cursorRow, 24);
    EXPECT_EQ(console.cursorColumn, 0);
}

TEST_F(TextOutput, BackspaceInColumnZeroErasesTheEndOfTheRowAbove) {
    PlaceCursor(4, 78);
    PrintText(console, "pq");
    // The backspace case exists only if "q" in column 79 has wrapped the cursor to row 5, column
    // 0, so the test stops here otherwise.
    ASSERT_EQ(console.cursorRow, 5);
    PutChar(console, 8);
    EXPECT_EQ(console.cursorRow, 4);
    EXPECT_EQ(console.cursorColumn, 79);
    EXPECT_EQ(BufferRow(console, 4), std::string(78, ' ') + "p");
}

// With no row above to go back to, the rows move down by one: "first" goes from row 0 to row 1 and
// "last" on row 24 is pushed off. The cursor still goes to column 79, now of the new blank row 0.
TEST_F(TextOutput, BackspaceAtTheTopLeftScrollsDown) {
    PrintText(console, "first");
    PlaceCursor(24, 0);
    PrintText(console, "last");
    PlaceCursor(0, 0);
    PutChar(console, 8);
    EXPECT_EQ(ScreenText(console), Screen({"", "first"}));
    EXPECT_EQ(console.cursorRow, 0);
    EXPECT_EQ(console.cursorColumn, 79);
}

TEST_F(TextOutput, TabToMovesWithBlanksOrOnANewLine) {
    struct Case {
        Whole from;
        Whole target;
        Whole row;
        Whole column;
    };
    const std::vector<Case> cases = {
        {10, 10, 1, 10}, // at the column already: new line, then ten blanks
        {4, 10, 0, 10},  {0, 22, 0, 22},
        {53, 3, 1, 3},   {30, 1, 1, 0}, // columns of 1 or less print nothing after the new line
        {0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.target);
        ClearScreen(console);
        // The dashes bring the cursor to the starting column and also mark row 0, so a tab that
        // overwrote them, or carried them to the next row, would show.
        PrintText(console, std::string(static_cast<std::size_t>(c.from), '-'));
        TabTo(console, c.target);
        EXPECT_EQ(console.cursorRow, c.row);
        EXPECT_EQ(console.cursorColumn, c.column);
        // Blanks printed by the tab are not part of the row's text: 4 to 10 leaves just the four
        // dashes, and after a new line the row reads as empty.
        EXPECT_EQ(BufferRow(console, c.row),
                  c.row == 0 ? std::string(static_cast<std::size_t>(c.from), '-') : "");
    }
}

// Zones start 14 columns apart, at 15, 29, 43, 57 and 71, and a cursor on a start moves on to the
// next one. Past 71 the blanks run over the row's end: the next start would be column 85, which is
// row 1, column 5.
TEST_F(TextOutput, NextZoneStopsAtTheZoneStarts) {
    struct Case {
        Whole from;
        Whole row;
        Whole column;
    };
    const std::vector<Case> cases = {
        {0, 0, 15},  {14, 0, 15}, {15, 0, 29}, {28, 0, 29}, {29, 0, 43},
        {56, 0, 57}, {70, 0, 71}, {71, 1, 5},  {75, 1, 5},  {79, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from column " << c.from);
        ClearScreen(console);
        PlaceCursor(0, c.from);
        NextZone(console);
        EXPECT_EQ(console.cursorRow, c.row);
        EXPECT_EQ(console.cursorColumn, c.column);
        EXPECT_EQ(ScreenText(console), Screen({})); // only blanks were printed
    }
}

TEST_F(TextOutput, CodesOtherThanTheListedOnesChangeNothing) {
    PrintText(console, "ab");
    Settle();
    for (const int code : {10, 9, 127, 0, 12, 31, 200, 255, -1}) {
        SCOPED_TRACE(code);
        PutChar(console, code);
        EXPECT_EQ(ScreenText(console), Screen({"ab"}));
        EXPECT_EQ(console.cursorColumn, 2);
    }
    // The text was already drawn by Settle, so a fill count of zero after this refresh shows that
    // none of the codes left a cell waiting to be redrawn.
    RefreshScreen(console);
    EXPECT_EQ(machine.graphics.counters.fillRects, 0);
    EXPECT_TRUE(machine.speaker.tones.empty());
}

TEST_F(TextOutput, EachBellRefreshesAndSoundsOneTone) {
    PrintText(console, "ring");
    PrintText(console, "\a\a\a");
    using Tone = std::pair<int, int>;
    EXPECT_EQ(machine.speaker.tones, (std::vector<Tone>{{640, 2}, {640, 2}, {640, 2}}));
    EXPECT_EQ(console.graphicsActive, 1); // the first bell's refresh showed the text
    EXPECT_NE(CellPicture(0, 0).find('#'), std::string::npos);
    // A bell takes up no cell and does not move the cursor, so the text ends at column 4 as
    // before.
    EXPECT_EQ(ScreenText(console), Screen({"ring"}));
    EXPECT_EQ(console.cursorColumn, 4);
}

TEST_F(TextOutput, ClearScreenBlanksBufferAndDisplayAndHomesTheCursor) {
    PrintLine(console, "old text");
    PrintText(console, "more");
    // The old text has to be on the display before the clear, or the comparison of cell pictures
    // below would hold even if the display were never blanked.
    Settle(); // graphics, with the text drawn
    ClearScreen(console);
    EXPECT_EQ(ScreenText(console), Screen({}));
    EXPECT_EQ(console.cursorRow, 0);
    EXPECT_EQ(console.cursorColumn, 0);
    EXPECT_EQ(machine.graphics.counters.clears, 1);
    EXPECT_EQ(CellPicture(0, 0), CellPicture(24, 79)); // both plain black
    // Counting starts again so that the next refresh stands alone: it must find the blank buffer
    // and the cleared display in agreement and draw nothing.
    machine.graphics.counters = {};
    RefreshScreen(console);
    EXPECT_EQ(machine.graphics.counters.fillRects, 0);
}

// The text gives up to 16 significant digits of the single as stored, which is why 226.8 shows its
// binary rounding. A zero before the point is dropped, negative zero loses its sign, and exponents
// have at least two digits.
TEST(NumberText, WritesTheStoredValue) {
    struct Case {
        Single value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {5.0f, "5"},
        {-1.0f, "-1"},
        {0.5f, ".5"},
        {6077.5f, "6077.5"},
        {77.5f, "77.5"},
        {0.75f, ".75"},
        {-2.5f, "-2.5"},
        {-0.25f, "-.25"},
        {226.8f, "226.8000030517578"},
        {6000.0f, "6000"},
        {-300.0f, "-300"},
        {0.1f, ".1000000014901161"},
        {16777216.0f, "16777216"},
        {1e14f, "100000000376832"}, // every digit of a whole stored value
        {999999986991104.0f, "999999986991104"},
        {1e15f, "999999986991104"}, // the nearest single lies below 1E15
        {1e16f, "1.000000027256422E+16"},
        {-3e20f, "-3.000000060122632E+20"},
        {0.015625f, "1.5625E-02"},
        {1e-3f, "1.000000047497451E-03"},
        {1e-45f, "1.401298464324817E-45"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << "value " << static_cast<double>(c.value);
    }
}

TEST(NumberText, ValuesBeyondSinglePrecisionAreWordsNotLibrarySpellings) {
    EXPECT_EQ(NumberText(std::numeric_limits<Single>::infinity()), "Overflow");
    EXPECT_EQ(NumberText(-std::numeric_limits<Single>::infinity()), "-Overflow");
    EXPECT_EQ(NumberText(std::numeric_limits<Single>::quiet_NaN()), "Undefined");
    // The largest finite single still prints as a number, so "Overflow" is kept for infinity.
    EXPECT_EQ(NumberText(std::numeric_limits<Single>::max()), "3.402823466385289E+38");
}

} // namespace
} // namespace kel::test
