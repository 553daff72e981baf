/*
 * Plays a computer seat by turning its answer into single keys, handed out on a clock. A prompt
 * enters through `Begin`, which starts the thinking and sets when the first key is due. `NextKey`
 * then either thinks a step further or gives out a due key, while `UntilNextKey` tells the caller
 * how long it may wait. Once the answer is known, `Ready` builds the keys, whichever of the two
 * finds it complete. These steps share one `Typist`, so a prompt has to be begun before it is
 * polled.
 */
#include "seats/ComputerSeat.h"

#include "journal/KeyFile.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace kel {

namespace {

constexpr double SecondsPerDay = 24 * 3600.0;
constexpr char Backspace = 8;
constexpr char Enter = 13;
// Waiting with nothing left to type: the console reads the Enter before it asks again.
constexpr double NothingLeft = 0.25;
// The strong level thinks a few playouts at each poll, and waits this long between them, so
// that the page gets its main thread back: a playout costs at most about half a millisecond
// there, so a step stays well within the 50 ms a task of the page may take.
constexpr int PlayoutsAPoll = 32;
constexpr double BetweenSteps = 0.001;

// Until `due`, a time of day: the clock wraps at midnight, and no wait here is long.
double SecondsUntil(Clock& clock, double due) {
    double wait = due - clock.SecondsOfDay();
    // A wait set at 86399.5 for 1.5 s is due at 86401; when the clock reads 0.5 after midnight the
    // difference is 86400.5, which becomes the true 0.5.
    if (wait > SecondsPerDay / 2) {
        wait -= SecondsPerDay;
    } else if (wait < -SecondsPerDay / 2) {
        wait += SecondsPerDay;
    }
    return wait;
}

// `turn` and `announcementRead` last from prompt to prompt, while `Begin` resets the keys, the
// thought and `hurried` each time. The clock is held by reference and must outlive the seat.
struct Typist {
    Typist(ComputerLevel chosen, PaceTimes pace, Clock& time, TurnTeller teller)
        : level(chosen), times(pace), clock(time), tell(std::move(teller)) {}

    ComputerLevel level;
    PaceTimes times;
    Clock& clock;
    TurnTeller tell;
    std::string keys; // the answer still to type, its Enter last
    std::size_t next = 0;
    double due = 0;
    bool hurried = false;
    double beforeEnter = 0;
    bool announcementRead = false; // in this turn
    std::string turn;              // what the seat did in this turn, so far
    std::string done;              // ... with the answer being typed
    ComputerThought thought;       // the answer, while it is thought out
    SeatPrompt asked;
    PublicGame game;
};

// 'Altair Starways' is Altair.
std::string ShortName(const std::string& company) {
    const std::size_t start = company.find_first_not_of('\'');
    // Searching from `start` skips the opening quote: in 'Altair Starways' it is 1 and `end` is 7,
    // which leaves six letters.
    const std::size_t end = company.find_first_of(" ,'", start);
    return company.substr(start, end == std::string::npos ? end : end - start);
}

std::string TurnSoFar(const Typist& typist, const SeatPrompt& prompt, const PublicGame& game,
                      const std::string& answer) {
    const ComputerPrompt& asked = prompt.prompt;
    if (asked.kind == PromptKind::Move) {
        return game.PlayerName[static_cast<std::size_t>(asked.player)] + ": " + answer;
    }
    // Orders only extend a line that a move has begun. After "Vega: 5C", the answer "-15" for
    // Altair gives "Vega: 5C, sold 15 Altair".
    if (asked.kind != PromptKind::ShareOrder || answer.empty() || typist.turn.empty()) {
        return typist.turn;
    }
    const bool sells = answer[0] == '-';
    return typist.turn + (sells ? ", sold " : ", bought ") + answer.substr(sells ? 1 : 0) + " " +
           ShortName(game.CompanyName[static_cast<std::size_t>(asked.company)]);
}

double FirstWait(Typist& typist, const SeatPrompt& prompt) {
    switch (prompt.prompt.kind) {
    case PromptKind::Return:
        return typist.times.reading;
    case PromptKind::Move:
        typist.announcementRead = false;
        return typist.times.perKey;
    case PromptKind::ShareOrder:
        // Only the first order after an announcement gets the long wait; the next move clears the
        // flag.
        if (prompt.announcement && !typist.announcementRead) {
            typist.announcementRead = true;
            return typist.times.reading;
        }
        return typist.times.perKey;
    case PromptKind::Name:
        break;
    }
    return typist.times.perKey;
}

// The answer is there: the keys to type, at the pace counted from the prompt's start.
void Ready(Typist& typist) {
    const SeatPrompt& prompt = typist.asked;
    const std::string& answer = typist.thought.answer;
    typist.done = TurnSoFar(typist, prompt, typist.game, answer);
    // Clearing the old line makes `done` differ from it even if this turn's move reads the same,
    // so `NextKey` still tells it.
    if (prompt.prompt.kind == PromptKind::Move) {
        typist.turn.clear();
    }
    // A resumed line holds the start of the answer, unless the answer has changed since.
    if (answer.rfind(prompt.typed, 0) == 0) {
        typist.keys = answer.substr(prompt.typed.size());
    } else {
        // With "3" typed and "12" the answer, this gives one Backspace, then "12"; with "1" typed,
        // the branch above gives just "2".
        typist.keys = std::string(prompt.typed.size(), Backspace) + answer;
    }
    typist.keys += Enter;
    const bool trades = prompt.prompt.kind == PromptKind::ShareOrder && !answer.empty();
    typist.beforeEnter =
        trades ? std::max(typist.times.order, typist.times.perKey) : typist.times.perKey;
}

void Begin(Typist& typist, const SeatPrompt& prompt, const PublicGame& game) {
    typist.asked = prompt;
    typist.game = game;
    typist.thought = {};
    // A Return prompt needs no thought: its answer stays empty, and `Ready` adds the Enter alone.
    typist.thought.done = true;
    if (prompt.prompt.kind != PromptKind::Return) {
        typist.thought = StartAnswer(typist.level, game, prompt.prompt);
    }
    typist.keys.clear();
    typist.next = 0;
    typist.hurried = false;
    // Counted from the prompt's start, so time spent thinking uses up the first wait instead of
    // adding to it.
    typist.due = typist.clock.SecondsOfDay() + FirstWait(typist, prompt);
    if (typist.thought.done) {
        Ready(typist);
    }
}

std::string NextKey(Typist& typist) {
    // A hurried seat still finishes thinking; `hurried` only drops the waits between keys.
    if (!typist.thought.done) {
        if (ThinkOn(typist.thought, PlayoutsAPoll)) {
            Ready(typist);
        }
        return {};
    }
    if (typist.next >= typist.keys.size() ||
        (!typist.hurried && SecondsUntil(typist.clock, typist.due) > 0)) {
        return {};
    }
    const char key = typist.keys[typist.next++];
    // `next` has already moved on, so this asks whether the key after this one is the last. For
    // "12" and Enter, it is true once the "2" is taken.
    const bool enterNext = typist.next + 1 == typist.keys.size();
    typist.due =
        typist.clock.SecondsOfDay() + (enterNext ? typist.beforeEnter : typist.times.perKey);
    // The line is told as the Enter goes out, and not for a Return or an empty order, which leave
    // it unchanged.
    if (key == Enter && typist.done != typist.turn) {
        typist.turn = typist.done;
        if (typist.tell) {
            typist.tell(typist.turn);
        }
    }
    return std::string(1, key);
}

double UntilNextKey(Typist& typist) {
    if (!typist.thought.done) {
        return BetweenSteps;
    }
    if (typist.next >= typist.keys.size()) {
        return NothingLeft;
    }
    // An overdue key gives a negative wait, raised to 0 so that the caller polls again at once.
    return typist.hurried ? 0 : std::max(0.0, SecondsUntil(typist.clock, typist.due));
}

} // namespace

