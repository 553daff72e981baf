#include "platform/real/RealPlatform.h"

#include "platform/real/LostDisplay.h"
#include "platform/sdl/Quietly.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace kel {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point After(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(seconds));
}

double SecondsUntil(SteadyClock::time_point deadline) {
    return std::chrono::duration<double>(deadline - SteadyClock::now()).count();
}

// The terminal is taken over at its first real use, not when the console sets the text mode
// for a moment at start-up before it asks for graphics. Keys typed ahead at the start belong
// to the game; what was typed at the shell while the window showed the game does not.
bool UseTerminal(RealDevices& devices) {
    if (devices.shown != ShownOn::Terminal) {
        return false;
    }
    if (!devices.terminal.Active()) {
        devices.terminal.Activate(devices.windowWasShown);
    }
    return devices.terminal.Active();
}

} // namespace

SdlLibrary::SdlLibrary() {
    // SIGINT and SIGTERM must reach the terminal's handlers, which give the terminal back;
    // SDL would turn them into a quit event that nothing reads while the terminal plays.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's own framebuffer (shared memory on X11): the game sends only the cells that
    // changed, which costs far less than starting a GL renderer for the whole window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

SdlLibrary::~SdlLibrary() {
    SDL_Quit();
}

bool RealGraphics::SetGraphicsMode() {
    if (devices.refuseGraphics) {
        devices.refuseGraphics = false;
        return false;
    }
    if (!devices.window.Show(devices.settings.scale, devices.settings.fullscreen)) {
        return false;
    }
    // Once the window is up, so that no handler of the video library's replaces this one.
    HandleLostDisplayAsClosedWindow();
    devices.terminal.Suspend(); // the terminal is left alone while the window shows the game
    devices.shown = ShownOn::Window;
    devices.windowWasShown = true;
    return true;
}

void RealText::SetTextMode() {
    devices.window.Hide();
    devices.shown = devices.terminal.Exists() ? ShownOn::Terminal : ShownOn::Nothing;
}

// Keys typed just before a switch of display (after the Tabs, say) are still waiting in the
// display that took them; they come first, so that no key is lost in the switch.
std::string RealKeyboard::PollKey() {
    if (devices.window.HasKey()) {
        return devices.window.TakeKey();
    }
    if (devices.terminal.HasKey()) {
        return devices.terminal.TakeKey();
    }
    devices.window.HandleEvents(0, false); // a hidden window has events to be taken too
    if (devices.shown == ShownOn::Window) {
        return devices.window.TakeKey();
    }
    if (UseTerminal(devices)) {
        devices.terminal.WaitForInput(0, true);
        return devices.terminal.TakeKey();
    }
    // Nothing can show the game: without a terminal, the window could not be opened.
    return devices.terminal.Exists() ? std::string{} : std::string{"\x1b"};
}

void RealKeyboard::WaitForKey(double maxSeconds) {
    if (devices.window.HasKey() || devices.terminal.HasKey()) {
        return;
    }
    const int wake = devices.wakeup.Descriptor();
    if (devices.shown == ShownOn::Window) {
        devices.window.HandleEvents(maxSeconds, true, wake);
    } else if (UseTerminal(devices)) {
        devices.terminal.WaitForInput(maxSeconds, true, wake);
    } else {
        devices.wakeup.Wait(maxSeconds);
    }
    devices.wakeup.Drain();
}

namespace {

constexpr double BreakKeyLook = 0.05; // how often a sleeping window looks for a break key

bool BreakKeyWaiting(const RealDevices& devices) {
    return devices.window.HasBreakKey() || devices.terminal.HasBreakKey();
}

} // namespace

// The game's pauses read no keys: they wait for the clock's whole second to change, so an
// Esc typed during one would wait for the end of all of them. While a break key waits, the
// clock moves on a second at each look and sleeps are cut short; the pauses' screens stay
// as they are, only sooner over, and the Esc is read at the next prompt.
double RealClock::SecondsOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                           static_cast<double>(now.tv_nsec) / 1e9 + devices.clockAhead;
    return std::fmod(seconds, 86400.0);
}

std::int32_t RealClock::WholeSecondsOfDay() {
    if (BreakKeyWaiting(devices)) {
        ++devices.clockAhead;
    }
    return static_cast<std::int32_t>(std::floor(SecondsOfDay()));
}

void RealClock::Sleep(double seconds) {
    if (BreakKeyWaiting(devices)) {
        return;
    }
    if (devices.shown == ShownOn::Window) {
        const auto deadline = After(seconds);
        for (double left = seconds; left > 0 && !BreakKeyWaiting(devices);
             left = SecondsUntil(deadline)) {
            devices.window.HandleEvents(std::min(left, BreakKeyLook), false);
        }
        return;
    }
    if (UseTerminal(devices)) {
        const auto deadline = After(seconds);
        for (double left = seconds; left > 0 && !BreakKeyWaiting(devices);
             left = SecondsUntil(deadline)) {
            devices.terminal.WaitForInput(left, false);
        }
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void RealSpeaker::Tone(int frequency, int ticks) {
    if (devices.settings.mute) {
        return;
    }
    if (devices.audio.IsOpen()) {
        devices.audio.Tone(frequency, ticks);
    } else {
        devices.terminal.Bell();
    }
}

RealPlatform::RealPlatform(const RealSettings& settings) : devices(settings) {
    // Without a terminal there is nothing to start in but the window.
    devices.refuseGraphics = settings.textFirst && devices.terminal.Exists();
    if (!settings.mute) {
        Quietly([this] { return devices.audio.Open(); });
    }
}

bool RealPlatform::CanShowAnything() {
    return devices.terminal.Exists() || devices.window.CanOpen();
}

bool RealPlatform::FoundNoDisplay() const {
    return !devices.terminal.Exists() && !devices.windowWasShown;
}

void RealPlatform::ShowStatus(const std::vector<std::string>& lines) {
    devices.window.SetTitle(lines.empty() ? "Kelvaranthos" : "Kelvaranthos - " + lines.front());
    devices.terminal.SetStatus(lines);
}

bool RealPlatform::StatusRowsHidden(int count) {
    return devices.terminal.Exists() && (devices.settings.textFirst || !devices.window.CanOpen()) &&
           devices.terminal.Rows() < TerminalRows + count;
}

} // namespace kel
