/*
 * Drives the console's line input with scripted keystrokes and checks both the returned text and
 * what the screen shows, since the two can differ. Keys are queued on the simulated keyboard
 * before ReadLine is called, or from its wait hook, because the call takes them until Enter ends
 * the line, a break key ends the program or the script runs out with KeysExhausted. ReadLine
 * prints the prompt with a question mark and a blank, so typed text begins two cells after the
 * prompt's end. Tests that run several cases on one console reset the screen, clock or recorded
 * waits that the case before left behind.
 */
#include "tests/console/ConsoleFixture.h"

#include <vector>

namespace kel::test {
namespace {

// These are plain character codes, so typing "\t" or "\r" in a script has the same effect as
// pressing Tab or Enter.
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Escape = 27;

using LineEditor = ConsoleFixture;

TEST_F(LineEditor, BackspaceCorrectsTheLineAndTheScreen) {
    machine.keyboard.Type("ab");
    machine.keyboard.Press(Backspace);
    machine.keyboard.Type("c");
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, "Name"), "ac");
    EXPECT_EQ(ScreenText(console), Screen({"Name? ac"}));
    // Enter moves the cursor to the start of the next row and leaves it hidden.
    EXPECT_EQ(console.cursorRow, 1);
    EXPECT_EQ(console.cursorColumn, 0);
    EXPECT_EQ(console.cursorShown, 0);
}

TEST_F(LineEditor, EnterOnAnEmptyLineReturnsTheEmptyText) {
    PrintText(console, "Already here. ");
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, "Seed"), "");
    // The prompt continues at the cursor, on the row where earlier output stopped.
    EXPECT_EQ(ScreenText(console), Screen({"Already here. Seed?"}));
}

TEST_F(LineEditor, BackspaceOnAnEmptyLineOnlyRings) {
    machine.keyboard.Press(Backspace);
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, "Move"), "");
    // The one tone is the whole effect: the prompt's own characters can't be erased.
    EXPECT_EQ(machine.speaker.tones.size(), 1u);
    EXPECT_EQ(ScreenText(console), Screen({"Move?"}));
}

TEST_F(LineEditor, ControlAndExtendedKeysAddNothing) {
    // As plain characters 72 and 59 would be "H" and ";", so the line stays clean only if extended
    // keys are told apart from ordinary ones.
    machine.keyboard.PressExtended(72); // an arrow key
    machine.keyboard.PressExtended(59); // a function key
    machine.keyboard.Press(1);
    // A line feed is ignored like other control codes; it does not end the line as Enter does.
    machine.keyboard.Press(10);
    machine.keyboard.Type("x");
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, ""), "x");
    EXPECT_EQ(ScreenText(console), Screen({"? x"}));
}

TEST_F(LineEditor, LongLineWrapsAndBackspacesBackAcrossTheRow) {
    // The prompt "Q? " takes 3 cells, so 85 letters reach cell 88 and 8 of them wrap onto the
    // second row. Ten backspaces remove those 8 and 2 more from the first row, leaving 75 letters
    // and the cursor on row 0, from where Enter goes to row 1.
    machine.keyboard.Type(std::string(85, 'k'));
    for (int i = 0; i < 10; ++i) {
        machine.keyboard.Press(Backspace);
    }
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, "Q"), std::string(75, 'k'));
    EXPECT_EQ(ScreenText(console), Screen({"Q? " + std::string(75, 'k')}));
    EXPECT_EQ(console.cursorRow, 1);
}

TEST_F(LineEditor, HighCodesAreKeptButNotShown) {
    machine.keyboard.Type("a");
    machine.keyboard.Press(200);
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, ""), "a\xC8");
    EXPECT_EQ(ScreenText(console), Screen({"? a"}));
}

TEST_F(LineEditor, BackspaceAfterAHiddenCharacterBlanksTheCellBeforeTheCursor) {
    machine.keyboard.Type("ab");
    machine.keyboard.Press(200);
    // The text and the screen both lose one character, but not the same one. The text drops the
    // hidden code 200, while the screen blanks the cell before the cursor, which holds the "b"
    // because the hidden code never took a cell.
    machine.keyboard.Press(Backspace);
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, ""), "ab");
    EXPECT_EQ(ScreenText(console), Screen({"? a"}));
}

TEST_F(LineEditor, BreakKeysPrintBreakAndEndTheProgramInTextMode) {
    for (const int key : {Escape, 3}) {
        SCOPED_TRACE(key);
        ClearScreen(console);
        // The pass before ended in text mode, so graphics has to be asked for again, or the second
        // key would not show that a break leaves graphics.
        console.graphicsWanted = 1;
        machine.keyboard.Type("xy");
        machine.keyboard.Press(key);
        EXPECT_THROW(ReadLine(console, "Move"), ProgramEnded);
        EXPECT_EQ(ScreenText(console), Screen({"Move? xy", "Break"}));
        EXPECT_EQ(console.graphicsActive, 0);
        EXPECT_EQ(machine.text.Lines()[1], "Break");
        EXPECT_EQ(machine.text.cursorRow, 2);
    }
}

TEST_F(LineEditor, TabOnceShowsCapitalsButReturnsWhatWasTyped) {
    machine.graphics.failMode = true; // text display, to read what is shown
    machine.keyboard.Press(Tab);
    machine.keyboard.Type("ab7e");
    machine.keyboard.Press(Enter);
    EXPECT_EQ(ReadLine(console, "Move"), "ab7e");
    EXPECT_EQ(machine.text.Lines()[0], "MOVE? AB7E");
    EXPECT_EQ(BufferRow(console, 0), "Move? ab7e");
}

