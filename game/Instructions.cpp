/*
 * Shows the rules of the game as a run of full screens. The text is kept as data, one string per
 * screen row, and ShowInstructions walks through it in order: each page clears the screen, prints
 * its rows and waits for Return. The closing page is built by code instead, since it needs a tab
 * stop and ends on a timed pause. Nothing here reads or changes the game record, so the rules can
 * be shown at any moment without affecting play.
 */
#include "game/Instructions.h"

#include "game/GameState.h"

namespace kel {

// Every line stands on its own screen row and none is longer than 63 characters, so no
// line wraps; the empty lines at the end of a page put its return prompt on a fixed row.
const std::vector<std::vector<std::string>>& InstructionPages() {
    // The table is built on the first call and then kept, so later calls cost nothing. The empty
    // entry at index 0 makes an index equal its page number. The figures in the texts are plain
    // words, not taken from the constants: a change to BoardRows, BoardColumns, StarPremium,
    // CellPremium, DividendRate or SplitThreshold needs the matching sentence edited by hand.
    static const std::vector<std::vector<std::string>> pages = {
        {},
        {
            "   Quorvandel is a game of interstellar trading.",
            "The aim of the game is to amass the greatest fortune of all",
            "the players. Fortunes are made by opening interstellar",
            "shipping lanes and by buying stock in the shipping companies",
            "that control those lanes. As a company's lanes grow longer",
            "and reach more stars and outposts, its stock rises in value.",
            "A wise trader watches the map closely: a small company that",
            "comes into contact with a larger one can be merged into it,",
            "and a well-placed holding in the right company at the right",
            "moment can decide the whole game.",
            "",
            "On each turn you are offered five spaces of the galaxy map,",
            "which has 9 rows and 12 columns. The rows are numbered 1 to 9",
            "and the columns are lettered A to L. Choose one of the five",
            "spaces and type its row and then its column, for example 7E",
            "or 8A. The space you choose decides which of four kinds of",
            "move you make. The four kinds of move are described on the",
            "pages that follow.",
            "",
            "",
            "",
        },
        {
            "   1. An unattached outpost. If the space you choose is not",
            "next to any star, outpost or shipping lane, it becomes an",
            "unattached outpost, shown on the map as a '+'. An outpost",
            "earns nothing by itself, but it adds value to any lane that",
            "later grows up next to it.",
            "",
            "   2. Adding to a lane. If the space you choose is next to",
            "the lane of exactly one company, the lane grows onto it, and",
            "the space takes the first letter of that company's name. Any",
            "stars and unattached outposts next to the new space are",
            "joined to the company as well. The value of the company's",
            "stock goes up by $500 a share for each star next to the new",
            "space and by $100 a share for each outpost that the lane",
            "takes over, as well as for the new space itself. The longer",
            "a lane grows and the more stars it reaches, the more its",
            "stock is worth.",
            "",
            "",
        },
        {
            "   3. Founding a new shipping lane. If the space you choose",
            "is next to a star or to an unattached outpost, but not next",
            "to any existing lane, a new shipping company is formed there.",
            "This can only happen while at least one of the five companies",
            "is not yet in existence; once all five are operating, no new",
            "company can be formed, and spaces that would found one are",
            "not offered to you.",
            "The player who founds the new company receives 5 shares of",
            "its stock free of charge, and may then buy more shares in the",
            "usual way. The new company takes in the stars and outposts",
            "next to its first space, and the value of its stock is set",
            "by the same rules as for move 2: each star and each outpost",
            "next to the new lane adds to the price of a share.",
            "",
            "",
        },
        {
            "   4. Merging two lanes. If the space you choose lies between",
            "the lanes of two different companies, the two companies merge",
            "and the larger one takes over the smaller. If both are of the",
            "same size, the company whose letter comes first in the",
            "alphabet takes over the other.",
            "The company that is taken over becomes defunct. Its lane",
            "passes to the surviving company and takes on its letter, and",
            "every share of the defunct stock is exchanged for survivor",
            "stock at the rate of 2 for 1. In addition, each player who",
            "held stock in the defunct company receives a cash bonus in",
            "proportion to his part of all the defunct company's shares.",
            "A space may touch more than two lanes; then every smaller",
            "company next to it is merged into the largest, one by one.",
            "The name of a defunct company is free again: later in the",
            "game a company of that name may be formed anew somewhere",
            "else on the map.",
            "",
            "",
        },
        {
            "   After each move you make, you receive a cash dividend of",
            "5% of the market value of all the stock you hold. You are",
            "then offered the chance to buy stock in each of the active",
            "companies, as far as your cash allows. Stock may not be sold.",
            "The market value of your stock counts towards your fortune at",
            "the end of the game, together with your cash, so choose your",
            "investments with care.",
            "When the value of a company's stock exceeds $3000, the stock",
            "splits 2 for 1: each shareholder's holding in that company",
            "is doubled, and the price of a share is halved.",
            "",
            "Whenever the game asks you for an input, you can look at your",
            "portfolio by answering 'STOCK', and at the map of the galaxy",
            "by answering 'MAP'. After the display the question is asked",
            "again, so you lose nothing by looking.",
            "",
            "",
        },
    };
    // Returning a reference is sound because the table is static and outlives the call; a local
    // without static would leave the caller with a dangling reference.
    return pages;
}

namespace {

// Prints a page exactly as stored, with no wrapping or padding of its own. The row on which the
// page ends therefore follows from its number of strings: page 1 has 21, three of them empty ones
// at the end, so adding a sentence there means removing an empty string to keep the prompt in
// place.
void ShowRulesPage(Console& console, const std::vector<std::string>& page) {
    ClearScreen(console);
    for (const std::string& line : page) {
        PrintLine(console, line);
    }
    // The wait has to come after the last row, as the next page begins by clearing the screen and
    // would wipe this one unread.
    WaitForReturn(console);
}

// The last page holds itself on the screen for a few seconds instead of asking for
// Return, and is left standing for the caller to clear.
void ShowClosingPage(Console& console) {
    ClearScreen(console);
    // Vertical placing is done with empty lines alone. Counted from the top of the cleared screen,
    // 8 of them put the title on row 9, and 4 more put the sentence about the winner on row 14.
    PrintEmptyLines(console, 8);
    TabTo(console, 16);
    // The 48 is typed into the text and has to be kept equal to MoveLimit. The title is 30
    // characters long, so the tab to 16 sets it roughly in the middle above the 63-character
    // sentence below.
    PrintLine(console, "** Game ends after 48 moves **");
    PrintEmptyLines(console, 4);
    // At 63 characters this line is exactly as long as the longest row allowed, so it has no room
    // for an indent.
    PrintLine(console, "Player with the greatest net worth at that point is the winner.");
    PrintEmptyLines(console, 2);
    Pause(console, 2000);
}

} // namespace

void ShowInstructions(Console& console) {
    const auto& pages = InstructionPages();
    // Starts at 1 to pass over the unused entry, which would otherwise appear as a blank screen
    // waiting for Return. The end comes from the table's size, now 6, so pages 1 to 5 are shown
    // and a page appended to the table appears without a change here.
    for (std::size_t page = 1; page < pages.size(); ++page) {
        ShowRulesPage(console, pages[page]);
    }
    ShowClosingPage(console);
}

} // namespace kel
