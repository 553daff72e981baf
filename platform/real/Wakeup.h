#pragma once

// What wakes the program's wait for keys from another thread: the room's link, when a line
// comes or the link drops, so that a client sleeps until something happens instead of
// looking at the network every few milliseconds. One eventfd: a wake given while nobody waits
// is kept until the next wait, which then returns at once.

namespace kel {

class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // The descriptor a wait polls beside its own; -1 when none could be made.
    int Descriptor() const { return descriptor; }
    // From any thread.
    void Wake() const;
    // After a wait: the wakes given so far are spent.
    void Drain() const;
    // Sleeps up to `seconds`, or until woken.
    void Wait(double seconds) const;

  private:
    int descriptor = -1;
};

} // namespace kel
