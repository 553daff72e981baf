#pragma once

// The seat router: a keyboard in front of the players' keyboard that hands each prompt of the
// game to whoever plays it. The people at the keyboard answer the set-up (seed, number of
// players, instructions) and the last screen; from the names on, each prompt belongs to the
// seat whose name, move, share orders or Return the game waits for, and the router gives the
// console that seat's keys. The game never learns who typed: every key goes through the same
// line editor, and a journal recording what the router gives cannot tell the seats apart.
//
// How a kind of seat plugs in. A seat is a `SeatKind` and a `SeatSource`, four functions:
//   begin(prompt, game)  a prompt of the seat waits (called when the router first asks the
//                        seat for a key, so a resumed game's replayed prompts cost nothing);
//                        `prompt.typed` is what the console already holds of the line
//   poll()               the seat's next key, or the empty text while none is there
//   untilNext()          seconds the router may wait before polling again (it waits on the
//                        players' keyboard, so a person's key still wakes it)
//   pressed(key)         a person pressed `key` during the seat's prompt; the key goes no
//                        further (Esc, Ctrl-C and Tab go to the console and are not shown here)
// A `SeatPlan` gives the seats of a game once the number of players is known; the people's
// prompts (the set-up, the last screen) have a seat of their own, the people at the keyboard
// unless the router is given another. A seat played over the network is one more source (its
// keys from the room's log, `untilNext` a short poll), made by its own plan, and a game joined
// over the network gives the people's prompts to the room as well: nothing in the router
// changes.

#include "computer/Computer.h"
#include "console/Console.h"
#include "game/GameState.h"
#include "platform/Platform.h"

#include <functional>
#include <string>
#include <vector>

namespace kel {

enum class SeatKind { Person, Computer, Remote };

// The prompt the console waits at, and whose it is.
struct SeatPrompt {
    Whole seat = 0;        // 1 to 4, in the order the names were asked; 0: the people's prompt
    ComputerPrompt prompt; // kind, the seat's player slot now, the company asked about
    std::string typed;     // what the console holds of the line already (a resumed game)
    // The screen holds a special announcement (a merger, a split, a new company) of the
    // mover's turn, which the people read before his orders.
    bool announcement = false;
};

struct SeatSource {
    std::function<void(const SeatPrompt&, const PublicGame&)> begin;
    std::function<std::string()> poll;
    std::function<double()> untilNext;
    std::function<void(const std::string&)> pressed;
};

struct Seat {
    SeatKind kind = SeatKind::Person;
    SeatSource source; // unused for a person, who types at the keyboard
};

// The seats of a game of `players`, seat 1 first.
using SeatPlan = std::function<std::vector<Seat>(Whole players)>;

// What the router keeps between prompts to follow the seats: a player's slot changes when a
// player before him is removed, so seats are known by their names once the turns begin.
struct SeatBook {
    std::array<std::string, MaxPlayers + 1> names{}; // by seat, once the turns have begun
    std::array<bool, MaxPlayers + 1> gone{};         // the seat's player was removed
};

// Whose is the prompt the console waits at; called as the line editor starts to wait.
SeatPrompt WhosePrompt(const Console& console, const GameState& game, SeatBook& book);

class SeatRouter final : public Keyboard {
  public:
    // `typing` gives the keys of the people's prompts; `watched` is watched during the other
    // seats' prompts (on a real platform the same keyboard; a scripted game gives one that
    // stays silent, so that the script's keys wait for the people's prompts).
    // `setUp` answers the people's prompts; by default the people at `typing` do.
    SeatRouter(Keyboard& typing, Keyboard& watched, SeatPlan seatPlan, Seat setUp = {});
    SeatRouter(Keyboard& typing, SeatPlan seatPlan)
        : SeatRouter(typing, typing, std::move(seatPlan)) {}

    // Shows the router the console and the game record; any `onLineWait` already set is kept
    // and called first.
    void Attach(Console& console, const GameState& game);

    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

    // The prompt waiting now, and the kind of seat that answers it.
    const SeatPrompt& Current() const { return current; }
    SeatKind CurrentKind();

  private:
    Seat* Answering();

    Keyboard& people;
    Keyboard& meanwhile;
    SeatPlan plan;
    std::vector<Seat> seats; // seat 1 first, once the number of players is known
    Seat peoples;            // the seat of the people's prompts
    SeatBook book;
    const Console* console = nullptr;
    const GameState* game = nullptr;
    SeatPrompt current;
    Whole startRow = 0; // where the line's typing began
    Whole startColumn = 0;
    bool begun = false;
};

} // namespace kel
