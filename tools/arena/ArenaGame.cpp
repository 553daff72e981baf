#include "tools/arena/ArenaGame.h"

#include "computer/Computer.h"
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

// splitmix64, for the random player's choices.
struct Mixer {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    long long Below(long long n) {
        return n <= 0 ? 0 : static_cast<long long>(Next() % static_cast<std::uint64_t>(n));
    }
};

std::string RandomMove(Mixer& random, const GameState& game) {
    const auto i = static_cast<std::size_t>(1 + random.Below(game.offersMade));
    return std::to_string(static_cast<int>(game.OfferRow[i])) +
           static_cast<char>('A' + game.OfferColumn[i] - 1);
}

// Within the cash and the holdings: a random player is careless, not a cheat.
std::string RandomOrder(Mixer& random, const GameState& game, Whole company) {
    const auto p = static_cast<std::size_t>(game.currentPlayer);
    const auto k = static_cast<std::size_t>(company);
    const double cash = game.Cash[p];
    const auto held = static_cast<long long>(std::floor(game.Holdings[p][k]));
    const long long mood = random.Below(4);
    if (mood == 0 && held > 0) {
        return std::to_string(-(1 + random.Below(held)));
    }
    if (mood >= 2 && cash > 0) {
        return std::to_string(random.Below(static_cast<long long>(cash / game.SharePrice[k]) + 1));
    }
    return "";
}

struct Seat {
    ArenaPlayer player = ArenaPlayer::Random;
    std::string name;
    std::shared_ptr<Autoplay> autoplay;
    Mixer random{0};
};

Whole CompanyAsked(const Console& console, const GameState& game) {
    const std::string line = test::BufferRow(console, console.cursorRow - 1);
    for (Whole k = 1; k <= CompanyCount; ++k) {
        if (line.find(game.CompanyName[static_cast<std::size_t>(k)]) != std::string::npos) {
            return k;
        }
    }
    return 0;
}

struct ArenaDriver {
    const ArenaGameSetting& setting;
    std::vector<Seat> seats;
    ArenaGameResult result;

    std::size_t SeatOfSlot(const GameState& game, Whole slot) const {
        for (std::size_t s = 0; s < seats.size(); ++s) {
            if (seats[s].name == game.PlayerName[static_cast<std::size_t>(slot)]) {
                return s;
            }
        }
        return 0;
    }

    std::string Computer(const Seat& seat, const GameState& game, const ComputerPrompt& prompt) {
        const ComputerLevel level =
            seat.player == ArenaPlayer::Strong ? ComputerLevel::Strong : ComputerLevel::Easy;
        return ComputerAnswer(level, PublicPartOf(game), prompt);
    }

    std::string Answer(Seat& seat, const Console& console, const GameState& game,
                       const ComputerPrompt& prompt) {
        switch (seat.player) {
        case ArenaPlayer::Autoplay:
            return NextAnswer(*seat.autoplay, console);
        case ArenaPlayer::Easy:
        case ArenaPlayer::Strong:
            return Computer(seat, game, prompt);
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

    std::string Line(const Console& console, const GameState& game) {
        const std::string prompt = test::BufferRow(console, console.cursorRow);
        if (StartsWith(prompt, "Type a 3 digit number")) {
            return std::to_string(setting.seedNumber);
        }
        if (StartsWith(prompt, "How many players")) {
            return std::to_string(seats.size());
        }
        if (StartsWith(prompt, "Does any player need instructions")) {
            return "n";
        }
        ComputerPrompt asked;
        std::size_t seat = SeatOfSlot(game, game.currentPlayer);
        if (StartsWith(prompt, "Player")) {
            asked.kind = PromptKind::Name;
            asked.player = static_cast<Whole>(std::atoi(prompt.c_str() + 15));
            seat = static_cast<std::size_t>(asked.player - 1) % seats.size();
        } else if (StartsWith(prompt, "What is your move")) {
            asked.kind = PromptKind::Move;
            asked.player = game.currentPlayer;
        } else if (prompt.find("You now own ") != std::string::npos) {
            asked.kind = PromptKind::ShareOrder;
            asked.player = game.currentPlayer;
            asked.company = CompanyAsked(console, game);
        } else {
            if (StartsWith(prompt, "Press return to exit")) {
                NoteStandings(game);
            }
            return "";
        }
        const auto start = std::chrono::steady_clock::now();
        std::string answer = Answer(seats[seat], console, game, asked);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        result.seats[seat].decisionSeconds.push_back(spent.count());
        if (asked.kind == PromptKind::Name) {
            seats[seat].name = answer;
        }
        return answer;
    }
};

} // namespace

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
    ArenaDriver driver{setting, {}, {}};
    for (std::size_t s = 0; s < setting.seats.size(); ++s) {
        Seat seat;
        seat.player = setting.seats[s];
        // Names no computer player takes, one for each seat.
        seat.name = ArenaPlayerName(seat.player) + std::to_string(s + 1);
        seat.random = Mixer{setting.choices * 4 + s};
        if (seat.player == ArenaPlayer::Autoplay) {
            AutoplayOptions autoplay;
            autoplay.names.assign(MaxPlayers, seat.name);
            autoplay.choices = static_cast<std::uint32_t>(seat.random.Next());
            seat.autoplay = std::make_shared<Autoplay>(StartAutoplay(autoplay));
        }
        driver.seats.push_back(seat);
    }
    driver.result.seats.resize(setting.seats.size());
    driver.result.outcome = RunGame(
        [&driver](const Console& console, const GameState& game) {
            return std::optional<std::string>(driver.Line(console, game) + "\r");
        },
        options);
    return driver.result;
}

} // namespace kel
