// Turns the bytes a terminal sends into keys, clicks and the break: UTF-8 decoded, and every
// escape sequence taken whole. Pure: fed bytes and told the time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace stundenring::terminal {

struct ParsedInput {
    enum Kind { key, break_request, click } kind = key;
    std::uint8_t character = 0;  // key: a CP437 character, or 0 and a scan code
    std::uint8_t scan_code = 0;
    int column = 0, row = 0;  // click: the terminal cell, counted from 0
    bool pressed = false;     // click: the left button went down (else up)
    bool operator==(const ParsedInput&) const = default;
};

// How long a byte that may begin a longer sequence waits for the rest: Esc alone, or Esc and
// a key as that key with Alt.
inline constexpr std::int64_t escape_delay_ns = 25'000'000;

// ECMA-48 escape sequences: CSI and SS3 (parameters, intermediates, final byte) and the
// strings of OSC, DCS, SOS, PM and APC (up to ST or BEL). The known ones become keys or clicks,
// every other one is dropped whole. Esc followed within the delay by a key is that key with
// Alt: character 0 and the PC's scan code for it, or nothing where the PC has none. An invalid
// UTF-8 byte is dropped alone and decoding starts again at the next byte.
class InputParser {
public:
    // A byte that arrived at now_ns. A sequence still open from a byte the delay or longer
    // before is settled first.
    void add(std::uint8_t byte, std::int64_t now_ns);
    // Settles a sequence left open since the delay or longer before now_ns.
    void timeout(std::int64_t now_ns);
    // Settles whatever is open, as if the delay had passed.
    void flush();
    // When an open sequence will be settled if no byte comes; none when nothing is open.
    std::optional<std::int64_t> deadline_ns() const;

    bool has_input() const { return !parsed_.empty(); }
    // The oldest input parsed and not yet taken.
    ParsedInput take();

private:
    enum class State { ground, utf8, escape, csi, ss3, text, text_escape, x10_mouse, linux_key };

    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void control_sequence(std::uint8_t byte);
    void text_string(std::uint8_t byte);
    void x10_mouse(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void finish_csi(std::uint8_t final_byte);
    void finish_ss3(std::uint8_t final_byte);
    // Ends the open sequence without input and takes `byte` afresh.
    void abandon(std::uint8_t byte);
    void reset();

    void emit_character(char32_t character);
    void emit_scan_code(std::uint8_t plain, int modifiers);
    void emit_click(int column, int row, bool pressed);

    std::deque<ParsedInput> parsed_;
    State state_ = State::ground;
    bool alt_ = false;                // an Esc came before the key being read
    std::uint8_t introducer_ = 0;     // the byte after Esc that opened the sequence
    std::size_t sequence_bytes_ = 0;  // bytes after the introducer
    std::string parameters_;          // CSI and SS3 parameter bytes, bounded
    bool intermediates_ = false;
    bool malformed_ = false;
    char32_t code_point_ = 0;
    int continuation_bytes_ = 0;
    std::uint8_t lowest_ = 0x80, highest_ = 0xBF;  // the next continuation byte's range
    std::uint8_t mouse_bytes_[3] = {};
    std::int64_t last_byte_ns_ = 0;
};

}  // namespace stundenring::terminal
