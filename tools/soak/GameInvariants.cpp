/*
 * Checks a game and its console against the rules that hold while the program waits for input, and
 * describes the first one broken. The Broken functions share one convention: an empty string means
 * that nothing is wrong, anything else names the offending values. BrokenInvariant judges a single
 * moment, BrokenChange compares two moments, and BrokenDisplay compares a headless display with
 * the screen buffer. FollowTypedKeys carries its record from call to call to tell whether typed
 * text alone could put a number word on the screen, which is what BrokenInvariant needs to know
 * before it blames the game for one. StateText writes the whole state out as text.
 */
#include "tools/soak/GameInvariants.h"

#include "tests/support/Screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>

namespace kel {

namespace {

// An upper bound that is itself not allowed: a company on the board must be priced below it.
constexpr Single SplitPrice = 3000;
constexpr Single LowestFoundedPrice = 200; // a founding always touches a star or an outpost

bool IsWhole(Extended value) {
    // Infinities and NaN count as not whole, so callers need no separate test for them. Negative
    // whole numbers pass, so callers test the range themselves.
    return IsFinite(value) && Floor(value) == value;
}

std::string Company(std::size_t k) {
    // Companies count from 1, so 1 gives "A" and 5 gives "E".
    return std::string(1, static_cast<char>('A' + k - 1));
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// The record starts with every number 0, so the board holds codes only once set-up has made
// the galaxy.
std::string BrokenBoard(const GameState& game) {
    // Either sign is enough. The turn number catches a board whose first cell is wrongly Outside
    // during play; without it, such a board would be judged by the rule for set-up.
    const bool made = game.Galaxy[1][1] != Outside || game.turnNumber != 0;
    for (std::size_t r = 0; r <= BoardRows + 1; ++r) {
        for (std::size_t c = 0; c <= BoardColumns + 1; ++c) {
            // The board is stored with a border one cell wide, so the neighbours of any board cell
            // can be read without a bounds test. That holds only while the border stays Outside.
            const bool ring = r == 0 || r == BoardRows + 1 || c == 0 || c == BoardColumns + 1;
            const CellCode code = game.Galaxy[r][c];
            if (ring && code != Outside) {
                return "ring cell " + std::to_string(r) + "," + std::to_string(c) + " holds " +
                       std::to_string(code);
            }
            // Before the galaxy is made every inner cell must still be Outside; afterwards each
            // must hold a code from Empty to CompanyE.
            if (!ring && (made ? code < Empty || code > CompanyE : code != Outside)) {
                return "board cell " + std::to_string(r) + "," + std::to_string(c) + " holds " +
                       std::to_string(code);
            }
        }
    }
    return {};
}

// Counts from the board itself and not from CompanySize, so that the two can be checked against
// each other.
int CellsOf(const GameState& game, std::size_t k) {
    int cells = 0;
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            cells += game.Galaxy[r][c] == CodeOfCompany(static_cast<Whole>(k)) ? 1 : 0;
        }
    }
    return cells;
}

// A company is on the board (cells, a size that counts at most its cells, a whole price from
// 200 up to below the split price) or off it (no cells, price 100, no holdings in play).
std::string BrokenCompanies(const GameState& game) {
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        const int cells = CellsOf(game, k);
        const Whole size = game.CompanySize[k];
        const Single price = game.SharePrice[k];
        const std::string name = "company " + Company(k);
        // Cells and size must be both zero or both not. Past this test, a size of 0 also means
        // that no cells are left.
        if ((cells > 0) != (size != 0)) {
            return name + " has " + std::to_string(cells) + " cells and size " +
                   std::to_string(size);
        }
        if (size == 0) {
            if (price != InitialSharePrice) {
                return name + " is off the board at price " + NumberText(price);
            }
            // Only slots of players still in the game are looked at; a slot beyond the player
            // count may keep old holdings.
            for (std::size_t p = 1; p <= static_cast<std::size_t>(game.playerCount); ++p) {
                if (game.Holdings[p][k] != 0) {
                    return name + " is off the board and player " + std::to_string(p) + " holds " +
                           NumberText(game.Holdings[p][k]);
                }
            }
            continue;
        }
        // After a merger the merger space shows the letter without being counted.
        if (size < 1 || size > cells) {
            return name + " has size " + std::to_string(size) + " for " + std::to_string(cells) +
                   " cells";
        }
        // The allowed prices run from 200 up to, but not including, 3000. A price that is not
        // finite fails the whole-number test first.
        if (!IsWhole(price) || price < LowestFoundedPrice || price >= SplitPrice) {
            return name + " is on the board at price " + NumberText(price);
        }
    }
    return {};
}

