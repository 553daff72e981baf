#include "platform/sdl/SdlAudio.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kel {

namespace {

constexpr int WantedSampleRate = 22050;
constexpr std::int16_t Loudness = 4000; // an eighth of full scale: a bell, not an alarm

} // namespace

std::vector<std::int16_t> SquareWave(int frequency, int ticks, int rate, std::int16_t amplitude) {
    const auto count = static_cast<std::size_t>(std::lround(ticks * rate / TicksPerSecond));
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto halfPeriods =
            static_cast<long>(std::floor(2.0 * frequency * static_cast<double>(i) / rate));
        samples[i] = halfPeriods % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude);
    }
    return samples;
}

SdlAudio::~SdlAudio() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SdlAudio::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    // Without a sound card SDL may settle for writing the sound to a file or nowhere; the
    // terminal bell is the better speaker then, unless someone asked for the driver by name.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
        const std::string_view driver = SDL_GetCurrentAudioDriver();
        if (driver == "disk" || driver == "dummy") {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = WantedSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    // No callback: tones are queued, and SDL converts them to what the device takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sampleRate = wanted.freq;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void SdlAudio::Tone(int frequency, int ticks) {
    if (device == 0 || frequency <= 0 || ticks <= 0) {
        return;
    }
    const std::vector<std::int16_t> samples = SquareWave(frequency, ticks, sampleRate, Loudness);
    SDL_QueueAudio(device, samples.data(),
                   static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

} // namespace kel
