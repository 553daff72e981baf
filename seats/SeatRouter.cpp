#include "seats/SeatRouter.h"

#include "journal/KeyFile.h"

#include <algorithm>

namespace kel {

namespace {

const std::string TabKey = "\t";

std::string RowText(const Console& console, Whole row) {
    std::string text;
    for (const ScreenCell& cell : console.ScreenBuffer[static_cast<std::size_t>(row)]) {
        text += static_cast<char>(cell.code + 32);
    }
    return text;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The names are final when the turns begin; from then on a seat whose name is no longer
// among the players' was removed, and the first prompt that finds it so is its exposure.
Whole NoteRemovedSeat(const GameState& game, SeatBook& book) {
    if (book.names[1].empty()) {
        for (std::size_t seat = 1; seat <= static_cast<std::size_t>(game.playerCount); ++seat) {
            book.names[seat] = game.PlayerName[seat];
        }
    }
    Whole removed = 0;
    for (std::size_t seat = 1; seat <= MaxPlayers; ++seat) {
        if (book.names[seat].empty() || book.gone[seat]) {
            continue;
        }
        const auto first = game.PlayerName.begin() + 1;
        if (std::find(first, first + game.playerCount, book.names[seat]) ==
            first + game.playerCount) {
            book.gone[seat] = true;
            removed = static_cast<Whole>(seat);
        }
    }
    return removed;
}

Whole SeatOfSlot(const GameState& game, const SeatBook& book, Whole slot) {
    for (std::size_t seat = 1; seat <= MaxPlayers; ++seat) {
        if (!book.gone[seat] && !book.names[seat].empty() &&
            book.names[seat] == game.PlayerName[static_cast<std::size_t>(slot)]) {
            return static_cast<Whole>(seat);
        }
    }
    return 0;
}

// The share question names its company on the line above the prompt.
Whole CompanyAsked(const Console& console, const GameState& game) {
    const std::string above = console.cursorRow > 0 ? RowText(console, console.cursorRow - 1) : "";
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        if (Contains(above, "shares of " + game.CompanyName[k] + " at $")) {
            return static_cast<Whole>(k);
        }
    }
    return 0;
}

} // namespace

SeatPrompt WhosePrompt(const Console& console, const GameState& game, SeatBook& book) {
    SeatPrompt prompt;
    const std::string row = RowText(console, console.cursorRow);
    if (game.turnNumber < 1) {
        if (game.playerCount > 0 && Contains(row, " what is your name  ? ")) {
            // The names are asked in slot order, and none may be empty.
            Whole slot = 1;
            while (slot < game.playerCount &&
                   !game.PlayerName[static_cast<std::size_t>(slot)].empty()) {
                ++slot;
            }
            prompt.seat = slot;
            prompt.prompt = {PromptKind::Name, slot, 0};
        }
        return prompt; // the seed, the number of players, the instructions: the people's
    }
    const Whole removed = NoteRemovedSeat(game, book);
    if (StartsWith(row, "Press return to exit")) {
        return prompt; // the last screen is left for the people to read
    }
    if (StartsWith(row, "Press return to continue")) {
        prompt.seat = removed; // the exposure of a fraud, answered by the one exposed
        prompt.prompt = {PromptKind::Return, 0, 0};
    } else if (StartsWith(row, "What is your move")) {
        prompt.seat = SeatOfSlot(game, book, game.currentPlayer);
        prompt.prompt = {PromptKind::Move, game.currentPlayer, 0};
    } else if (Contains(row, "You now own ")) {
        prompt.seat = SeatOfSlot(game, book, game.currentPlayer);
        prompt.prompt = {PromptKind::ShareOrder, game.currentPlayer, CompanyAsked(console, game)};
        for (Whole r = 0; r < ScreenRows && !prompt.announcement; ++r) {
            prompt.announcement = Contains(RowText(console, r), "Special announcement");
        }
    }
    return prompt;
}

SeatRouter::SeatRouter(Keyboard& typing, Keyboard& watched, SeatPlan seatPlan, Seat setUp)
    : people(typing), meanwhile(watched), plan(std::move(seatPlan)), peoples(std::move(setUp)) {}

void SeatRouter::Attach(Console& shown, const GameState& record) {
    console = &shown;
    game = &record;
    std::function<void(const Console&)> earlier = std::move(shown.onLineWait);
    shown.onLineWait = [this, earlier](const Console& waiting) {
        if (earlier) {
            earlier(waiting);
        }
        current = WhosePrompt(waiting, *game, book);
        if (current.seat != 0 && seats.empty() && plan) {
            seats = plan(game->playerCount);
        }
        startRow = waiting.cursorRow;
        startColumn = waiting.cursorColumn;
        begun = false;
    };
}

Seat* SeatRouter::Answering() {
    const auto index = static_cast<std::size_t>(current.seat);
    Seat* seat = index == 0 ? &peoples : index <= seats.size() ? &seats[index - 1] : nullptr;
    return seat == nullptr || seat->kind == SeatKind::Person ? nullptr : seat;
}

SeatKind SeatRouter::CurrentKind() {
    const Seat* seat = Answering();
    return seat == nullptr ? SeatKind::Person : seat->kind;
}

namespace {

// A resumed game may stop in the middle of a seat's answer: the console then holds the keys
// typed so far, on the screen from where the line began.
std::string TypedSoFar(const Console& console, Whole row, Whole column) {
    std::string typed;
    while (row < console.cursorRow || (row == console.cursorRow && column < console.cursorColumn)) {
        typed += static_cast<char>(
            console.ScreenBuffer[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                .code +
            32);
        if (++column == ScreenColumns) {
            column = 0;
            ++row;
        }
    }
    return typed;
}

} // namespace

std::string SeatRouter::PollKey() {
    Seat* seat = Answering();
    if (seat == nullptr) {
        return people.PollKey();
    }
    if (!begun) {
        begun = true;
        current.typed = TypedSoFar(*console, startRow, startColumn);
        seat->source.begin(current, PublicPartOf(*game));
    }
    const std::string pressed = meanwhile.PollKey();
    if (IsBreakKey(pressed) || pressed == TabKey) {
        return pressed;
    }
    if (!pressed.empty()) {
        seat->source.pressed(pressed);
    }
    return seat->source.poll();
}

void SeatRouter::WaitForKey(double maxSeconds) {
    Seat* seat = Answering();
    if (seat == nullptr) {
        people.WaitForKey(maxSeconds);
        return;
    }
    if (!begun) {
        return; // the seat has not been asked yet
    }
    const double wait = std::min(maxSeconds, seat->source.untilNext());
    if (wait > 0) {
        meanwhile.WaitForKey(wait);
    }
}

} // namespace kel