std::string BrokenAmounts(const GameState& game) {
    // An infinity or NaN in an amount would spread through every later sum, so it is reported by
    // player and company here.
    const auto finite = [](Single value) { return std::isfinite(value); };
    for (std::size_t p = 1; p <= static_cast<std::size_t>(game.playerCount); ++p) {
        const std::string player = "player " + std::to_string(p);
        if (!finite(game.Cash[p]) || !finite(game.StockValue[p])) {
            return player + " has cash " + NumberText(game.Cash[p]) + " and stock value " +
                   NumberText(game.StockValue[p]);
        }
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            if (!finite(game.Holdings[p][k])) {
                return player + " holds " + NumberText(game.Holdings[p][k]) + " of " + Company(k);
            }
        }
        // Raised by 1 or 2 for each oversold order, then by 1 a turn.
        if (!IsWhole(game.FraudCounter[p]) || game.FraudCounter[p] < 0) {
            return player + " has the fraud counter " + NumberText(game.FraudCounter[p]);
        }
        // What the table knows of the counter leaves room for the counter itself.
        const auto value = static_cast<std::size_t>(
            std::min(game.FraudCounter[p], static_cast<Single>(FraudOddsValues - 1)));
        // The last entry stands for every counter from FraudOddsValues - 1 up. The test above has
        // made sure that the counter is whole and not negative, so it can serve as an index.
        if (game.FraudSeen[p].ways[value] == 0) {
            return player + " has the fraud counter " + NumberText(game.FraudCounter[p]) +
                   ", which the other players think impossible";
        }
    }
    return {};
}

// The names are loaded at start-up and never change; the letters and the argument of the
// draws are set by set-up, the argument always above 0.
std::string BrokenConstants(const GameState& game) {
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (game.CompanyName[k] != CompanyNames[k]) {
            return "company " + Company(k) + " is called " + game.CompanyName[k];
        }
    }
    // Written as a negated comparison so that a NaN argument is caught too. At turn 0 set-up may
    // not have filled these fields yet, so they are not judged.
    if (game.turnNumber != 0 &&
        (game.columnLetters != "ABCDEFGHIJKL" || !(game.drawArgument > 0))) {
        return "column letters " + game.columnLetters + ", draw argument " +
               NumberText(StoreSingle(game.drawArgument));
    }
    return {};
}

std::string BrokenPlayers(const GameState& game, const std::string& prompt) {
    // The count is tested even during set-up; names and the current player are judged only from
    // the first turn on.
    if (game.playerCount < 0 || game.playerCount > MaxPlayers) {
        return "player count " + std::to_string(game.playerCount);
    }
    if (game.turnNumber == 0) {
        return {}; // set-up
    }
    for (Whole p = 1; p <= game.playerCount; ++p) {
        const std::string& name = game.PlayerName[static_cast<std::size_t>(p)];
        if (name.empty()) {
            return "player " + std::to_string(p) + " has no name";
        }
        // Looking only at lower slots compares each pair once. The comparison is exact, so "Ann"
        // and "ann" are two different names.
        for (Whole q = 1; q < p; ++q) {
            if (game.PlayerName[static_cast<std::size_t>(q)] == name) {
                return "players " + std::to_string(q) + " and " + std::to_string(p) + " are both " +
                       name;
            }
        }
    }
    // The exposure of the player in the last slot waits for Return before the turn passes to
    // slot 1; every other wait of a turn belongs to a player in the game.
    const bool exposure = StartsWith(prompt, "Press return to");
    // With 3 players in the game the current player may be 4 at such a prompt and at most 3 at any
    // other. The start matched here also takes in the final "Press return to exit".
    const Whole highest = static_cast<Whole>(game.playerCount + (exposure ? 1 : 0));
    if (game.currentPlayer < 1 || game.currentPlayer > highest) {
        return "current player " + std::to_string(game.currentPlayer) + " of " +
               std::to_string(game.playerCount);
    }
    return {};
}

