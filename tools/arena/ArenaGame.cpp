/*
 * Plays one game by answering each line the running program asks for. PlayArenaGame builds a seat
 * for each chosen player and gives RunGame a callback into ArenaDriver, whose Line asks
 * WhosePrompt whose prompt is on the screen. A seat's prompt goes to Answer, which is timed; the
 * rest go to PeoplesLine, which also takes the final totals when the exit prompt comes up. Seats
 * and the game's slots are matched by name, so a seat must hold the name that was typed for it.
 */
#include "tools/arena/ArenaGame.h"

#include "computer/Model.h"
#include "seats/SeatRouter.h"
#include "tests/support/Screen.h"
#include "tools/autoplay/Autoplay.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace kel {

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// Offers are counted from 1, hence the 1 added to the draw. Row 7 and column 5 give "7E", the form
// the move prompt takes.
std::string RandomMove(OwnRandom& random, const GameState& game) {
    const auto i = static_cast<std::size_t>(1 + random.Below(game.offersMade));
    return std::to_string(static_cast<int>(game.OfferRow[i])) +
           static_cast<char>('A' + game.OfferColumn[i] - 1);
}

// Within the cash and the holdings: a random player is careless, not a cheat.
std::string RandomOrder(OwnRandom& random, const GameState& game, Whole company) {
    const auto p = static_cast<std::size_t>(game.currentPlayer);
    const auto k = static_cast<std::size_t>(company);
    const double cash = game.Cash[p];
    const auto held = static_cast<long long>(std::floor(game.Holdings[p][k]));
    const long long mood = random.Below(4);
    // A negative order sells. Mood 0 with nothing held falls through to the empty answer, as mood
    // 1 does; moods 2 and 3 buy when there is cash.
    if (mood == 0 && held > 0) {
        return std::to_string(-(1 + random.Below(held)));
    }
    if (mood >= 2 && cash > 0) {
        // Cash 1000 at a price of 300 is cut to 3 whole shares; the 1 added makes the bound 4, so
        // that 3 itself can be drawn.
        return std::to_string(random.Below(static_cast<long long>(cash / game.SharePrice[k]) + 1));
    }
    return "";
}

// autoplay is set just for an Autoplay seat. Copies of a seat share that one player, and with it
// its counters and its list of answers.
struct ArenaSeat {
    ArenaPlayer player = ArenaPlayer::Random;
    std::string name;
    std::shared_ptr<Autoplay> autoplay;
    OwnRandom random{0};
};

// Whose each prompt is comes from the seat router's own reading of the screen, so that the
// arena's seats answer exactly the prompts a computer seat of the real program answers.
struct ArenaDriver {
    const ArenaGameSetting& setting;
    std::vector<ArenaSeat> seats;
    ArenaGameResult result;
    SeatBook book;
    bool moved = false;

    // Matches by name, so a slot number need not equal the seat's index. A name that no seat holds
    // gives seat 0.
    std::size_t SeatOfSlot(const GameState& game, Whole slot) const {
        for (std::size_t s = 0; s < seats.size(); ++s) {
            if (seats[s].name == game.PlayerName[static_cast<std::size_t>(slot)]) {
                return s;
            }
        }
        return 0;
    }

    std::string Answer(ArenaSeat& seat, const Console& console, const GameState& game,
                       const ComputerPrompt& prompt) {
        switch (seat.player) {
        case ArenaPlayer::Autoplay:
            return NextAnswer(*seat.autoplay, console);
        case ArenaPlayer::Easy:
            return ComputerAnswer(ComputerLevel::Easy, PublicPartOf(game), prompt);
        case ArenaPlayer::Strong:
            return ComputerAnswer(ComputerLevel::Strong, PublicPartOf(game), prompt);
        case ArenaPlayer::Random:
            break;
        }
        switch (prompt.kind) {
        case PromptKind::Name:
            return seat.name;
        case PromptKind::Move:
            return RandomMove(seat.random, game);
        case PromptKind::ShareOrder:
            return RandomOrder(seat.random, game, prompt.company);
        case PromptKind::Return:
            break;
        }
        return "";
    }

