// The PC speaker's beep through SDL audio, opened on first use and silent on any failure.
#pragma once

#include <cstdint>
#include <vector>

namespace stundenring::window {

// One beep: a square wave of `frequency_hz` for `duration_ms`, mono, at `sample_rate`.
std::vector<std::int16_t> square_wave(int sample_rate, int frequency_hz, int duration_ms,
                                      std::int16_t amplitude);

class Beeper {
public:
    Beeper() = default;
    ~Beeper();
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // Opens the audio device the first time; queues one beep unless one is still sounding.
    void beep();
    // The device went away (SDL_AUDIODEVICEREMOVED for this id): silence from then on.
    void device_removed(std::uint32_t device);
    // Closes the device and the audio subsystem; before SDL_Quit.
    void close();

private:
    void open();

    enum class State { untried, open, silent } state_ = State::untried;
    bool subsystem_ = false;
    std::uint32_t device_ = 0;  // an SDL_AudioDeviceID; this header keeps SDL out
    std::vector<std::int16_t> samples_;
};

}  // namespace stundenring::window