// Moves are counted 1 to 48; only the last prompt, after the 48th move, sees the count past it.
std::string BrokenTurn(const GameState& game, const std::string& prompt) {
    const Single turn = game.turnNumber;
    const bool finalPrompt = StartsWith(prompt, "Press return to exit");
    // Turn 0 is allowed because it stands for set-up.
    if (!IsWhole(turn) || turn < 0 || turn > MoveLimit + (finalPrompt ? 1 : 0)) {
        return "turn number " + NumberText(turn);
    }
    return {};
}

bool IsEmptyCell(const GameState& game, Single row, Whole column) {
    // The bounds come first, so that an offer off the board is answered with false and never used
    // as an index.
    return row >= 1 && row <= BoardRows && column >= 1 && column <= BoardColumns &&
           game.Galaxy[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == Empty;
}

// With all five companies on the board, an offer may not found a sixth: it touches a lane,
// or nothing but empty cells and the ring.
bool FoundsSixth(const GameState& game, std::size_t r, std::size_t c) {
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        // A company of size 0 is still free to be founded, so no offer could make a sixth.
        if (game.CompanySize[k] == 0) {
            return false;
        }
    }
    // Only the four cells beside, above and below count, not the diagonals. The space must lie on
    // the board; the border then supplies the missing neighbours at its edges.
    const CellCode around[] = {game.Galaxy[r - 1][c], game.Galaxy[r + 1][c], game.Galaxy[r][c - 1],
                               game.Galaxy[r][c + 1]};
    bool lane = false;
    bool founding = false;
    for (const CellCode code : around) {
        lane = lane || IsCompanyCode(code);
        founding = founding || code == Outpost || code == Star;
    }
    // A star next to the space with no company around it gives true. Add one company cell and it
    // gives false, because the move then joins that company.
    return !lane && founding;
}

std::string BrokenOffers(const GameState& game, const std::string& prompt) {
    // Offers are judged only while the move is being asked for; at other prompts the record may
    // hold those of an earlier turn.
    if (!StartsWith(prompt, "What is your move")) {
        return {};
    }
    if (game.offersMade < 1 || game.offersMade > OfferCount) {
        return std::to_string(game.offersMade) + " offers";
    }
    for (std::size_t i = 1; i <= static_cast<std::size_t>(game.offersMade); ++i) {
        const Single row = game.OfferRow[i];
        const Whole column = game.OfferColumn[i];
        const std::string offer = "offer " + std::to_string(i) + " (" + NumberText(row) + "," +
                                  std::to_string(column) + ")";
        // Has to come before the next test, which reads the neighbours and relies on the space
        // being on the board.
        if (!IsEmptyCell(game, row, column)) {
            return offer + " is not an empty space";
        }
        if (FoundsSixth(game, static_cast<std::size_t>(row), static_cast<std::size_t>(column))) {
            return offer + " would found a sixth company";
        }
        // Each offer is compared with the earlier ones only, which is enough to find any pair.
        for (std::size_t j = 1; j < i; ++j) {
            if (game.OfferRow[j] == row && game.OfferColumn[j] == column) {
                return offer + " is offered twice";
            }
        }
    }
    return {};
}

bool ShowsNumberWord(const Console& console, int row) {
    std::array<char, ScreenColumns> text{};
    const auto& cells = console.ScreenBuffer[static_cast<std::size_t>(row)];
    for (std::size_t column = 0; column < text.size(); ++column) {
        // The buffer stores a character as its code less 32, so code 0 is a space and 47 is "O".
        text[column] = static_cast<char>(cells[column].code + 32);
    }
    const std::string_view line(text.data(), text.size());
    // These words mark a number that is not finite once it has been printed, so searching the rows
    // finds a bad value wherever it is shown.
    return line.find("Overflow") != std::string_view::npos ||
           line.find("Undefined") != std::string_view::npos;
}

