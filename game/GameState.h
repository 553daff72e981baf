#pragma once

// The one record of the game. Tables are indexed as the rules number things: companies
// 1 to 5, player slots 1 to 4, offers 1 to 5; index 0 of those tables is never used.

#include "console/Console.h"
#include "console/Values.h"
#include "game/FraudOdds.h"
#include "game/RandomSource.h"

#include <array>
#include <string>

namespace kel {

constexpr Single StartingCash = 6000;
constexpr Single InitialSharePrice = 100;
constexpr int MoveLimit = 48;
constexpr Whole OfferCount = 5;
constexpr Whole MinPlayers = 2;
constexpr Whole MaxPlayers = 4;
constexpr Whole CompanyCount = 5;
constexpr Whole BoardRows = 9;
constexpr Whole BoardColumns = 12;
constexpr Single FraudLimit = 4;

// Cell codes. Company k (1 to 5) owns the cells with code k + 3.
using CellCode = Whole;
constexpr CellCode Outside = 0;
constexpr CellCode Empty = 1;
constexpr CellCode Outpost = 2;
constexpr CellCode Star = 3;
constexpr CellCode CompanyA = 4;
constexpr CellCode CompanyB = 5;
constexpr CellCode CompanyC = 6;
constexpr CellCode CompanyD = 7;
constexpr CellCode CompanyE = 8;

constexpr bool IsCompanyCode(CellCode code) { return code >= CompanyA && code <= CompanyE; }
constexpr CellCode CodeOfCompany(Whole company) { return static_cast<CellCode>(company + 3); }
constexpr Whole CompanyOfCode(CellCode code) { return static_cast<Whole>(code - 3); }

// The display character of code c (1 to 8) is the c-th character of this text.
inline constexpr char CellSymbols[] = ".+*ABCDE";

inline const std::array<std::string, 6> CompanyNames = {
    "",
    "'Altair Starways'",
    "'Betelgeuse, Ltd.'",
    "'Capella Freight Co.'",
    "'Denebola Shippers'",
    "'Eridani Expeditors'",
};

struct GameState {
    // Rows 0 to 10, columns 0 to 13; the ring (row 0, row 10, column 0, column 13) is
    // never written and keeps `Outside`, so every board cell has four readable neighbours.
    std::array<std::array<CellCode, BoardColumns + 2>, BoardRows + 2> Galaxy{};

    std::array<std::string, CompanyCount + 1> CompanyName{};
    std::array<Single, CompanyCount + 1> SharePrice{};
    std::array<Whole, CompanyCount + 1> CompanySize{};

    std::array<std::string, MaxPlayers + 1> PlayerName{};
    std::array<Single, MaxPlayers + 1> Cash{};
    std::array<std::array<Single, CompanyCount + 1>, MaxPlayers + 1> Holdings{};
    std::array<Single, MaxPlayers + 1> StockValue{};
    std::array<Single, MaxPlayers + 1> FraudCounter{};
    // The counters as the other players can know them (game/FraudOdds.h): the computer's
    // view of the game holds these, never `FraudCounter`.
    std::array<FraudOdds, MaxPlayers + 1> FraudSeen{};

    Whole playerCount = 0;
    Whole currentPlayer = 0;
    Single turnNumber = 0;

    std::array<Single, OfferCount + 1> OfferRow{};
    std::array<Whole, OfferCount + 1> OfferColumn{};
    // How many offers this turn holds: 5, or fewer when fewer spaces qualify.
    Whole offersMade = 0;

    Single moveRow = 0;
    Whole moveColumn = 0;

    CellCode neighbourAbove = 0;
    CellCode neighbourBelow = 0;
    CellCode neighbourRight = 0;
    CellCode neighbourLeft = 0;

    std::string columnLetters;

    RandomSource random;
    Extended drawArgument = 0;
};

// Answers are compared in capitals: the letters a to z become A to Z, nothing else changes.
inline std::string UpperCase(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    return text;
}

// Ends the current line, then prints the player's name with no line end after it.
void PrintNameOnNewLine(const GameState& game, Console& console, Whole player);

// `PrintLine` of the empty text, `count` times.
void PrintEmptyLines(Console& console, int count);

} // namespace kel
