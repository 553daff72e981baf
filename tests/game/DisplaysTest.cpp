/*
 * Compares the announcement, the galaxy map and the holdings list with complete expected screens.
 * The fixture supplies a game with an empty board and two players; a test changes the board,
 * companies or holdings, calls one display routine and reads the console back as text. The cursor
 * is checked in many of them too, because whatever is printed next continues from there.
 */
#include "game/Displays.h"

#include "tests/game/BoardFixture.h"

namespace kel {
namespace {

using test::SetBoard;

class Displays : public test::BoardFixture {};

TEST_F(Displays, AnnouncementRingsTheBellAndLeavesTheCursorOnRowFour) {
    ClearScreen(console);
    ShowAnnouncement(console);
    EXPECT_EQ(Screen(), test::Screen({"", "                      Special announcement !!!"}));
    EXPECT_EQ(hp.speaker.tones.size(), 1u);
    EXPECT_EQ(console.cursorRow, 4);
    EXPECT_EQ(console.cursorColumn, 0);
}

// The banner begins with a line end. On an empty row 0 that leaves the row blank, and after
// "Total" it merely closes the line, so in both cases the banner is on row 1 and the cursor ends
// on row 4.
TEST_F(Displays, AnnouncementInTheMiddleOfALineClosesThatLineFirst) {
    ClearScreen(console);
    PrintText(console, "Total");
    ShowAnnouncement(console);
    EXPECT_EQ(Screen(), test::Screen({"Total", "                      Special announcement !!!"}));
    EXPECT_EQ(console.cursorRow, 4);
}

TEST_F(Displays, MapShowsEveryCellUnderItsColumnLetter) {
    // Short and missing rows are filled with empty space. The marks in columns A and L of row 9
    // check the corners of the grid, where a shifted index would show first.
    SetBoard(game, {"..*", ".*..+", "", "", "", "", "", "", "AB.CDE.....+"});
    // This text is missing from the expected screen, which shows that the map clears the screen
    // before it prints.
    PrintText(console, "left over");
    ShowGalaxyMap(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "                      Map of the Galaxy",
                            "                     *******************",
                            "              A  B  C  D  E  F  G  H  I  J  K  L",
                            "           1  .  .  *  .  .  .  .  .  .  .  .  .",
                            "           2  .  *  .  .  +  .  .  .  .  .  .  .",
                            "           3  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           4  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           5  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           6  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           7  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           8  .  .  .  .  .  .  .  .  .  .  .  .",
                            "           9  A  B  .  C  D  E  .  .  .  .  .  +",
                        }));
    // Title, underline and column letters take rows 0 to 2 and the nine board rows take 3 to 11,
    // so the cursor waits on row 12.
    EXPECT_EQ(console.cursorRow, 12);
    EXPECT_EQ(console.cursorColumn, 0);
}

TEST_F(Displays, HoldingsListOnlyTheCompaniesOnTheBoard) {
    test::SetCompanies(game, "A:4/1700 C:2/600");
    Holding(1, 'A') = 8;
    // These shares belong to player 2. The list is for player 1, so Capella must show 0 and not 3.
    Holding(2, 'C') = 3;
    ShowHoldings(game, console, 1);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "Stock                         Price per Share     Your Holdings",
                            "'Altair Starways'             1700                8",
                            "'Capella Freight Co.'         600                 0",
                        }));
    // A blank row, the heading and two companies fill rows 0 to 3. The three companies without a
    // size get no line.
    EXPECT_EQ(console.cursorRow, 4);
}

// Prices start in column 30 and holdings in column 50 whatever the length of the name. A minus
// sign takes column 50 itself, so -3 begins where a plain 0 does.
TEST_F(Displays, HoldingsOfEveryNameLengthLineUpAndKeepTheirSign) {
    test::SetCompanies(game, "A:1/200 B:1/300 C:1/400 D:1/500 E:1/2999");
    Holding(2, 'B') = -3;
    Holding(2, 'E') = 12;
    ShowHoldings(game, console, 2);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "Stock                         Price per Share     Your Holdings",
                            "'Altair Starways'             200                 0",
                            "'Betelgeuse, Ltd.'            300                 -3",
                            "'Capella Freight Co.'         400                 0",
                            "'Denebola Shippers'           500                 0",
                            "'Eridani Expeditors'          2999                12",
                        }));
}

// The fixture has given the companies a starting price already, so a price alone does not put a
// company on the list; it needs a size.
TEST_F(Displays, HoldingsBeforeAnyFoundingAreTheHeadingAlone) {
    ShowHoldings(game, console, 1);
    EXPECT_EQ(
        Screen(),
        test::Screen({"", "Stock                         Price per Share     Your Holdings"}));
}

} // namespace
} // namespace kel
