/*
 * Pages through the instructions with typed keys and checks what stands on the screen. The
 * fixture's console calls back at each line wait, and the callback stores the screen text and the
 * cursor position, because the next page replaces them. Five pages wait for return; a last one is
 * shown after them and ends by a timed pause, so the tests read it from the console itself. Keys
 * are queued before ShowInstructions runs, since the call returns only when the pages are through
 * or Esc has ended the program.
 */
#include "game/Instructions.h"

#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <set>

namespace kel {
namespace {

struct PageLayout {
    int lines;
    std::set<int> emptyLines; // 1-based, as the lines are counted on the page
    // Counted from 0, so it equals the number of lines: the 21 lines of page 1 fill rows 0 to 20
    // and the prompt stands on row 21.
    Whole promptRow;
};

// Page 0 is unused, so that page p stands at index p.
const std::vector<PageLayout> Layouts = {
    {},
    {21, {11, 19, 20, 21}, 21},
    {18, {6, 17, 18}, 18},
    {15, {14, 15}, 15},
    {18, {17, 18}, 18},
    {17, {11, 16, 17}, 17},
};

class Instructions : public ::testing::Test {
  protected:
    Instructions() {
        LoadGlyphFont(console);
        StartConsole(console);
        // The callback holds the fixture's this pointer and fills the three vectors in step, so
        // index p - 1 in each belongs to page p.
        console.onLineWait = [this](const Console& waiting) {
            screens.push_back(test::ScreenText(waiting));
            promptRows.push_back(waiting.cursorRow);
            promptColumns.push_back(waiting.cursorColumn);
        };
    }

    HeadlessPlatform hp;
    Console console{hp.platform};
    std::vector<std::string> screens;
    std::vector<Whole> promptRows;
    std::vector<Whole> promptColumns;
};

TEST_F(Instructions, EachOfTheFirstFivePagesFillsItsRowsAndPromptsOnItsRow) {
    hp.keyboard.Type("\r\r\r\r\r");
    ShowInstructions(console);

    const auto& pages = InstructionPages();
    // Index 0 and the five pages that prompt; the timed page is not among them. These sizes are
    // asserted because the loop indexes by them.
    ASSERT_EQ(pages.size(), 6u);
    ASSERT_EQ(screens.size(), 5u);
    for (std::size_t p = 1; p <= 5; ++p) {
        const PageLayout& layout = Layouts[p];
        const std::vector<std::string>& page = pages[p];
        ASSERT_EQ(page.size(), static_cast<std::size_t>(layout.lines)) << "page " << p;
        for (int line = 1; line <= layout.lines; ++line) {
            const std::string& text = page[static_cast<std::size_t>(line - 1)];
            EXPECT_EQ(text.empty(), layout.emptyLines.count(line) == 1)
                << "page " << p << " line " << line << ": \"" << text << "\"";
            EXPECT_LE(text.size(), 63u) << "page " << p << " line " << line;
        }
        EXPECT_EQ(page[0].substr(0, 3), "   ") << "page " << p;
        EXPECT_NE(page[0][3], ' ') << "page " << p;

        std::vector<std::string> expected(page.begin(), page.end());
        expected.push_back("Press return to continue?");
        EXPECT_EQ(screens[p - 1], test::Screen(expected)) << "page " << p;
        EXPECT_EQ(promptRows[p - 1], layout.promptRow) << "page " << p;
        // The prompt has 25 characters, so the cursor waits one column beyond its end.
        EXPECT_EQ(promptColumns[p - 1], 26) << "page " << p;
    }
}

TEST_F(Instructions, PagesOpenWithTheTitleLineAndNumberTheFourMoves) {
    const auto& pages = InstructionPages();
    EXPECT_EQ(pages[1][0], "   Quorvandel is a game of interstellar trading.");
    EXPECT_EQ(pages[2][0].substr(0, 6), "   1. ");
    EXPECT_EQ(pages[2][6].substr(0, 6), "   2. ");
    EXPECT_EQ(pages[3][0].substr(0, 6), "   3. ");
    EXPECT_EQ(pages[4][0].substr(0, 6), "   4. ");
}

TEST_F(Instructions, TheLastPageStaysOnTheScreenAfterItsTimedPause) {
    hp.keyboard.Type("\r\r\r\r\r");
    const double start = hp.clock.now;
    ShowInstructions(console);

    std::vector<std::string> expected(8, "");
    expected.push_back("                ** Game ends after 48 moves **");
    expected.insert(expected.end(), 4, "");
    expected.push_back("Player with the greatest net worth at that point is the winner.");
    EXPECT_EQ(test::ScreenText(console), test::Screen(expected));
    EXPECT_EQ(console.cursorRow, 16);
    EXPECT_EQ(console.cursorColumn, 0);
    // The pause waits for four changes of the clock's second; the pages before it took none.
    EXPECT_GE(hp.clock.now - start, 3.0);
    EXPECT_LE(hp.clock.now - start, 4.1);
    EXPECT_TRUE(hp.keyboard.keys.empty());
}

TEST_F(Instructions, EscAtAnyPagePromptEndsTheProgramWithBreak) {
    for (std::size_t p = 1; p <= 5; ++p) {
        // Each round ends in an exception with the pages half read, so the next one gets its own
        // keyboard and console.
        HeadlessPlatform platform;
        Console pageConsole{platform.platform};
        LoadGlyphFont(pageConsole);
        StartConsole(pageConsole);
        // For page 3, two returns pass pages 1 and 2, and the Esc (27) then meets the third
        // prompt.
        platform.keyboard.Type(std::string(p - 1, '\r'));
        platform.keyboard.Press(27);

        EXPECT_THROW(ShowInstructions(pageConsole), ProgramEnded) << "page " << p;

        const std::vector<std::string>& page = InstructionPages()[p];
        std::vector<std::string> expected(page.begin(), page.end());
        expected.push_back("Press return to continue?");
        expected.push_back("Break");
        EXPECT_EQ(test::ScreenText(pageConsole), test::Screen(expected)) << "page " << p;
    }
}

} // namespace
} // namespace kel