TEST_F(LineEditor, TabOnceShowsCapitalGlyphsInGraphics) {
    machine.keyboard.Press(Tab);
    machine.keyboard.Type("a");
    machine.keyboard.Press(Enter);
    ReadLine(console, "");
    // With an empty prompt "? " fills columns 0 and 1, so the typed letter is in column 2. The
    // picture must be taken before the view is switched off below.
    const std::string shown = CellPicture(0, 2);
    PlaceCursor(5, 0);
    PrintText(console, "A");
    console.capitalsView = 0;
    RefreshScreen(console);
    EXPECT_EQ(shown, CellPicture(5, 0));
    EXPECT_NE(shown, CellPicture(0, 2)); // without the view the lower-case glyph is back
}

TEST_F(LineEditor, TabTwiceTogglesTheDisplayMode) {
    // The first Tab turns the capitals view on; the second turns it off again and switches between
    // graphics and text, so the row read below is in lower case.
    machine.keyboard.Type("\t\tab\r");
    EXPECT_EQ(ReadLine(console, "Move"), "ab");
    EXPECT_EQ(console.graphicsActive, 0);
    EXPECT_EQ(console.capitalsView, 0);
    EXPECT_EQ(machine.text.Lines()[0], "Move? ab");
    machine.keyboard.Type("\t\t\r");
    ReadLine(console, "Again");
    EXPECT_EQ(console.graphicsActive, 1);
}

TEST_F(LineEditor, WithoutATextDisplayTabTwiceKeepsGraphics) {
    machine.text.exists = false;
    machine.keyboard.Type("\t\t\r");
    ReadLine(console, "Move");
    EXPECT_EQ(console.graphicsWanted, 1);
    EXPECT_EQ(console.graphicsActive, 1);
    // The second Tab still ends the capitals view even though there is no other display to switch
    // to.
    EXPECT_EQ(console.capitalsView, 0);
}

TEST_F(LineEditor, LineWaitHookRunsOnceAfterThePromptBeforeThePoll) {
    std::vector<std::string> seen;
    console.onLineWait = [&](const Console& waiting) {
        seen.push_back(BufferRow(waiting, waiting.cursorRow));
        // No key has been asked for yet, so the answer typed inside the hook is still in time for
        // this very call.
        EXPECT_EQ(machine.keyboard.polls, 0);
        machine.keyboard.Type("yes\r");
    };
    EXPECT_EQ(ReadLine(console, "Instructions"), "yes");
    EXPECT_EQ(seen, std::vector<std::string>{"Instructions?"});
}

TEST_F(LineEditor, WaitingBlinksTheCursorWithTheClock) {
    struct Case {
        double fraction;
        Whole shown;
    };
    // The cursor is shown in the second and fourth quarter of a second: 0.74 is still in the third
    // and hidden, 0.75 opens the fourth.
    const std::vector<Case> cases = {{0.0, 0}, {0.1, 0},  {0.25, 1}, {0.4, 1},
                                     {0.5, 0}, {0.74, 0}, {0.75, 1}, {0.99, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        machine.clock.now = 50000 + c.fraction;
        ClearScreen(console);
        // The script runs out at the first wait, after one look at the clock and a refresh.
        EXPECT_THROW(ReadLine(console, ""), KeysExhausted);
        EXPECT_EQ(console.cursorShown, c.shown);
        // Column 2 follows "? " and holds the cursor; a shown cursor fills its cell, leaving no
        // background pixel.
        EXPECT_EQ(CellPicture(0, 2).find('.') == std::string::npos, c.shown == 1);
    }
}

// The page blinks the cursor itself: asked at each wait with the screen drawn, it takes the
// blink, and the console then sleeps until a key instead of until the next change of it.
TEST_F(LineEditor, APlatformThatBlinksTheCursorIsAskedAtEachWaitAndTheConsoleSleepsUntilAKey) {
    struct Case {
        bool platformBlinks;
        double wait;
    };
    // From .1 the next change of the blink is at .25, hence a wait of 0.15 seconds. When the
    // platform takes the blink over, no change is due and the wait is 60 seconds.
    for (const Case& c : {Case{true, 60.0}, Case{false, 0.15}}) {
        SCOPED_TRACE(c.platformBlinks);
        machine.keyboard.waits.clear();
        machine.clock.now = 50000.1;
        ClearScreen(console);
        std::vector<std::string> seen;
        console.blinkCursor = [&](const Console& waiting) {
            seen.push_back(BufferRow(waiting, 0));
            return c.platformBlinks;
        };
        EXPECT_THROW(ReadLine(console, "Move"), KeysExhausted);
        EXPECT_EQ(seen, std::vector<std::string>{"Move?"});
        ASSERT_EQ(machine.keyboard.waits.size(), 1u);
        EXPECT_NEAR(machine.keyboard.waits[0], c.wait, 1e-9);
    }
}

TEST_F(LineEditor, ReadNumberRoundsHalvesToEvenAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* typed;
        Whole value;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Text that is no number and
    // values outside -32768 to 32767 give 0, which a caller can't tell from a typed 0.
    const std::vector<Case> cases = {
        {"3", 3},           {"2.5", 2},   {"3.5", 4},         {"x", 0},       {"-2.5", -2},
        {"32767.4", 32767}, {"40000", 0}, {"-32768", -32768}, {"1e99999", 0}, {"-32769", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        machine.keyboard.Type(std::string(c.typed) + "\r");
        EXPECT_EQ(ReadNumber(console, "How many players"), c.value);
    }
}

} // namespace
} // namespace kel::test
