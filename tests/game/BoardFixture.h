#pragma once

// A small hand-made game for the tests of moves and the market: the board from rows of
// display characters (".+*ABCDE"), companies and players set up as the test says, on the
// headless platform so that every screen can be read back as text.

#include "game/GameState.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kel::test {

inline CellCode CodeOfSymbol(char symbol) {
    const std::string symbols = CellSymbols;
    const std::size_t at = symbols.find(symbol);
    EXPECT_NE(at, std::string::npos) << "unknown board symbol " << symbol;
    return static_cast<CellCode>(at + 1);
}

// Rows of the board from row 1 down; rows not given are empty, short rows are padded
// with empty space.
inline void SetBoard(GameState& game, const std::vector<std::string>& rows) {
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            const std::string row = r <= rows.size() ? rows[r - 1] : "";
            game.Galaxy[r][c] = c <= row.size() ? CodeOfSymbol(row[c - 1]) : Empty;
        }
    }
}

inline std::vector<std::string> BoardRowsOf(const GameState& game) {
    std::vector<std::string> rows;
    for (std::size_t r = 1; r <= BoardRows; ++r) {
        std::string row;
        for (std::size_t c = 1; c <= BoardColumns; ++c) {
            row += CellSymbols[game.Galaxy[r][c] - 1];
        }
        rows.push_back(row);
    }
    return rows;
}

// The given rows padded to the whole board, as `BoardRowsOf` shows it.
inline std::vector<std::string> FullBoard(const std::vector<std::string>& rows) {
    std::vector<std::string> full;
    for (std::size_t r = 0; r < static_cast<std::size_t>(BoardRows); ++r) {
        std::string row = r < rows.size() ? rows[r] : "";
        row.resize(BoardColumns, '.');
        full.push_back(row);
    }
    return full;
}

// Companies as "A:2/600 C:1/300": letter, size and price; the others stay off the board.
inline void SetCompanies(GameState& game, const std::string& companies) {
    std::istringstream in(companies);
    std::string item;
    while (in >> item) {
        const auto k = static_cast<std::size_t>(item[0] - 'A' + 1);
        const std::size_t slash = item.find('/');
        game.CompanySize[k] = static_cast<Whole>(std::stoi(item.substr(2, slash - 2)));
        game.SharePrice[k] = std::stof(item.substr(slash + 1));
    }
}

// The companies in the same form, off-board ones left out.
inline std::string CompaniesOf(const GameState& game) {
    std::string companies;
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (game.CompanySize[k] == 0 && game.SharePrice[k] == InitialSharePrice) {
            continue;
        }
        std::ostringstream item;
        item << static_cast<char>('A' + k - 1) << ':' << game.CompanySize[k] << '/'
             << game.SharePrice[k];
        companies += (companies.empty() ? "" : " ") + item.str();
    }
    return companies;
}

// "7E" into `moveRow` and `moveColumn`.
inline void SetMove(GameState& game, const std::string& space) {
    game.moveRow = static_cast<Single>(space[0] - '0');
    game.moveColumn = static_cast<Whole>(space[1] - 'A' + 1);
}

class BoardFixture : public ::testing::Test {
  protected:
    BoardFixture() {
        LoadGlyphFont(console);
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            game.CompanyName[k] = CompanyNames[k];
            game.SharePrice[k] = InitialSharePrice;
        }
        for (std::size_t p = 1; p <= MaxPlayers; ++p) {
            game.Cash[p] = StartingCash;
        }
        game.columnLetters = "ABCDEFGHIJKL";
        SetBoard(game, {});
        SeatPlayers({"Ann", "Bob"});
        game.currentPlayer = 1;
        game.drawArgument = game.random.reseed(-0.001f);
    }

    void SeatPlayers(const std::vector<std::string>& names) {
        game.playerCount = static_cast<Whole>(names.size());
        for (std::size_t p = 1; p <= names.size(); ++p) {
            game.PlayerName[p] = names[p - 1];
        }
    }

    Single& Holding(std::size_t player, char company) {
        return game.Holdings[player][static_cast<std::size_t>(company - 'A' + 1)];
    }

    std::string Screen() const { return ScreenText(console); }
    std::string Row(int row) const { return BufferRow(console, row); }

    HeadlessPlatform hp;
    Console console{hp.platform};
    GameState game;
};

} // namespace kel::test