std::string BrokenScreen(const Console& console, bool typedNumberWords) {
    if (console.cursorRow < 0 || console.cursorRow >= ScreenRows || console.cursorColumn < 0 ||
        console.cursorColumn >= ScreenColumns) {
        return "cursor at " + std::to_string(console.cursorRow) + "," +
               std::to_string(console.cursorColumn);
    }
    for (int row = 0; row < ScreenRows; ++row) {
        for (const ScreenCell& cell : console.ScreenBuffer[static_cast<std::size_t>(row)]) {
            // Codes 0 to 94 are the printable characters 32 to 126.
            if (cell.code < 0 || cell.code > 94 || (cell.dirty != 0 && cell.dirty != 1)) {
                return "screen cell of row " + std::to_string(row) + " holds code " +
                       std::to_string(cell.code) + ", dirty " + std::to_string(cell.dirty);
            }
        }
        // Skipped when the words may have been typed, since a player's name or answer can contain
        // them without any number being wrong.
        if (!typedNumberWords && ShowsNumberWord(console, row)) {
            return "row " + std::to_string(row) + " shows a number that is not finite";
        }
    }
    const auto flag = [](Whole value) { return value == 0 || value == 1; };
    if (!flag(console.graphicsWanted) || !flag(console.capitalsView) ||
        !flag(console.cursorShown) ||
        (console.graphicsActive != -1 && !flag(console.graphicsActive))) {
        return "display state " + std::to_string(console.graphicsWanted) + "," +
               std::to_string(console.graphicsActive) + "," + std::to_string(console.capitalsView) +
               "," + std::to_string(console.cursorShown);
    }
    return {};
}

} // namespace

namespace {

bool ContainsNumberWord(const std::string& text) {
    return text.find("Overflow") != std::string::npos ||
           text.find("Undefined") != std::string::npos;
}

} // namespace

// Keeps two texts because they can drift apart: the line holds every character typed, the echo
// only those that show. After "a", byte 200 and Backspace the line is "a" but the echo is empty,
// for Backspace removes the last of each. One more Backspace would then step into the prompt, and
// the flag is set.
void FollowTypedKeys(TypedText& typed, const std::string& keys) {
    const auto shows = [&typed] {
        std::string printed;
        for (const char c : typed.line) {
            if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 126) {
                printed += c;
            }
        }
        return ContainsNumberWord(typed.echo) || ContainsNumberWord(printed);
    };
    // Once set, the flag stays set: the loop stops at once, and nothing below clears it. The
    // caller has to keep the same record from answer to answer, since a line may arrive in several
    // pieces.
    for (std::size_t i = 0; i < keys.size() && !typed.mayShowNumberWord; ++i) {
        const auto key = static_cast<unsigned char>(keys[i]);
        if (key == 0) {
            // Skips the scan code, which might otherwise be taken for a letter, a Backspace or an
            // Enter.
            ++i; // an extended key: nothing shown, nothing added
        } else if (key == 13) {
            // The finished line must be judged before both texts are cleared for the next one.
            typed.mayShowNumberWord = shows();
            typed.echo.clear();
            typed.line.clear();
        } else if (key == 8 && !typed.line.empty()) {
            // Reached only with something on the line; on an empty line Backspace changes nothing.
            typed.line.pop_back();
            // The cell before the cursor is blanked, whatever was removed from the line; with
            // nothing shown the echo steps back into the prompt.
            typed.mayShowNumberWord = typed.echo.empty();
            if (!typed.echo.empty()) {
                typed.echo.pop_back();
            }
        } else if (key >= 32) {
            // Bytes from 127 up join the line but not the echo, which is how the two come to
            // differ in length.
            typed.line += static_cast<char>(key);
            if (key <= 126) {
                typed.echo += static_cast<char>(key);
            }
        }
    }
    typed.mayShowNumberWord = typed.mayShowNumberWord || shows(); // a line not yet ended
}
std::string BrokenInvariant(const GameState& game, const Console& console, bool typedNumberWords) {
    // A cursor off the screen has no row to read, so row 0 stands in for it. The wrong cursor is
    // still what gets reported, because BrokenScreen comes first in the list.
    const std::string prompt = test::BufferRow(
        console, console.cursorRow >= 0 && console.cursorRow < ScreenRows ? console.cursorRow : 0);
    // The list is built in full before the loop starts, so every check runs each time. The order
    // only decides which text is returned when several rules are broken.
    for (std::string broken :
         {BrokenScreen(console, typedNumberWords), BrokenBoard(game), BrokenCompanies(game),
          BrokenAmounts(game), BrokenConstants(game), BrokenPlayers(game, prompt),
          BrokenTurn(game, prompt), BrokenOffers(game, prompt)}) {
        if (!broken.empty()) {
            return broken;
        }
    }
    return {};
}

