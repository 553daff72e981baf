#pragma once

// The X server gone, or the window killed from outside (xkill): the connection is lost and
// Xlib ends the program once its handler returns. The journal is synced at every Enter, so
// this is a closed window: the game is saved, says so, and ends with status 0.

namespace kel {

// Does nothing unless the window's video runs on X11.
void HandleLostDisplayAsClosedWindow();

} // namespace kel
