#include "game/Displays.h"
#include "game/Market.h"

#include <cmath>
#include <cstdint>

namespace kel {

namespace {

// Products of whole numbers up to this size are exact in a 64-bit integer.
constexpr Extended WholeProductLimit = 4.0e18;

bool IsWhole(Single value) {
    return std::isfinite(value) && std::floor(value) == value;
}

bool ContainsFractionMark(const std::string& answer) {
    return answer.find('.') != std::string::npos ||
           UpperCase(answer).find("E-") != std::string::npos;
}

char FirstLetter(const std::string& answer) {
    return UpperCase(answer.substr(0, 1))[0];
}

bool IsWithinRange(Extended amount) {
    return IsFinite(amount) && Abs(amount) < AmountLimit;
}

void PrintCashLines(const GameState& game, Console& console, std::size_t p) {
    PrintLine(console, "");
    PrintLine(console, "Your current cash= $" + NumberText(game.Cash[p]));
    PrintLine(console, "");
}

std::string AskForOrder(const GameState& game, Console& console, std::size_t p, std::size_t k) {
    PrintText(console, "Buy how many shares of ");
    PrintText(console, game.CompanyName[k]);
    PrintLine(console, " at $" + NumberText(game.SharePrice[k]));
    TabTo(console, 5);
    PrintText(console, "You now own " + NumberText(game.Holdings[p][k]));
    return ReadLine(console, "");
}

// An order that would leave the holding below 0 is carried out all the same, but counted
// against the player: 1 or 2, with equal chance.
void RecordOversoldOrder(GameState& game, std::size_t p) {
    const Extended r = game.random.draw(game.drawArgument);
    game.FraudCounter[p] =
        StoreSingle(static_cast<Extended>(game.FraudCounter[p]) + 1 + Floor(2 * r));
    SeeOversoldOrder(game.FraudSeen[p]);
}

enum class Outcome { AskAgain, ShowCashAgain, Done };

Outcome HandleAnswer(GameState& game, Console& console, std::size_t p, std::size_t k,
                     std::string answer) {
    if (ContainsFractionMark(answer)) {
        return Outcome::AskAgain;
    }
    if (answer.empty()) {
        answer = "0";
    }
    if (FirstLetter(answer) == 'M') {
        ShowGalaxyMap(game, console);
        return Outcome::ShowCashAgain;
    }
    if (FirstLetter(answer) == 'S') {
        ShowHoldings(game, console, static_cast<Whole>(p));
        return Outcome::ShowCashAgain;
    }
    const Single sharesOrdered = StoreSingle(NumericValue(answer));
    const Extended cost = static_cast<Extended>(game.SharePrice[k]) * sharesOrdered;
    if (!IsWithinRange(sharesOrdered) || !IsWithinRange(cost)) {
        return Outcome::AskAgain;
    }
    if (sharesOrdered < -static_cast<Extended>(game.Holdings[p][k])) {
        RecordOversoldOrder(game, p);
    }
    if (cost > game.Cash[p]) {
        PrintLine(console, "You only have $" + NumberText(game.Cash[p]) + " - try again");
        return Outcome::ShowCashAgain;
    }
    if (sharesOrdered == 0) {
        return Outcome::Done;
    }
    game.Holdings[p][k] = StoreSingle(static_cast<Extended>(game.Holdings[p][k]) + sharesOrdered);
    game.Cash[p] = StoreSingle(static_cast<Extended>(game.Cash[p]) - cost);
    return Outcome::Done;
}

void TradeCompany(GameState& game, Console& console, std::size_t p, std::size_t k) {
    Outcome outcome = Outcome::ShowCashAgain;
    while (outcome != Outcome::Done) {
        if (outcome == Outcome::ShowCashAgain) {
            PrintCashLines(game, console, p);
        }
        outcome = HandleAnswer(game, console, p, k, AskForOrder(game, console, p, k));
    }
}

} // namespace

// The rate, taken as the nearest double, lies a little above 1/20. That is why a negative
// holding whose value is a multiple of 20 loses one dollar more than a twentieth.
std::int64_t WholeNumberDividend(std::int64_t holding, std::int64_t price) {
    const std::int64_t value = holding * price;
    const bool exact = value % 20 == 0;
    // The integer division truncates towards zero; below zero the floor is one lower.
    const std::int64_t floored = value / 20 - (value < 0 && !exact ? 1 : 0);
    return value < 0 && exact ? floored - 1 : floored;
}

Extended FloatingDividend(Single holding, Single price) {
    // Left to right at extended precision, the rate as the nearest double.
    return Floor((static_cast<Extended>(holding) * DividendRate) * static_cast<Extended>(price));
}

Extended Dividend(Single holding, Single price) {
    if (IsWhole(holding) && IsWhole(price) &&
        Abs(static_cast<Extended>(holding) * price) < WholeProductLimit) {
        return static_cast<Extended>(WholeNumberDividend(static_cast<std::int64_t>(holding),
                                                         static_cast<std::int64_t>(price)));
    }
    return FloatingDividend(holding, price);
}

void PayDividends(GameState& game) {
    const auto p = static_cast<std::size_t>(game.currentPlayer);
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        game.Cash[p] = StoreSingle(static_cast<Extended>(game.Cash[p]) +
                                   Dividend(game.Holdings[p][k], game.SharePrice[k]));
    }
}

void BuyShares(GameState& game, Console& console) {
    const auto p = static_cast<std::size_t>(game.currentPlayer);
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (game.CompanySize[k] != 0) {
            TradeCompany(game, console, p, k);
        }
    }
}

} // namespace kel
