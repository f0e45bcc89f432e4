// Opening the audio device lazily and queueing the beep's samples.
#include "machines/window/beeper.h"

#include <SDL.h>

#include "console/machine.h"

namespace stundenring::window {

namespace {

constexpr int sample_rate = 22050;
constexpr std::int16_t amplitude = 6000;  // well below full scale: a beep, not a blast

}  // namespace

std::vector<std::int16_t> square_wave(int sample_rate, int frequency_hz, int duration_ms,
                                      std::int16_t amplitude) {
    const std::int64_t count = std::int64_t{sample_rate} * duration_ms / 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count > 0 ? count : 0));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Which half period sample i falls in: 2 * frequency halves a second.
        const std::int64_t half = static_cast<std::int64_t>(i) * 2 * frequency_hz / sample_rate;
        samples[i] = half % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude);
    }
    return samples;
}

Beeper::~Beeper() {
    close();
}

void Beeper::open() {
    state_ = State::silent;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    subsystem_ = true;
    if (SDL_GetNumAudioDevices(0) <= 0) return;
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    // No changes allowed: SDL converts for the device, so the samples stay as made here.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) return;
    samples_ = square_wave(sample_rate, beep_hz, beep_ms, amplitude);
    SDL_PauseAudioDevice(device_, 0);
    state_ = State::open;
}

void Beeper::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void Beeper::beep() {
    if (state_ == State::untried) open();
    if (state_ != State::open) return;
    // A flood of keys into a full buffer beeps for each; one beep at a time is enough.
    if (SDL_GetQueuedAudioSize(device_) > 0) return;
    const auto bytes = static_cast<Uint32>(samples_.size() * sizeof samples_[0]);
    if (SDL_QueueAudio(device_, samples_.data(), bytes) != 0) {
        close();
        state_ = State::silent;
    }
}

void Beeper::device_removed(std::uint32_t device) {
    if (state_ != State::open || device != device_) return;
    close();
    state_ = State::silent;
}

}  // namespace stundenring::window
