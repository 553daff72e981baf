/*
 * Points the process's standard error at /dev/null while one call runs, then puts it back from a
 * duplicate.
 */
#include "platform/sdl/Quietly.h"

#include <fcntl.h>
#include <unistd.h>

namespace kel {

bool Quietly(const std::function<bool()>& start) {
    const int savedError = dup(STDERR_FILENO);
    const int nothing = open("/dev/null", O_WRONLY);
    // Replaced only once a copy exists to restore it from.
    const bool redirected = savedError >= 0 && nothing >= 0 && dup2(nothing, STDERR_FILENO) >= 0;
    const bool started = start();
    if (redirected) {
        dup2(savedError, STDERR_FILENO);
    }
    if (nothing >= 0) {
        close(nothing);
    }
    if (savedError >= 0) {
        close(savedError);
    }
    return started;
}

} // namespace kel