    // Visits the slots still in the game at the end. A seat whose name is not among them keeps
    // finished false and a total of 0.
    void NoteStandings(const GameState& game) {
        result.standings = true;
        for (Whole p = 1; p <= game.playerCount; ++p) {
            const auto slot = static_cast<std::size_t>(p);
            ArenaSeatResult& seat = result.seats[SeatOfSlot(game, p)];
            seat.finished = true;
            seat.total = StoreSingle(static_cast<Extended>(game.Cash[slot]) +
                                     static_cast<Extended>(game.StockValue[slot]));
        }
    }

    // The people's prompts: the set-up questions and the last screen.
    std::string PeoplesLine(const std::string& row, const GameState& game) {
        if (StartsWith(row, "Type a 3 digit number")) {
            return std::to_string(setting.seedNumber);
        }
        if (StartsWith(row, "How many players")) {
            return std::to_string(seats.size());
        }
        if (StartsWith(row, "Press return to exit")) {
            NoteStandings(game);
        }
        return "n"; // no instructions; any other prompt of the people's takes any line
    }

    std::string Line(const Console& console, const GameState& game) {
        const SeatPrompt asked = WhosePrompt(console, game, book);
        // Prompt seats count from 1 and the vector from 0; 0 or a number past the arena's seats
        // means that the prompt belongs to the people.
        if (asked.seat == 0 || static_cast<std::size_t>(asked.seat) > seats.size()) {
            return PeoplesLine(test::BufferRow(console, console.cursorRow), game);
        }
        const auto seat = static_cast<std::size_t>(asked.seat - 1);
        if (asked.prompt.kind == PromptKind::Move && !moved) {
            moved = true;
            result.firstMover = seat;
        }
        const auto start = std::chrono::steady_clock::now();
        std::string answer = Answer(seats[seat], console, game, asked.prompt);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        result.seats[seat].decisionSeconds.push_back(spent.count());
        // The name given may differ from the one PlayArenaGame made up, and SeatOfSlot needs the
        // one the game knows.
        if (asked.prompt.kind == PromptKind::Name) {
            seats[seat].name = answer;
        }
        return answer;
    }
};

} // namespace

// Compares with ArenaPlayerName, so the spellings stand in one place. On false, player is left as
// it was.
bool ArenaPlayerNamed(const std::string& name, ArenaPlayer& player) {
    for (const ArenaPlayer each :
         {ArenaPlayer::Random, ArenaPlayer::Autoplay, ArenaPlayer::Easy, ArenaPlayer::Strong}) {
        if (name == ArenaPlayerName(each)) {
            player = each;
            return true;
        }
    }
    return false;
}

std::string ArenaPlayerName(ArenaPlayer player) {
    switch (player) {
    case ArenaPlayer::Random:
        return "random";
    case ArenaPlayer::Autoplay:
        return "autoplay";
    case ArenaPlayer::Easy:
        return "easy";
    case ArenaPlayer::Strong:
        return "strong";
    }
    return "";
}

ArenaGameResult PlayArenaGame(const ArenaGameSetting& setting, const GameRunOptions& options) {
    ArenaDriver driver{setting, {}, {}, {}, false};
    for (std::size_t s = 0; s < setting.seats.size(); ++s) {
        ArenaSeat seat;
        seat.player = setting.seats[s];
        // Names no computer player takes, one for each seat.
        seat.name = ArenaPlayerName(seat.player) + std::to_string(s + 1);
        // With up to four seats each gets a number of its own: choices 5 gives 20, 21, 22 and 23.
        seat.random = OwnRandom{setting.choices * 4 + s};
        if (seat.player == ArenaPlayer::Autoplay) {
            AutoplayOptions autoplay;
            // Autoplay picks its name by the player number in the prompt; with the same name in
            // each place, the seat's slot does not matter.
            autoplay.names.assign(MaxPlayers, seat.name);
            autoplay.choices = static_cast<std::uint32_t>(seat.random.Next());
            seat.autoplay = std::make_shared<Autoplay>(StartAutoplay(autoplay));
        }
        driver.seats.push_back(seat);
    }
    // Must come before RunGame, whose callback writes into these entries by index.
    driver.result.seats.resize(setting.seats.size());
    driver.result.outcome = RunGame(
        [&driver](const Console& console, const GameState& game) {
            return std::optional<std::string>(driver.Line(console, game) + "\r");
        },
        options);
    return driver.result;
}

} // namespace kel
