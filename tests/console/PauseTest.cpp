#include "tests/console/ConsoleFixture.h"

namespace kel::test {
namespace {

using Pauses = ConsoleFixture;

TEST_F(Pauses, CountsChangesOfTheClocksSecond) {
    struct Case {
        double start;
        Whole n;
        double lasts;
    };
    const std::vector<Case> cases = {
        {43200.9, 2000, 3.1},     // the first change comes after a tenth of a second
        {43200.001, 2000, 3.999}, // just after a change: four whole seconds
        {43200.5, 500, 0.5},      {43200.0, 999, 1.0}, {43200.5, 499, 0.0}, {43200.5, 0, 0.0},
        {43200.5, -500, 0.0},     {86399.5, 500, 0.5}, // midnight counts like any change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Pause(" << c.n << ") at " << c.start);
        machine.clock.now = c.start;
        Pause(console, c.n);
        EXPECT_NEAR(machine.clock.now - c.start, c.lasts, 1e-6);
        EXPECT_EQ(console.cursorShown, 0);
    }
}

TEST_F(Pauses, ShowsWhatWasPrintedAndLeavesTheKeyboardAlone) {
    PrintText(console, "Wait");
    machine.keyboard.Type("y\r");
    Pause(console, 2000);
    EXPECT_EQ(console.graphicsActive, 1);
    EXPECT_NE(CellPicture(0, 0).find('#'), std::string::npos);
    EXPECT_EQ(machine.keyboard.polls, 0);
    EXPECT_EQ(ReadLine(console, ""), "y");
}

TEST_F(Pauses, BlinksTheCursorWhileWaiting) {
    PlaceCursor(3, 3);
    machine.clock.now = 43200.0;
    Pause(console, 500);
    // Shown in the second and fourth quarter, hidden at the end: presents at .25, .5, .75
    // and the hidden cursor when the second changes, after the switch to graphics at once.
    EXPECT_EQ(machine.graphics.counters.presents, 5);
    EXPECT_EQ(CellPicture(3, 3).find('#'), std::string::npos);
}

TEST_F(Pauses, WaitForReturnDiscardsTheLine) {
    machine.keyboard.Type("zz\r");
    WaitForReturn(console);
    EXPECT_EQ(ScreenText(console), Screen({"Press return to continue? zz"}));
    EXPECT_EQ(console.cursorRow, 1);
    machine.keyboard.Press(27);
    EXPECT_THROW(WaitForReturn(console), ProgramEnded);
}

} // namespace
} // namespace kel::test