// Meant for two states of a game already under way and at most one turn apart. Across set-up it
// would report a break, since the board is filled and the player count rises there.
std::string BrokenChange(const GameState& before, const GameState& after) {
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            const CellCode was = before.Galaxy[r][c];
            const CellCode is = after.Galaxy[r][c];
            // An empty cell may be taken, an outpost may become part of a company, and a company's
            // cell may pass to another company. Everything else has to stay as it was.
            const bool kept = was == Empty || was == is || (was == Outpost && IsCompanyCode(is)) ||
                              (IsCompanyCode(was) && IsCompanyCode(is));
            // The first rule would let an empty cell turn into anything, so a newly appeared star
            // needs a test of its own.
            if (!kept || (is == Star && was != Star)) {
                return "board cell " + std::to_string(r) + "," + std::to_string(c) + " went from " +
                       std::to_string(was) + " to " + std::to_string(is);
            }
        }
    }
    const Extended turns = static_cast<Extended>(after.turnNumber) - before.turnNumber;
    const int left = before.playerCount - after.playerCount;
    // Between the two states the turn may advance by one at most and one player may leave; neither
    // number may go the other way.
    if (turns < 0 || turns > 1 || left < 0 || left > 1) {
        return "from turn " + NumberText(before.turnNumber) + " with " +
               std::to_string(before.playerCount) + " players to turn " +
               NumberText(after.turnNumber) + " with " + std::to_string(after.playerCount);
    }
    return {};
}

namespace {

Whole ShownCode(const Console& console, Whole code) {
    // Buffer codes lie 32 below the characters, so small letters are 65 to 90. In the capitals
    // view "a", code 65, shows as code 33, which is "A".
    const bool lowerCaseLetter = code >= 'a' - 32 && code <= 'z' - 32;
    return console.capitalsView == 1 && lowerCaseLetter ? static_cast<Whole>(code - 32) : code;
}

// For each value of a glyph row's bits, its 8 pixels as bytes of 0xFF (ink) or 0 (paper),
// in frame order: bit 7 is the first pixel.
constexpr std::array<std::uint64_t, 256> InkMasks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned pixel = 0; pixel < 8; ++pixel) {
            if ((bits & (0x80u >> pixel)) != 0) {
                // The masks are compared with pixels copied straight from memory, so the first
                // pixel must land in the byte with the lowest address: the low byte on a
                // little-endian machine, the high byte on a big-endian one. Bits 0x80 thus give
                // the mask 0xFF on the former.
                const unsigned byte =
                    std::endian::native == std::endian::little ? pixel : 7 - pixel;
                masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
            }
        }
    }
    return masks;
}();

// Compares eight pixels in one step. The bits must be below 256, and eight bytes must be readable
// from the pointer.
bool RowShown(const std::uint8_t* pixels, unsigned bits, int ink, int paper) {
    const std::uint64_t mask = InkMasks[bits];
    // The multiplication repeats the colour in all eight bytes: colour 3 becomes
    // 0x0303030303030303.
    const std::uint64_t inks = std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(ink);
    const std::uint64_t papers =
        std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(paper);
    std::uint64_t shown;
    // Copied with memcpy because the row of pixels need not be aligned for a 64-bit read.
    std::memcpy(&shown, pixels, sizeof shown);
    // The mask takes ink where the glyph has a bit set and paper everywhere else, so one wrong
    // pixel is enough to fail.
    return shown == ((inks & mask) | (papers & ~mask));
}

