#pragma once

// The speaker: square-wave tones queued on an SDL audio device, so that a tone starts at
// once, follows the ones before it and never holds the program up.

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace kel {

inline constexpr double TicksPerSecond = 18.2;

// One tone as 16-bit samples: `ticks` of the PC timer long, alternating between
// +`amplitude` and -`amplitude` every half period.
std::vector<std::int16_t> SquareWave(int frequency, int ticks, int sampleRate,
                                     std::int16_t amplitude);

class SdlAudio {
  public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // False when no audio device opens.
    bool Open();
    bool IsOpen() const { return device != 0; }
    void Tone(int frequency, int ticks);

  private:
    SDL_AudioDeviceID device = 0;
    int sampleRate = 0;
};

} // namespace kel
