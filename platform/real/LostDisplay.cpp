#include "platform/real/LostDisplay.h"

#include "platform/terminal/Terminal.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <string_view>

namespace kel {

namespace {

int OnLostDisplay(Display*) {
    EndWithFarewell(0);
}

// Another client destroyed the window (xdotool windowclose): the next request about it is
// an error, which Xlib's own handler answers by ending the program with status 1 and nothing
// said. The window is gone as if closed, and every error of this connection would end the
// program anyway.
int OnWindowError(Display*, XErrorEvent*) {
    EndWithFarewell(0);
}

} // namespace

void HandleLostDisplayAsClosedWindow() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "x11") {
        XSetIOErrorHandler(OnLostDisplay);
        XSetErrorHandler(OnWindowError);
    }
}

} // namespace kel
