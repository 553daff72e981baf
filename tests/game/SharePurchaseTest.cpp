/*
 * Checks dividends and the dialogue in which player 1 buys and sells shares. A purchase test sets
 * companies, cash and holdings on the fixture, queues all the keys with Answer and then calls
 * BuyShares; the outcome is read from the cash, the holdings, the fraud counter and the screen.
 * Keys must be queued before the call, because nothing supplies more while it runs. Where chance
 * plays a part, a copy of the random source taken beforehand foretells the draw.
 */
#include "game/Displays.h"
#include "game/Market.h"

#include "tests/game/BoardFixture.h"

#include <cmath>

namespace kel {
namespace {

using test::SetCompanies;

struct DividendCase {
    Single holding;
    Single price;
    Extended dividend;
};

// A dividend is holding times price over 20, rounded down: 7 at 1550 is 542.5 and pays 542, -3 at
// 110 is -16.5 and costs 17. A negative result that is already whole drops one further, so -3 at
// 100 is -15 but costs 16; a positive one such as 5 at 100 stays at 25.
TEST(Dividends, AreTheFlooredTwentiethWithOneDollarMoreOffAnExactNegativeOne) {
    const std::vector<DividendCase> cases = {
        {7, 1550, 542}, {3, 1549, 232}, {10, 700, 350}, {-3, 100, -16},   {-3, 110, -17},
        {0, 2900, 0},   {1, 200, 10},   {-1, 200, -11}, {-7, 1550, -543}, {5, 100, 25},
    };
    for (const DividendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holding << " at " << c.price);
        EXPECT_EQ(Dividend(c.holding, c.price), c.dividend);
        EXPECT_EQ(FloatingDividend(c.holding, c.price), c.dividend);
    }
}

// The whole-number form stands in for the extended-precision product; over the holdings
// and prices of ordinary play they must never differ.
TEST(Dividends, WholeNumberFormAgreesWithTheExtendedProduct) {
    for (int holding = -200; holding <= 200; ++holding) {
        // The step of 7 shares no factor with 20, so the prices pass through every remainder of a
        // division by 20 and not just the round ones.
        for (int price = 200; price < 6000; price += 7) {
            const auto h = static_cast<Single>(holding);
            const auto q = static_cast<Single>(price);
            ASSERT_EQ(Dividend(h, q), FloatingDividend(h, q)) << holding << " at " << price;
        }
    }
}

TEST(Dividends, FractionalHoldingsUseTheExtendedProduct) {
    EXPECT_EQ(Dividend(0.5f, 600), 15);
    EXPECT_EQ(Dividend(0.1f, 600), 3);
    EXPECT_EQ(Dividend(-0.5f, 600), -16); // -15 less the rate's excess over a twentieth
}

class SharePurchase : public test::BoardFixture {
  protected:
    // The text reads letter, size, price: company A with size 1 at $600. Tests that need another
    // board call SetCompanies again.
    SharePurchase() { SetCompanies(game, "A:1/600"); }

    void Answer(const std::string& keys) { hp.keyboard.Type(keys); }
};

TEST_F(SharePurchase, DividendsOfEveryCompanyAreAddedToTheMoversCashAlone) {
    SetCompanies(game, "A:2/1550 B:1/1549 D:3/700");
    Holding(1, 'A') = 7;
    Holding(1, 'B') = 3;
    Holding(1, 'D') = 10;
    // At 1550 these shares would bring player 2 $7750, so his unchanged cash shows that the mover
    // alone is paid.
    Holding(2, 'A') = 100;
    PayDividends(game);
    EXPECT_EQ(game.Cash[1], 6000 + 542 + 232 + 350);
    EXPECT_EQ(game.Cash[2], 6000);
    EXPECT_EQ(Screen(), test::Screen({}));
}

TEST_F(SharePurchase, QuestionShowsCashPriceAndHolding) {
    Holding(1, 'A') = 5;
    Answer("\r");
    BuyShares(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "Your current cash= $6000",
                            "",
                            "Buy how many shares of 'Altair Starways' at $600",
                            "     You now own 5?",
                        }));
}

// One typed answer with the cash and holding before it and those expected after it.
struct OrderCase {
    std::string keys;
    Single cash;
    Single holding;
    Single cashAfter;
    Single holdingAfter;
    int questions; // how often the question was asked
};

