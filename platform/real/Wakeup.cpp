/*
 * Carries wakes between threads in the counter of an eventfd: Wake adds one, Wait polls without
 * reading, and Drain's read sets the counter back to zero, so a wake stays pending until drained.
 */
#include "platform/real/Wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace kel {

Wakeup::Wakeup() : descriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wakeup::~Wakeup() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

void Wakeup::Wake() const {
    const std::uint64_t one = 1;
    if (descriptor >= 0) {
        (void)!write(descriptor, &one, sizeof one);
    }
}

void Wakeup::Drain() const {
    std::uint64_t count = 0;
    if (descriptor >= 0) {
        (void)!read(descriptor, &count, sizeof count);
    }
}

void Wakeup::Wait(double seconds) const {
    if (descriptor < 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return;
    }
    pollfd woken{descriptor, POLLIN, 0};
    // Rounded up, so 0.2 ms waits 1 ms instead of returning at once; a negative time becomes 0.
    poll(&woken, 1, static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000)));
}

} // namespace kel
