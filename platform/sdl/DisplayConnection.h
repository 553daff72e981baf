#pragma once

#include <SDL.h>

namespace kel {

// The file descriptor of the window's connection to the X server, or -1 (another kind of
// display). Waiting on it with poll() sleeps until the display has something for the window.
int DisplayConnection(SDL_Window* window);

} // namespace kel