// Every case ends with the company done; a case that asks again is answered with a
// plain Return the second time.
TEST_F(SharePurchase, AnswersTradeOrAreAskedAgain) {
    // Text without a number in front counts as 0 and ends the question without a trade. "2.0" is
    // asked again because of its decimal point, and 3e-1 because it is a fraction. 10 shares cost
    // exactly the $6000 in hand and go through; 11 would cost $6600. 1E39 is beyond the
    // single-precision range of about 3.4E38, while 1E20 is inside it and is still refused.
    const std::vector<OrderCase> cases = {
        {"\r", 6000, 5, 6000, 5, 1},
        {"0\r", 6000, 5, 6000, 5, 1},
        {"abc\r", 6000, 5, 6000, 5, 1},
        {"x5\r", 6000, 5, 6000, 5, 1},
        {"2.0\r\r", 6000, 5, 6000, 5, 2},
        {"1.5\r\r", 6000, 5, 6000, 5, 2},
        {"3e-1\r\r", 6000, 5, 6000, 5, 2},
        {"1E2\r", 100000, 0, 40000, 100, 1},
        {"12 shares\r", 100000, 0, 92800, 12, 1},
        {"10\r", 6000, 5, 0, 15, 1},
        {"11\r\r", 6000, 5, 6000, 5, 2},
        {"-5\r", 6000, 5, 9000, 0, 1},
        {"1E39\r\r", 6000, 5, 6000, 5, 2},
        {"-1E39\r\r", 6000, 5, 6000, 5, 2},
        {"1E20\r\r", 6000, 5, 6000, 5, 2},
        {"-1E20\r\r", 6000, 5, 6000, 5, 2},
        {"-5E12\r\r", 6000, 5, 6000, 5, 2}, // a sale worth 3E15
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.keys << '"');
        // All cases share one fixture, so the state is put back each time. The screen has to be
        // cleared as well, or questions from earlier cases would be counted below.
        ClearScreen(console);
        game.Cash[1] = c.cash;
        Holding(1, 'A') = c.holding;
        game.FraudCounter[1] = 0;
        // The copy shows afterwards that an order which leaves no negative holding makes no draw.
        const RandomSource before = game.random;
        Answer(c.keys);
        BuyShares(game, console);
        EXPECT_EQ(game.Cash[1], c.cashAfter);
        EXPECT_EQ(Holding(1, 'A'), c.holdingAfter);
        EXPECT_EQ(game.FraudCounter[1], 0);
        EXPECT_EQ(game.random.state, before.state);
        int questions = 0;
        for (const std::string& line : test::ScreenLines(console)) {
            questions += line.rfind("Buy how many shares of 'Altair Starways' at $600", 0) == 0;
        }
        EXPECT_EQ(questions, c.questions);
    }
}

TEST_F(SharePurchase, RefusedFractionIsAskedAgainWithoutTheCashLines) {
    Holding(1, 'A') = 5;
    // Two refusals, one for a fraction and one for size, then a Return to finish.
    Answer("1.5\r1E39\r\r");
    BuyShares(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "Your current cash= $6000",
                            "",
                            "Buy how many shares of 'Altair Starways' at $600",
                            "     You now own 5? 1.5",
                            "Buy how many shares of 'Altair Starways' at $600",
                            "     You now own 5? 1E39",
                            "Buy how many shares of 'Altair Starways' at $600",
                            "     You now own 5?",
                        }));
}

TEST_F(SharePurchase, OrderBeyondTheCashIsRefusedWithTheCashShown) {
    Holding(1, 'A') = 5;
    // 11 shares at $600 come to $6600. Unlike a refused fraction, a refusal for lack of cash shows
    // the cash lines again before the question.
    Answer("11\r10\r");
    BuyShares(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "Your current cash= $6000",
                            "",
                            "Buy how many shares of 'Altair Starways' at $600",
                            "     You now own 5? 11",
                            "You only have $6000 - try again",
                            "",
                            "Your current cash= $6000",
                            "",
                            "Buy how many shares of 'Altair Starways' at $600",
                            "     You now own 5? 10",
                        }));
    EXPECT_EQ(game.Cash[1], 0);
    EXPECT_EQ(Holding(1, 'A'), 15);
}

TEST_F(SharePurchase, TenthOfAShareThroughADExponentIsBoughtAndShownWithDecimals) {
    Holding(1, 'A') = 5;
    Answer("1D-1\r");
    BuyShares(game, console);
    // The sum is formed in extended precision and rounded once when stored. The single-precision
    // number nearest to 5.1 is 5.099999904632568, which is what the holdings screen prints.
    EXPECT_EQ(Holding(1, 'A'), StoreSingle(5 + static_cast<Extended>(0.1f)));
    EXPECT_EQ(game.Cash[1], StoreSingle(6000 - 600 * static_cast<Extended>(0.1f)));
    ShowHoldings(game, console, 1);
    EXPECT_EQ(Row(2), "'Altair Starways'             600                 5.099999904632568");
}

