#pragma once

// The platform of a Linux desktop or an ssh session: the window for graphics, the terminal
// for text, whichever of them shows the game also gives its keys. The adapters share one
// record, because a switch of mode hands the screen and the keyboard from one to the other.

#include "platform/Platform.h"
#include "platform/real/Options.h"
#include "platform/real/Wakeup.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/terminal/Terminal.h"

#include <cstdint>
#include <string>

namespace kel {

enum class ShownOn { Nothing, Window, Terminal };

// Quits SDL after everything made with it is gone; so it comes first in the record.
struct SdlLibrary {
    SdlLibrary();
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

struct RealDevices {
    explicit RealDevices(const RealSettings& chosen) : settings(chosen) {}

    SdlLibrary library;
    RealSettings settings;
    SdlWindow window;
    Terminal terminal;
    SdlAudio audio;
    Wakeup wakeup; // ends a wait for keys from another thread
    ShownOn shown = ShownOn::Nothing;
    // With --text the first request for graphics (the console's own, at the first wait) is
    // refused; graphics is tried when the player asks for it.
    bool refuseGraphics = false;
    bool windowWasShown = false;
    // Seconds the clock has been moved on to end the game's pauses early (see RealClock).
    int clockAhead = 0;
};

class RealGraphics final : public GraphicsDisplay {
  public:
    explicit RealGraphics(RealDevices& shared) : devices(shared) {}
    bool SetGraphicsMode() override;
    void Clear(int colour) override { devices.window.Clear(colour); }
    void FillRect(int x0, int y0, int x1, int y1, int colour) override {
        devices.window.FillRect(x0, y0, x1, y1, colour);
    }
    void SetPixel(int x, int y, int colour) override { devices.window.SetPixel(x, y, colour); }
    void SetPixelRow(int x, int y, unsigned bits, int colour) override {
        devices.window.SetPixelRow(x, y, bits, colour);
    }
    void Present() override { devices.window.Present(); }

  private:
    RealDevices& devices;
};

class RealText final : public TextDisplay {
  public:
    explicit RealText(RealDevices& shared) : devices(shared) {}
    bool Exists() const override { return devices.terminal.Exists(); }
    void SetTextMode() override;
    void Clear() override { devices.terminal.Clear(); }
    void SetColours(int foreground, int background) override {
        devices.terminal.SetColours(foreground, background);
    }
    void PutCharAt(int row, int column, char character) override {
        devices.terminal.PutCharAt(row, column, character);
    }
    void PlaceCursor(int row, int column) override { devices.terminal.PlaceCursor(row, column); }
    void Present(int cursorRow) override { devices.terminal.Present(cursorRow); }

  private:
    RealDevices& devices;
};

class RealKeyboard final : public Keyboard {
  public:
    explicit RealKeyboard(RealDevices& shared) : devices(shared) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

  private:
    RealDevices& devices;
};

class RealClock final : public Clock {
  public:
    explicit RealClock(RealDevices& shared) : devices(shared) {}
    double SecondsOfDay() override;
    std::int32_t WholeSecondsOfDay() override;
    // Keeps the display that shows the game responsive while it sleeps.
    void Sleep(double seconds) override;

  private:
    RealDevices& devices;
};

class RealSpeaker final : public Speaker {
  public:
    explicit RealSpeaker(RealDevices& shared) : devices(shared) {}
    void Tone(int frequency, int ticks) override;

  private:
    RealDevices& devices;
};

class RealPlatform {
  public:
    explicit RealPlatform(const RealSettings& settings);
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;

    // A terminal, or a graphical display the window can be opened on.
    bool CanShowAnything();
    // The program ran without a terminal and its window could not be opened.
    bool FoundNoDisplay() const;
    Platform& Bundle() { return platform; }
    // Said in the window's title, after the program's name.
    void NoteInTitle(const std::string& note) {
        devices.window.SetTitle(devices.window.Title() + " - " + note);
    }
    // What is shown outside the game's screen: the first line in the window's title (and the
    // terminal's, where it has no row to spare), all of them below the terminal's 25 rows.
    void ShowStatus(const std::vector<std::string>& lines);
    // Ends the wait for keys now or, when nothing waits, the next one at once; from any
    // thread, while the platform lives.
    void WakeKeyboard() const { devices.wakeup.Wake(); }
    // The game plays in the terminal (--text, or where no window can open) and the terminal
    // has no row for `count` status lines below the game's 25.
    bool StatusRowsHidden(int count);

  private:
    RealDevices devices;
    RealGraphics graphics{devices};
    RealText text{devices};
    RealKeyboard keyboard{devices};
    RealClock clock{devices};
    RealSpeaker speaker{devices};
    Platform platform{graphics, text, keyboard, clock, speaker};
};

} // namespace kel