PaceTimes TimesOf(Pace pace) {
    switch (pace) {
    case Pace::Slow:
        return {0.2, 4, 2};
    case Pace::Normal:
        return {0.1, 2, 1};
    case Pace::Fast:
        return {0.03, 0.6, 0.3};
    case Pace::Instant:
        return {0, 0, 0};
    }
    return {};
}

std::optional<Pace> PaceNamed(std::string_view name) {
    if (name == "slow") {
        return Pace::Slow;
    }
    if (name == "normal") {
        return Pace::Normal;
    }
    if (name == "fast") {
        return Pace::Fast;
    }
    if (name == "instant") {
        return Pace::Instant;
    }
    return std::nullopt;
}

std::optional<ComputerSeats> ComputerSeatsNamed(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view number = text.substr(0, colon);
    ComputerSeats seats;
    int count = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    // `from_chars` stops at the first character that is no digit, so "2x" is caught by comparing
    // `end` with the end of the number.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() ||
        count < 0 || count > MaxPlayers) {
        return std::nullopt;
    }
    seats.count = static_cast<Whole>(count);
    if (colon != std::string_view::npos) {
        const std::string_view level = text.substr(colon + 1);
        if (level == "easy") {
            seats.level = ComputerLevel::Easy;
        } else if (level != "strong") {
            return std::nullopt;
        }
    }
    return seats;
}

std::string ComputerSeatsText(const ComputerSeats& seats) {
    return std::to_string(seats.count) + (seats.level == ComputerLevel::Easy ? ":easy" : ":strong");
}

Seat ComputerSeat(ComputerLevel level, Pace pace, Clock& clock, TurnTeller tell) {
    // Copying a `Seat` copies its functions, and the shared pointer keeps all the copies on one
    // typing state.
    auto typist = std::make_shared<Typist>(level, TimesOf(pace), clock, std::move(tell));
    Seat seat;
    seat.kind = SeatKind::Computer;
    seat.source.begin = [typist](const SeatPrompt& prompt, const PublicGame& game) {
        Begin(*typist, prompt, game);
    };
    seat.source.poll = [typist] { return NextKey(*typist); };
    seat.source.untilNext = [typist] { return UntilNextKey(*typist); };
    seat.source.pressed = [typist](const std::string&) { typist->hurried = true; };
    return seat;
}

std::string RecordingKeyboard::PollKey() {
    std::string key = inner.PollKey();
    // Polls that find no key come back empty and leave no trace in the record.
    if (!key.empty()) {
        text += JournalText(key);
    }
    return key;
}

SeatPlan ComputerSeatPlan(const ComputerSeats& seats, Pace pace, Clock& clock, TurnTeller tell) {
    return [seats, pace, &clock, tell](Whole players) {
        std::vector<Seat> plan(static_cast<std::size_t>(players));
        // With 3 players and a count of 1, people is 2 and only index 2, the third seat, is the
        // computer's. A count above the number of players is held at 0 people, so the index never
        // goes negative.
        const Whole people = std::max<Whole>(0, static_cast<Whole>(players - seats.count));
        for (Whole seat = people; seat < players; ++seat) {
            plan[static_cast<std::size_t>(seat)] = ComputerSeat(seats.level, pace, clock, tell);
        }
        return plan;
    };
}

} // namespace kel
