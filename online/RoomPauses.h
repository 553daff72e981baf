#pragma once

// The game's own pauses in a room (the second or so after "Cy is the first player to move").
// A pause reads no keys and looks at no room: so the status would stay as it was at the prompt
// before, and the keys typed meanwhile would reach whichever prompt comes next, where another
// seat's line is awaited and keys typed here go to nobody.
//
// A local game leaves the keyboard alone during a pause: the keys typed then wait for the next
// line the game reads. In a room the lines this keyboard types are its own seat's, so the keys
// typed between two prompts wait for its own next prompt, even when other seats' come first. A
// break key among them goes at once, as it does in a local game. Keys typed while another
// seat's prompt waits still go to nobody: the status says whose line the game waits for.

#include "platform/Platform.h"

#include <deque>
#include <functional>
#include <string>

namespace kel {

// In front of the player's keyboard, for the room's keyboard and the seat router both.
class PauseTypeAhead final : public Keyboard {
  public:
    explicit PauseTypeAhead(Keyboard& keys) : inner(keys) {}
    // A prompt begins; `ours` when this keyboard types its line. The keys typed since the last
    // prompt was answered wait for our own next prompt.
    void PromptBegins(bool ours);
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

  private:
    bool BreakHeld() const;

    Keyboard& inner;
    std::deque<std::string> held;
    bool own = false;
};

// The clock the game is given in a room: at each look of a pause at it, `looked` is called
// (the status is shown anew, and who is in the room heard).
class PauseClock final : public Clock {
  public:
    PauseClock(Clock& time, std::function<void()> look) : clock(time), looked(std::move(look)) {}
    double SecondsOfDay() override { return clock.SecondsOfDay(); }
    std::int32_t WholeSecondsOfDay() override { return clock.WholeSecondsOfDay(); }
    void Sleep(double seconds) override;

  private:
    Clock& clock;
    std::function<void()> looked;
};

} // namespace kel
