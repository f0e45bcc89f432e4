// The console's input queue and the limits of a wait.
#include "console/input_queue.h"

namespace stundenring {

// Buffers input in arrival order and hands it on in portions. begin_wait sets two budgets, add
// merges or appends what came in, and take spends the budgets. Before the first begin_wait both
// are zero, so take yields nothing.
void InputQueue::begin_wait(std::size_t keys) {
    keys_left_ = keys;
    events_left_ = events_per_wait;
}

void InputQueue::add(std::span<const InputEvent> events) {
    for (const InputEvent& event : events) {
        if (event.kind == InputEvent::typed) {
            if (event.keys.empty()) continue;
            if (!queue_.empty() && queue_.back().kind == InputEvent::typed)
                queue_.back().keys += event.keys;
            else
                queue_.push_back(event);
            continue;
        }
        if (event.kind == InputEvent::mouse) {
            // After a press at A, button_ and button_before_last_ differ, so the next held
            // position B gets its own entry; C then replaces B, and A survives.
            const bool move = event.left_button == button_ && button_ == button_before_last_;
            if (move && !queue_.empty() && queue_.back().kind == InputEvent::mouse) {
                queue_.back() = event;
                continue;
            }
            button_before_last_ = button_;
            button_ = event.left_button;
        }
        if (queue_.size() < queue_limit) queue_.push_back(event);
    }
}

std::optional<InputEvent> InputQueue::take() {
    if (queue_.empty() || events_left_ == 0) return std::nullopt;
    InputEvent& front = queue_.front();
    if (front.kind == InputEvent::key || front.kind == InputEvent::typed) {
        // The key stays at the front and holds back even mouse events behind it, so the order
        // carries over into the next wait.
        if (keys_left_ == 0) return std::nullopt;
        --keys_left_;
    }
    if (front.kind == InputEvent::typed) {
        // Copied out first, since pop_front below destroys the text.
        const InputEvent key{InputEvent::key, static_cast<std::uint8_t>(front.keys[typed_taken_])};
        if (++typed_taken_ == front.keys.size()) {
            typed_taken_ = 0;
            queue_.pop_front();
            --events_left_;
        }
        return key;
    }
    InputEvent taken = std::move(front);
    queue_.pop_front();
    --events_left_;
    return taken;
}

}  // namespace stundenring
