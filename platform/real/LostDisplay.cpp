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

} // namespace

void HandleLostDisplayAsClosedWindow() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "x11") {
        XSetIOErrorHandler(OnLostDisplay);
    }
}

} // namespace kel
