#pragma once

// A short digest of the game record, which every client of a room publishes at each prompt:
// two clients whose digests differ are no longer playing the same game.

#include "game/GameState.h"

#include <cstdint>

namespace kel {

// FNV-1a (64 bits) over every field of the record in a fixed order and byte order, with
// numbers taken by their bit patterns, so the native program and the page agree.
std::uint64_t RecordDigest(const GameState& game);

} // namespace kel
