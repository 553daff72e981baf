#pragma once

// The computer's seats: the computer's answer to each of its prompts, typed on the platform's
// clock at a pace that people can follow.

#include "seats/SeatRouter.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

// How fast the computer types; instant types with no delay at all.
enum class Pace { Slow, Normal, Fast, Instant };

struct PaceTimes {
    double perKey = 0;  // before each key, the Enter too
    double reading = 0; // before the Return of a screen of the seat's own turn, and before
                        // the first order after a special announcement of its turn
    double order = 0;   // before the Enter of an order that buys or sells, so it can be read
};

PaceTimes TimesOf(Pace pace);
// "slow", "normal", "fast", "instant".
std::optional<Pace> PaceNamed(std::string_view name);

struct ComputerSeats {
    Whole count = 0; // the last `count` seats of however many players are typed
    ComputerLevel level = ComputerLevel::Strong;
};

// "N" or "N:easy" or "N:strong", N from 0 to 4.
std::optional<ComputerSeats> ComputerSeatsNamed(std::string_view text);
// The form that `ComputerSeatsNamed` reads back: "N:level".
std::string ComputerSeatsText(const ComputerSeats& seats);

// What a computer seat did in its turn, told as each of its answers is complete, for a line
// outside the game's screen: "Vega: 5C, bought 27 Capella, sold 15 Altair".
using TurnTeller = std::function<void(const std::string& line)>;

// A seat that the computer plays. A person's key during its prompt hurries it to the end of
// its answer: the rest of the keys and the Enter follow at once.
Seat ComputerSeat(ComputerLevel level, Pace pace, Clock& clock, TurnTeller tell = {});

// A keyboard nobody types at, which waits on the clock: watched during the computer's prompts
// of a scripted game, so that the script's keys are left for the people's prompts.
class NobodysKeyboard final : public Keyboard {
  public:
    explicit NobodysKeyboard(Clock& time) : clock(time) {}
    std::string PollKey() override { return {}; }
    void WaitForKey(double maxSeconds) override { clock.Sleep(maxSeconds); }

  private:
    Clock& clock;
};

// Every key read through it, in the journal's form: the key file of a scripted game.
class RecordingKeyboard final : public Keyboard {
  public:
    explicit RecordingKeyboard(Keyboard& keys) : inner(keys) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    std::string text;

  private:
    Keyboard& inner;
};

// The last `seats.count` seats are the computer's, the others the people's; with a count at
// least the number of players, the game plays itself.
SeatPlan ComputerSeatPlan(const ComputerSeats& seats, Pace pace, Clock& clock,
                          TurnTeller tell = {});

} // namespace kel
