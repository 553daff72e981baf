#include "platform/sdl/DisplayConnection.h"

// Kept apart: the system window header brings Xlib's macros (None, Bool, Status, ...).
#include <SDL_syswm.h>

namespace kel {

int DisplayConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return ConnectionNumber(info.info.x11.display);
    }
#endif
    static_cast<void>(window);
    return -1;
}

} // namespace kel
