// What the machines handed over and the program has not taken yet, and how much of it a wait
// hands on: the input limits of every machine, in one place.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>

#include "console/machine.h"

namespace stundenring {

class InputQueue {
public:
    // Entries a wait hands on at most (a typed text counts once): all that has arrived, but
    // bounded so that a flood (a held key, a wild mouse) still lets the program run.
    static constexpr std::size_t events_per_wait = 256;
    // Beyond this many waiting entries, more are lost, as on a PC whose keyboard buffer is
    // full; a typed text is never cut short.
    static constexpr std::size_t queue_limit = 4096;

    // A wait begins in which the program takes at most `keys` keys.
    void begin_wait(std::size_t keys);
    // Queues what arrived after what waits already. Of a run of moves with the button held
    // or not, only the last position counts; a press or release is kept where it was.
    void add(std::span<const InputEvent> events);
    // The next thing this wait hands on (a typed text one key at a time), or none when the
    // queue is empty or the wait's limits are reached.
    std::optional<InputEvent> take();
    bool empty() const { return queue_.empty(); }
    // How many more keys this wait takes before they wait here: none while anything waits.
    std::size_t key_room() const { return queue_.empty() ? keys_left_ : 0; }

private:
    std::deque<InputEvent> queue_;
    std::size_t typed_taken_ = 0;  // keys of the front entry's text handed on already
    std::size_t keys_left_ = 0;
    std::size_t events_left_ = 0;
    bool button_ = false;              // the left button after everything added so far
    bool button_before_last_ = false;  // and before the last mouse event added
};

}  // namespace stundenring
