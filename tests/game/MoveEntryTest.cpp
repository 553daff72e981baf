/*
 * Types answers at the move prompt and checks which space ReadMove settles on and what the player
 * sees meanwhile. Offer puts a list of spaces straight into the game state, in place of the random
 * draw that would make one. Answers that choose no space lead back to the prompt within the same
 * ReadMove call, so each of those is followed by the offered 1A, without which the call would not
 * end. The random state is compared before and after to show that asking again never draws a new
 * list.
 */
#include "game/Moves.h"

#include "tests/game/BoardFixture.h"

#include <sstream>

namespace kel {
namespace {

class MoveEntry : public test::BoardFixture {
  protected:
    // Replaces the whole list. Entries count from 1, and "7L" is stored as row 7, column 12.
    void Offer(const std::string& spaces) {
        std::istringstream in(spaces);
        std::string space;
        game.offersMade = 0;
        while (in >> space) {
            const auto i = static_cast<std::size_t>(++game.offersMade);
            game.OfferRow[i] = static_cast<Single>(space[0] - '0');
            game.OfferColumn[i] = static_cast<Whole>(space[1] - 'A' + 1);
        }
    }

    // The reverse of Offer's conversion: row 7 and column 12 give "7L".
    std::string Move() const {
        return std::to_string(static_cast<int>(game.moveRow)) +
               static_cast<char>('A' + game.moveColumn - 1);
    }
};

const std::string Offered = "7L 2D 1A 5K 7B";

struct AcceptCase {
    std::string offers;
    std::string typed;
    std::string move;
};

TEST_F(MoveEntry, AnOfferedSpaceInEitherCaseIsAcceptedAtOnce) {
    const std::vector<AcceptCase> cases = {
        {"7L 2D 1A 5K 7E", "7e", "7E"},
        {Offered, "7L", "7L"},
        {Offered, "7b", "7B"},
        {"9L 1A 2B 3C 4D", "9L", "9L"},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.typed);
        ClearScreen(console);
        Offer(c.offers);
        hp.keyboard.Type(c.typed + "\r");
        ReadMove(game, console);
        EXPECT_EQ(Move(), c.move);
        EXPECT_EQ(Screen(), test::Screen({"What is your move ? " + c.typed}));
    }
}

struct RefusalCase {
    std::string typed;
    std::string message;
};

// Each wrong answer gets its message and the prompt again, with no list and no draw.
TEST_F(MoveEntry, WrongAnswersAreAnsweredAndAskedAgain) {
    const std::string notOffered = "That space was not included in the list...";
    const std::string notUnderstood = "I didn't understand that - try again";
    const std::vector<RefusalCase> cases = {
        {"7E", notOffered},     {"0A", notOffered},     {"XA", notOffered},
        {"E7", notUnderstood},  {"7M", notUnderstood},  {"10A", notUnderstood},
        {" 7E", notUnderstood}, {"7E ", notUnderstood}, {"7", notUnderstood},
    };
    Offer(Offered);
    const RandomSource before = game.random;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        ClearScreen(console);
        hp.keyboard.Type(c.typed + "\r1A\r");
        ReadMove(game, console);
        EXPECT_EQ(Move(), "1A");
        std::string echoed = "What is your move ? " + c.typed;
        // The expected line loses its trailing blanks, as after "7E ", to match the screen text.
        echoed.erase(echoed.find_last_not_of(' ') + 1);
        EXPECT_EQ(Screen(), test::Screen({echoed, c.message, "What is your move ? 1A"}));
    }
    EXPECT_EQ(game.random.state, before.state);
}

TEST_F(MoveEntry, MapCommandsShowTheMapAndTheSameListAgain) {
    test::SetBoard(game, {"..*"});
    Offer(Offered);
    const RandomSource before = game.random;
    // The first letter decides, in either case: even "M7E" asks for the map and is not taken as a
    // space.
    for (const std::string typed : {"m", "map", "Move", "M7E"}) {
        SCOPED_TRACE(typed);
        hp.keyboard.Type(typed + "\r1A\r");
        ReadMove(game, console);
        EXPECT_EQ(Move(), "1A");
        EXPECT_EQ(Row(3), "           1  .  .  *  .  .  .  .  .  .  .  .  .");
        EXPECT_EQ(Row(11), "           9  .  .  .  .  .  .  .  .  .  .  .  .");
        EXPECT_EQ(Row(12), "");
        EXPECT_EQ(Row(13), "Ann, here are your legal moves for this turn");
        EXPECT_EQ(Row(14), "");
        EXPECT_EQ(Row(15), "7L 2D 1A 5K 7B");
        EXPECT_EQ(Row(16), "");
        EXPECT_EQ(Row(17), "What is your move ? 1A");
    }
    EXPECT_EQ(game.random.state, before.state);
}

TEST_F(MoveEntry, StockCommandsAndTheEmptyAnswerShowTheHoldingsAndTheListAgain) {
    test::SetCompanies(game, "A:1/600");
    Holding(1, 'A') = 5;
    Offer(Offered);
    const RandomSource before = game.random;
    // The empty answer behaves like a stock command and not like a wrong one.
    for (const std::string typed : {"s", "stock", "Sell", ""}) {
        SCOPED_TRACE("typed '" + typed + "'");
        hp.keyboard.Type(typed + "\r1A\r");
        ReadMove(game, console);
        EXPECT_EQ(Move(), "1A");
        // Comparing the whole screen also shows that the typed command and the first prompt were
        // cleared away.
        EXPECT_EQ(Screen(), test::Screen({
                                "",
                                "Stock                         Price per Share     Your Holdings",
                                "'Altair Starways'             600                 5",
                                "",
                                "Ann, here are your legal moves for this turn",
                                "",
                                "7L 2D 1A 5K 7B",
                                "",
                                "What is your move ? 1A",
                            }));
    }
    EXPECT_EQ(game.random.state, before.state);
}

} // namespace
} // namespace kel
