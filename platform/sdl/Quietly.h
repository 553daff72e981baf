#pragma once

#include <functional>

namespace kel {

// Runs `start` with standard error sent nowhere: the libraries under SDL report a missing
// sound card or display there, over the game's screen, though the game copes without them.
bool Quietly(const std::function<bool()>& start);

} // namespace kel