bool CellShownInGraphics(const Console& console, const HeadlessGraphics& graphics, int row,
                         int column, Whole code, int ink, int paper) {
    const Glyph& glyph = console.GlyphFont[static_cast<std::size_t>(code)];
    for (int y = 0; y < CellHeight; ++y) {
        // Each glyph word holds two pixel rows, the upper one in its high byte. Row 5 is therefore
        // the low byte of word 2.
        const std::uint16_t word = glyph[static_cast<std::size_t>(y / 2)];
        const unsigned bits = y % 2 == 0 ? word >> 8 : word & 0xFFu;
        // Position of the cell's first pixel in this row of the frame: full rows above it,
        // including the margin over the text area, times the width, plus the columns to its left.
        const std::size_t at = static_cast<std::size_t>(
            (TextAreaTop + CellHeight * row + y) * HeadlessGraphics::Width + CellWidth * column);
        if (!RowShown(graphics.frame.data() + at, bits, ink, paper)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string BrokenDisplay(const Console& console, const HeadlessText& text,
                          const HeadlessGraphics& graphics) {
    // In any other state, such as -1, neither display is the one in use, so there is nothing to
    // compare.
    if (console.graphicsActive != 0 && console.graphicsActive != 1) {
        return {};
    }
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            const Whole code = ShownCode(
                console,
                console
                    .ScreenBuffer[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                    .code);
            // A visible cursor swaps the two colours of its cell, and only there; a hidden one
            // leaves the cell like the others.
            const bool cursor = console.cursorShown == 1 && row == console.cursorRow &&
                                column == console.cursorColumn;
            const int ink = cursor ? console.backgroundColour : console.foregroundColour;
            const int paper = cursor ? console.foregroundColour : console.backgroundColour;
            bool shown = false;
            if (console.graphicsActive == 1) {
                // The range test protects the lookup in the font, so a code without a glyph counts
                // as not shown.
                shown = code >= 0 && code < GlyphCount &&
                        CellShownInGraphics(console, graphics, row, column, code, ink, paper);
            } else {
                const HeadlessText::Cell& cell =
                    text.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
                // The text display holds real characters, hence the 32 added to the buffer's code.
                // Both colours must match as well.
                shown = cell.character == code + 32 && cell.foreground == ink &&
                        cell.background == paper;
            }
            if (!shown) {
                return "the " + std::string(console.graphicsActive == 1 ? "graphics" : "text") +
                       " display does not show cell " + std::to_string(row) + "," +
                       std::to_string(column) + " of the screen buffer";
            }
        }
    }
    return {};
}

std::string StateText(const GameState& game, const Console& console) {
    std::ostringstream text;
    text << "turn " << NumberText(game.turnNumber) << ", player " << game.currentPlayer << " of "
         << game.playerCount << "\n";
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        text << "company " << Company(k) << ": size " << game.CompanySize[k] << ", price "
             << NumberText(game.SharePrice[k]) << ", cells " << CellsOf(game, k) << "\n";
    }
    // Writes all the slots, even those past the player count, so what is left of a player who has
    // gone can be seen too.
    for (std::size_t p = 1; p <= MaxPlayers; ++p) {
        text << "slot " << p << " " << game.PlayerName[p] << ": cash " << NumberText(game.Cash[p])
             << ", fraud " << NumberText(game.FraudCounter[p]) << ", holdings";
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            text << " " << NumberText(game.Holdings[p][k]);
        }
        text << "\n";
    }
    // Includes the border, so a wrong cell there shows up as well.
    for (std::size_t r = 0; r <= BoardRows + 1; ++r) {
        for (std::size_t c = 0; c <= BoardColumns + 1; ++c) {
            const CellCode code = game.Galaxy[r][c];
            // Valid codes start at 1 and the symbols at 0. Code 0 prints as a space and any other
            // stray value as '?', so a broken board can still be written out without reading past
            // the symbols.
            text << (code >= Empty && code <= CompanyE ? CellSymbols[code - 1]
                     : code == 0                       ? ' '
                                                       : '?');
        }
        text << "\n";
    }
    text << "screen, cursor " << console.cursorRow << "," << console.cursorColumn << ":\n";
    for (int row = 0; row < ScreenRows; ++row) {
        text << "|" << test::BufferRow(console, row) << "\n";
    }
    return text.str();
}

} // namespace kel
