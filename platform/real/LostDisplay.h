#pragma once

// The X server gone, the window killed from outside (xkill) or destroyed by another client:
// the connection is lost (or the window with it) and
// Xlib ends the program once its handler returns. The journal is synced at every Enter, so
// this is a closed window: the game is saved, says so, and ends with status 0.

namespace kel {

// Does nothing unless the window's video runs on X11.
void HandleLostDisplayAsClosedWindow();

} // namespace kel