TEST_F(SharePurchase, MapAndStockCommandsShowTheirScreenThenTheCashLinesAndTheSameQuestion) {
    Holding(1, 'A') = 5;
    // The first Return ends the command and the second answers the repeated question with no
    // trade. "Sell", further down, likewise brings up the stock list and sells nothing.
    Answer("MAP\r\r");
    BuyShares(game, console);
    EXPECT_EQ(Row(0), "                      Map of the Galaxy");
    EXPECT_EQ(Row(13), "Your current cash= $6000");
    EXPECT_EQ(Row(15), "Buy how many shares of 'Altair Starways' at $600");
    EXPECT_EQ(Row(16), "     You now own 5?");

    Answer("Sell\r\r");
    BuyShares(game, console);
    EXPECT_EQ(Screen(), test::Screen({
                            "",
                            "Stock                         Price per Share     Your Holdings",
                            "'Altair Starways'             600                 5",
                            "",
                            "Your current cash= $6000",
                            "",
                            "Buy how many shares of 'Altair Starways' at $600",
                            "     You now own 5?",
                        }));
}

TEST_F(SharePurchase, OversoldOrderIsCarriedOutAndCountedOnceOrTwice) {
    Holding(1, 'A') = 5;
    // Copied before BuyShares runs, because a draw moves the state on. The counter rises by 1 for
    // r below 0.5 and by 2 from there up: r = 0.3 gives 1 + 0, r = 0.7 gives 1 + 1.
    RandomSource expected = game.random;
    const Extended r = expected.draw(game.drawArgument);
    Answer("-6\r");
    BuyShares(game, console);
    EXPECT_EQ(Holding(1, 'A'), -1);
    // The order is still paid for in full: 6000 + 6 * 600, though just five shares were held.
    EXPECT_EQ(game.Cash[1], 9600);
    EXPECT_EQ(game.FraudCounter[1], 1 + Floor(2 * r));
    EXPECT_EQ(game.random.state, expected.state); // exactly one draw
}

// Every answer that leaves the holding below 0 counts again, even one that trades nothing.
TEST_F(SharePurchase, NegativeHoldingCountsAgainOnAnAnswerOfNothing) {
    Holding(1, 'A') = -1;
    RandomSource expected = game.random;
    const Extended r = expected.draw(game.drawArgument);
    Answer("0\r");
    BuyShares(game, console);
    EXPECT_EQ(game.FraudCounter[1], 1 + Floor(2 * r));
    EXPECT_EQ(Holding(1, 'A'), -1);
}

// An answer of 0 costs nothing but leaves the cash at -100, so it is refused like an order that is
// too dear. Selling one share at $600 brings the cash to 500 and ends the question.
TEST_F(SharePurchase, NegativeCashForcesASale) {
    Holding(1, 'A') = 5;
    game.Cash[1] = -100;
    Answer("0\r-1\r");
    BuyShares(game, console);
    EXPECT_EQ(Row(5), "You only have $-100 - try again");
    EXPECT_EQ(game.Cash[1], 500);
    EXPECT_EQ(Holding(1, 'A'), 4);
}

TEST_F(SharePurchase, EachCompanyOnTheBoardIsAskedOnceInLetterOrder) {
    // B is not on the board and is passed over without a question. The cash goes from 6000 to 5400
    // after A, and to 3600 after two shares of C at $900.
    SetCompanies(game, "A:1/600 C:2/900");
    Answer("1\r2\r");
    BuyShares(game, console);
    EXPECT_EQ(Row(3), "Buy how many shares of 'Altair Starways' at $600");
    EXPECT_EQ(Row(6), "Your current cash= $5400");
    EXPECT_EQ(Row(8), "Buy how many shares of 'Capella Freight Co.' at $900");
    EXPECT_EQ(game.Cash[1], 3600);
    EXPECT_EQ(Holding(1, 'C'), 2);
}

TEST_F(SharePurchase, WithNoCompanyNothingIsShownOrAsked) {
    // Takes away the company that the constructor put on the board.
    game.CompanySize[1] = 0;
    game.SharePrice[1] = InitialSharePrice;
    BuyShares(game, console);
    EXPECT_EQ(Screen(), test::Screen({}));
    // The keyboard is not even looked at, so no question can have been asked and skipped.
    EXPECT_EQ(hp.keyboard.polls, 0);
}

} // namespace
} // namespace kel
