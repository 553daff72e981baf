#include "online/RoomPauses.h"

#include "journal/KeyFile.h"

#include <algorithm>

namespace kel {

namespace {

// How long a pause sleeps between looks at the room: the status stays current, and the room's
// beats go on.
constexpr double PauseLookSeconds = 0.25;

} // namespace

void PauseTypeAhead::PromptBegins(bool ours) {
    own = ours;
    if (ours) {
        return;
    }
    // Typed before this prompt began, while the game went on or paused: ours to come.
    for (std::string key = inner.PollKey(); !key.empty(); key = inner.PollKey()) {
        held.push_back(std::move(key));
        if (IsBreakKey(held.back())) {
            break;
        }
    }
}

bool PauseTypeAhead::BreakHeld() const {
    return std::any_of(held.begin(), held.end(), IsBreakKey);
}

std::string PauseTypeAhead::PollKey() {
    if (own && !held.empty()) {
        std::string key = std::move(held.front());
        held.pop_front();
        return key;
    }
    if (!own && BreakHeld()) {
        // The game ends: what was typed before the break goes nowhere.
        const auto at = std::find_if(held.begin(), held.end(), IsBreakKey);
        std::string key = *at;
        held.erase(held.begin(), at + 1);
        return key;
    }
    return inner.PollKey();
}

void PauseTypeAhead::WaitForKey(double maxSeconds) {
    if ((own && !held.empty()) || BreakHeld()) {
        return;
    }
    inner.WaitForKey(maxSeconds);
}

void PauseClock::Sleep(double seconds) {
    for (double left = seconds; left > 0; left -= PauseLookSeconds) {
        if (looked) {
            looked();
        }
        clock.Sleep(std::min(left, PauseLookSeconds));
    }
}

} // namespace kel
