// The console's keyboard buffer and the key poll.
#include <chrono>

#include "console/console.h"

namespace stundenring {

namespace {

// The idle time one poll hands back: short enough that a spinning loop still reacts at once.
constexpr std::int64_t poll_idle_ns = std::chrono::nanoseconds(std::chrono::milliseconds(1)).count();

}  // namespace

void Console::key(std::uint8_t character, std::uint8_t scan_code) {
    if (keyboard_.size() >= keyboard_capacity) {
        machine_.beep();  // a full PC keyboard buffer beeps and drops the key
        return;
    }
    keyboard_.push_back(Key{character, scan_code});
}

void Console::break_request() { break_flag_ = true; }

std::string Console::poll_key() {
    machine_.wait(machine_.monotonic_ns() + poll_idle_ns, *this);
    if (keyboard_.empty()) return {};
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    if (key.character != 0) return std::string(1, static_cast<char>(key.character));
    return std::string{'\0', static_cast<char>(key.scan_code)};
}

}  // namespace stundenring
