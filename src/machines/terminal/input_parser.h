// Turns the bytes a terminal sends into keys, clicks, the break and the suspend key: UTF-8 decoded,
// and every escape sequence taken whole. Pure: fed bytes and told the time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace stundenring::terminal {

struct ParsedInput {
    enum Kind { key, break_request, suspend_request, click } kind = key;
    // key: a CP437 character, or 0 and a scan code; suspend_request: the key's own character
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    int column = 0, row = 0;  // click: the terminal cell, counted from 0
    bool pressed = false;     // click: the left button went down (else up)
    bool operator==(const ParsedInput&) const = default;
};

// How long a byte that may begin a longer sequence waits for the rest: Esc alone, or Esc and
// a key as that key with Alt; and a UTF-8 character's first byte.
inline constexpr std::int64_t escape_delay_ns = 25'000'000;
// How long a sequence whose introducer has come waits for its next byte: a remote terminal's
// link may split a key's sequence by far more than the escape delay, and a sequence cut short
// must not type its tail.
inline constexpr std::int64_t sequence_delay_ns = 500'000'000;

// ECMA-48 escape sequences: CSI and SS3 (parameters, intermediates, final byte) and the
// strings of OSC, DCS, SOS, PM and APC (up to ST or BEL), introduced by Esc or by their C1
// control, as a byte of its own or in UTF-8. The known ones become keys or clicks, every other
// one is dropped whole, as DEC's terminals parse them: a byte that cannot belong to a sequence
// (a character beyond ASCII, an invalid byte) spoils it, and the rest up to its final byte is
// dropped with it; CAN and SUB cancel it; a control inside acts as itself, and Esc begins anew.
// Esc followed within the delay by a key is that key with Alt: character 0 and the PC's scan
// code for it, or nothing where the PC has none. A lone Esc settled as Esc, and then followed
// within the sequence delay by the [ of a control sequence, drops the rest of that sequence.
// An invalid UTF-8 byte is dropped alone and decoding starts again at the next byte.
class InputParser {
public:
    // The characters of the bytes 0xA0 to 0xFF of a single-byte character set (Latin-1,
    // Latin-9), 0 where it has none.
    using UpperHalf = std::array<char32_t, 96>;

    // Reading UTF-8.
    InputParser() = default;
    // Reading a single-byte character set: the bytes 0x80 to 0x9F are C1 controls, those
    // above are characters of the set.
    explicit InputParser(const UpperHalf& upper_half) : upper_half_(upper_half) {}

    // A byte that arrived at now_ns. A sequence still open from a byte the delay or longer
    // before is settled first.
    void add(std::uint8_t byte, std::int64_t now_ns);
    // Settles a sequence left open since the delay or longer before now_ns.
    void timeout(std::int64_t now_ns);
    // Settles whatever is open, as if the delay had passed.
    void flush();
    // When an open sequence will be settled if no byte comes; none when nothing is open.
    std::optional<std::int64_t> deadline_ns() const;
    // Inside an escape sequence or string, past its introducer: no byte makes a character now.
    bool in_sequence() const;

    bool has_input() const { return !parsed_.empty(); }
    // How many inputs are parsed and not yet taken.
    std::size_t waiting() const { return parsed_.size(); }
    // The oldest input parsed and not yet taken.
    ParsedInput take();

private:
    enum class State {
        ground,
        utf8,
        escape,
        csi,
        ss3,
        text,
        text_escape,
        x10_mouse,
        linux_key,
        spoilt  // a spoilt control sequence, dropped up to its final byte
    };

    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void control_sequence(std::uint8_t byte);
    void text_string(std::uint8_t byte);
    void x10_mouse(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void finish_csi(std::uint8_t final_byte);
    void finish_ss3(std::uint8_t final_byte);
    void linux_key(std::uint8_t byte);
    void spoilt(std::uint8_t byte);
    // A C1 control, as a byte or a decoded character: an introducer opens its sequence.
    void c1_control(char32_t control);
    void begin(std::uint8_t introducer, bool after_escape);
    // A byte that cannot belong to the open control sequence: Esc begins anew, CAN and SUB
    // cancel, another control acts as itself; the sequence is dropped up to its final byte.
    void spoil(std::uint8_t byte);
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
    bool after_escape_ = false;       // introduced by Esc, not by a C1 control
    std::size_t sequence_bytes_ = 0;  // bytes after the introducer
    std::string parameters_;          // CSI and SS3 parameter bytes, bounded
    bool intermediates_ = false;
    bool malformed_ = false;
    char32_t code_point_ = 0;
    int continuation_bytes_ = 0;
    std::uint8_t lowest_ = 0x80, highest_ = 0xBF;  // the next continuation byte's range
    std::uint8_t mouse_bytes_[3] = {};
    std::uint8_t last_text_byte_ = 0;  // in a string: the byte before, for its terminator
    std::int64_t last_byte_ns_ = 0;
    // Until then, an introducer in the ground state is the rest of a sequence whose Esc was
    // settled as Esc alone.
    std::int64_t late_rest_until_ns_ = 0;
    std::optional<UpperHalf> upper_half_;  // none: UTF-8
};

}  // namespace stundenring::terminal
