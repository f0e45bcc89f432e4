// The terminal's input parser: a state machine over ECMA-48 and UTF-8.
#include "machines/terminal/input_parser.h"

#include <algorithm>
#include <vector>

#include "console/scan_codes.h"
#include "machines/terminal/key_table.h"

namespace stundenring::terminal {

namespace {

constexpr std::uint8_t escape_byte = 0x1B, bell = 0x07, cancel = 0x18, substitute = 0x1A,
                       delete_byte = 0x7F, string_terminator = 0x9C, utf8_c1_lead = 0xC2;
// More parameter bytes than any key or mouse report needs: the sequence is not one of ours.
constexpr std::size_t parameters_limit = 16;
// Larger numbers than any key or cell needs all read as this.
constexpr int number_limit = 10'000;
// xterm's modifier parameter is 1 + these bits, among others for Shift and Ctrl, which leave
// the keys of our tables as they are.
constexpr int alt_bit = 2, meta_bit = 8;

template <typename Key, std::size_t size>
std::optional<std::uint8_t> find(const std::array<std::pair<Key, std::uint8_t>, size>& table,
                                 Key wanted) {
    for (const auto& [key, value] : table) {
        if (key == wanted) return value;
    }
    return std::nullopt;
}

// The numbers of "n;n;n" (an empty one is 0); nothing when other bytes are among them.
std::optional<std::vector<int>> numbers(const std::string& parameters) {
    std::vector<int> result;
    if (parameters.empty()) return result;
    result.push_back(0);
    for (const char c : parameters) {
        if (c == ';') {
            result.push_back(0);
        } else if (c >= '0' && c <= '9') {
            result.back() = std::min(result.back() * 10 + (c - '0'), number_limit);
        } else {
            return std::nullopt;
        }
    }
    return result;
}

// The byte that ends a control sequence.
bool is_final_byte(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// The byte after Esc that a C1 introducer stands for; 0 for the C1 controls that begin
// nothing.
std::uint8_t introducer_of(char32_t control) {
    switch (control) {
        case 0x9B:
            return '[';  // CSI
        case 0x8F:
            return 'O';  // SS3
        case 0x9D:
            return ']';  // OSC
        case 0x90:
            return 'P';  // DCS
        case 0x98:
            return 'X';  // SOS
        case 0x9E:
            return '^';  // PM
        case 0x9F:
            return '_';  // APC
        default:
            return 0;
    }
}

// xterm's modifier parameter as bits; nothing for a value no key sends.
std::optional<int> modifier_bits(int parameter) {
    if (parameter < 1 || parameter > 16) return std::nullopt;
    return parameter - 1;
}

}  // namespace

void InputParser::add(std::uint8_t byte, std::int64_t now_ns) {
    timeout(now_ns);
    last_byte_ns_ = now_ns;
    switch (state_) {
        case State::ground:
            ground(byte);
            break;
        case State::utf8:
            utf8(byte);
            break;
        case State::escape:
            escape(byte);
            break;
        case State::csi:
        case State::ss3:
            control_sequence(byte);
            break;
        case State::text:
            text_string(byte);
            break;
        case State::text_escape:
            reset();
            if (byte != '\\') {  // not ST: the Esc began something new
                state_ = State::escape;
                escape(byte);
            }
            break;
        case State::x10_mouse:
            x10_mouse(byte);
            break;
        case State::linux_key:
            linux_key(byte);
            break;
        case State::spoilt:
            spoilt(byte);
            break;
    }
}

void InputParser::timeout(std::int64_t now_ns) {
    if (const auto deadline = deadline_ns(); deadline && now_ns >= *deadline) flush();
}

void InputParser::flush() {
    switch (state_) {
        case State::escape:
            emit_character(escape_byte);  // after Esc Esc, Alt+Esc
            late_rest_until_ns_ = last_byte_ns_ + sequence_delay_ns;
            break;
        case State::csi:
        case State::ss3:
        case State::text:
            // Esc and the introducer alone: that key with Alt (Esc [ is Alt+[).
            if (sequence_bytes_ == 0 && after_escape_) {
                alt_ = true;
                emit_character(introducer_);
            }
            break;
        default:
            break;  // the rest of the sequence never came: dropped
    }
    reset();
}

std::optional<std::int64_t> InputParser::deadline_ns() const {
    switch (state_) {
        case State::ground:
            return std::nullopt;
        case State::escape:
        case State::utf8:
            return last_byte_ns_ + escape_delay_ns;
        default:
            return last_byte_ns_ + sequence_delay_ns;
    }
}

bool InputParser::in_sequence() const {
    return state_ != State::ground && state_ != State::utf8 && state_ != State::escape;
}

ParsedInput InputParser::take() {
    const ParsedInput input = parsed_.front();
    parsed_.pop_front();
    return input;
}

void InputParser::reset() {
    state_ = State::ground;
    alt_ = false;
    introducer_ = 0;
    after_escape_ = false;
    sequence_bytes_ = 0;
    parameters_.clear();
    intermediates_ = false;
    malformed_ = false;
    last_text_byte_ = 0;
}

void InputParser::abandon(std::uint8_t byte) {
    reset();
    ground(byte);
}

void InputParser::ground(std::uint8_t byte) {
    const bool late_rest = last_byte_ns_ < late_rest_until_ns_;
    late_rest_until_ns_ = 0;
    // Only CSI's [: an O after Esc is as likely the start of a typed word.
    if (late_rest && byte == '[') {
        begin(byte, false);
        malformed_ = true;  // its Esc has been taken as Esc already
    } else if (byte == escape_byte) {
        state_ = State::escape;
    } else if (byte < 0x80) {
        emit_character(byte);
    } else if (byte < 0xA0) {
        c1_control(byte);  // never the start of a UTF-8 character
    } else if (upper_half_) {
        if (const char32_t character = (*upper_half_)[byte - 0xA0]) emit_character(character);
    } else {
        // The lead byte gives the number of continuation bytes and the range of the first:
        // no overlong forms, no surrogates, nothing beyond U+10FFFF.
        lowest_ = 0x80;
        highest_ = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            continuation_bytes_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            continuation_bytes_ = 2;
            if (byte == 0xE0) lowest_ = 0xA0;
            if (byte == 0xED) highest_ = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            continuation_bytes_ = 3;
            if (byte == 0xF0) lowest_ = 0x90;
            if (byte == 0xF4) highest_ = 0x8F;
        } else {
            alt_ = false;  // not a lead byte: dropped alone
            return;
        }
        code_point_ = byte & (0x3F >> continuation_bytes_);
        state_ = State::utf8;
    }
}

void InputParser::utf8(std::uint8_t byte) {
    if (byte >= 0x80 && byte <= 0xBF && (byte < lowest_ || byte > highest_)) {
        reset();  // a continuation byte out of range: dropped with the partial character
        return;
    }
    if (byte < lowest_ || byte > highest_) {
        abandon(byte);  // the partial character is dropped, the byte read afresh
        return;
    }
    code_point_ = code_point_ << 6 | (byte & 0x3F);
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (--continuation_bytes_ > 0) return;
    state_ = State::ground;
    if (code_point_ < 0xA0) {
        c1_control(code_point_);
    } else {
        emit_character(code_point_);
    }
}

void InputParser::c1_control(char32_t control) {
    alt_ = false;
    if (const std::uint8_t introducer = introducer_of(control)) begin(introducer, false);
}

void InputParser::begin(std::uint8_t introducer, bool after_escape) {
    switch (introducer) {
        case '[':
            state_ = State::csi;
            break;
        case 'O':
            state_ = State::ss3;
            break;
        default:
            state_ = State::text;
            break;
    }
    introducer_ = introducer;
    after_escape_ = after_escape;
    sequence_bytes_ = 0;
}

void InputParser::escape(std::uint8_t byte) {
    switch (byte) {
        case '[':  // CSI
        case 'O':  // SS3
        case ']':  // OSC
        case 'P':  // DCS
        case 'X':  // SOS
        case '^':  // PM
        case '_':  // APC
            begin(byte, true);
            return;
        case escape_byte:
            if (!alt_) {
                alt_ = true;  // Esc Esc: what follows comes with Alt
                return;
            }
            emit_character(escape_byte);  // Alt+Esc, and the third Esc begins anew
            state_ = State::escape;
            return;
        default:
            alt_ = true;
            state_ = State::ground;
            ground(byte);
            return;
    }
}

void InputParser::spoil(std::uint8_t byte) {
    if (byte == escape_byte) {
        reset();
        state_ = State::escape;
        return;
    }
    if (byte == cancel || byte == substitute) {
        reset();
        return;
    }
    reset();
    state_ = State::spoilt;
    if (byte < 0x20) emit_character(byte);
}

void InputParser::spoilt(std::uint8_t byte) {
    if (is_final_byte(byte)) {
        reset();
    } else if (byte < 0x20) {
        spoil(byte);
    }
}

void InputParser::linux_key(std::uint8_t byte) {
    if (!is_final_byte(byte)) {
        spoil(byte);
        return;
    }
    // Esc [ [ and a letter is one of the console's function keys, or nothing.
    const auto scan_code = find(linux_console_keys, static_cast<char>(byte));
    if (scan_code && !malformed_) emit_scan_code(*scan_code, 0);
    reset();
}

void InputParser::control_sequence(std::uint8_t byte) {
    if (byte == delete_byte) return;  // ignored inside sequences
    if (byte < 0x20 || byte >= 0x80) {
        spoil(byte);
        return;
    }
    ++sequence_bytes_;
    if (byte < 0x30) {
        intermediates_ = true;
        return;
    }
    if (byte < 0x40) {
        if (intermediates_ || parameters_.size() >= parameters_limit) {
            malformed_ = true;
        } else {
            parameters_ += static_cast<char>(byte);
        }
        return;
    }
    const bool bare = parameters_.empty() && !intermediates_;
    if (state_ == State::csi && bare && byte == 'M') {
        // X10 and normal mouse reports: three raw bytes follow.
        state_ = State::x10_mouse;
        sequence_bytes_ = 0;
        return;
    }
    if (state_ == State::csi && bare && byte == '[') {
        state_ = State::linux_key;
        return;
    }
    if (state_ == State::csi) {
        finish_csi(byte);
    } else {
        finish_ss3(byte);
    }
    reset();
}

void InputParser::x10_mouse(std::uint8_t byte) {
    mouse_bytes_[sequence_bytes_++] = byte;
    if (sequence_bytes_ < 3) return;
    // Each byte is 32 more than the value; cells count from 1.
    const int buttons = mouse_bytes_[0] - 32;
    const int column = mouse_bytes_[1] - 33, row = mouse_bytes_[2] - 33;
    const bool spoilt = malformed_;
    reset();
    if (spoilt) return;
    // Motion and the wheel are not clicks; a release names no button.
    if ((buttons & 0x60) != 0) return;
    if ((buttons & 3) == 0) emit_click(column, row, true);
    if ((buttons & 3) == 3) emit_click(column, row, false);
}

void InputParser::text_string(std::uint8_t byte) {
    // ST as a C1 byte of its own, or in UTF-8; not a continuation byte of another character.
    const bool terminator =
        byte == string_terminator && (last_text_byte_ < 0x80 || last_text_byte_ == utf8_c1_lead);
    last_text_byte_ = byte;
    if (byte == bell || byte == cancel || byte == substitute || terminator) {
        reset();
    } else if (byte == escape_byte) {
        state_ = State::text_escape;
    } else {
        ++sequence_bytes_;  // the string's content means nothing to us
    }
}

void InputParser::finish_csi(std::uint8_t final_byte) {
    if (malformed_ || intermediates_) return;
    if (parameters_.starts_with('<')) {
        // SGR mouse report: button;column;row, M for a press, m for a release.
        const auto values = numbers(parameters_.substr(1));
        if (!values || values->size() != 3 || (final_byte != 'M' && final_byte != 'm')) return;
        const int buttons = (*values)[0];
        if ((buttons & 0x63) == 0)
            emit_click((*values)[1] - 1, (*values)[2] - 1, final_byte == 'M');
        return;
    }
    const auto values = numbers(parameters_);
    if (!values) return;  // replies and private forms: ? > = and sub-parameters
    if (final_byte == '~') {
        if (values->empty() || values->size() > 2) return;
        const auto scan_code = find(tilde_keys, values->front());
        const auto modifiers = modifier_bits(values->size() == 2 ? (*values)[1] : 1);
        if (scan_code && modifiers) emit_scan_code(*scan_code, *modifiers);
        return;
    }
    const auto scan_code = find(letter_keys, static_cast<char>(final_byte));
    if (!scan_code) return;
    // Plain, or "1;m" with modifiers; anything else with such a final byte is a reply
    // (ESC [ 24 ; 1 R is a cursor position, not Shift+F3).
    if (values->empty()) {
        emit_scan_code(*scan_code, 0);
    } else if (values->size() == 2 && (*values)[0] == 1) {
        if (const auto modifiers = modifier_bits((*values)[1]))
            emit_scan_code(*scan_code, *modifiers);
    }
}

void InputParser::finish_ss3(std::uint8_t final_byte) {
    if (malformed_ || intermediates_) return;
    const auto values = numbers(parameters_);
    if (!values) return;
    // Older terminals put the modifier alone before the letter (ESC O 5 A).
    const auto modifiers = modifier_bits(values->empty() ? 1 : values->back());
    if (!modifiers) return;
    if (final_byte == 'M') {
        emit_character('\r');  // the keypad's Enter
    } else if (const auto scan_code = find(letter_keys, static_cast<char>(final_byte))) {
        emit_scan_code(*scan_code, *modifiers);
    } else if (const auto keypad = find(keypad_keys, static_cast<char>(final_byte))) {
        emit_scan_code(*keypad, *modifiers);
    }
}

void InputParser::emit_character(char32_t character) {
    const bool alt = alt_;
    alt_ = false;
    const KeyInput key = translate_character(character);
    if (key.kind == KeyInput::break_request) {
        parsed_.push_back(ParsedInput{ParsedInput::break_request});
    } else if (key.kind == KeyInput::suspend_request) {
        parsed_.push_back(ParsedInput{ParsedInput::suspend_request, key.character});
    } else if (key.kind == KeyInput::key && !alt) {
        parsed_.push_back(ParsedInput{ParsedInput::key, key.character});
    } else if (key.kind == KeyInput::key) {
        // Alt combinations carry no character: the PC's scan code, or nothing.
        if (const std::uint8_t scan_code = scan::alt_scan_code(key.character))
            parsed_.push_back(ParsedInput{ParsedInput::key, 0, scan_code});
    }
}

void InputParser::emit_scan_code(std::uint8_t plain, int modifiers) {
    const bool alt = alt_ || (modifiers & (alt_bit | meta_bit)) != 0;
    alt_ = false;
    parsed_.push_back(ParsedInput{ParsedInput::key, 0, scan::with_alt(plain, alt)});
}

void InputParser::emit_click(int column, int row, bool pressed) {
    alt_ = false;
    parsed_.push_back(ParsedInput{ParsedInput::click, 0, 0, column, row, pressed});
}

}  // namespace stundenring::terminal
