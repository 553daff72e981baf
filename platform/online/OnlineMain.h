#pragma once

// The program in an online room: --online makes one, --join takes a seat in one, --watch
// follows one.

#include "online/RoomClient.h"
#include "platform/real/Options.h"

namespace kel {

// Exit status: that of the program; 1 when the room cannot be reached, does not exist, is
// full, or cannot be followed from its start.
int PlayInRoom(const RealSettings& settings, const ObservedProgram& program);

} // namespace kel
