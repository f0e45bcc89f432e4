// The terminal's input parser at its boundary: exact byte strings in, keys and clicks out.
#include "machines/terminal/input_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/scan_codes.h"

namespace stundenring::terminal {

// How GoogleTest shows an input in a failure.
void PrintTo(const ParsedInput& input, std::ostream* out) {
    *out << "{kind " << input.kind << ", char " << int(input.character) << ", scan "
         << int(input.scan_code) << ", cell " << input.column << "," << input.row
         << (input.pressed ? " down}" : " up}");
}

namespace {

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t start_ns = 1'000 * ms;

ParsedInput chr(std::uint8_t character) {
    return {ParsedInput::key, character};
}
ParsedInput scan(std::uint8_t scan_code) {
    return {ParsedInput::key, 0, scan_code};
}
ParsedInput click(int column, int row, bool pressed) {
    return {ParsedInput::click, 0, 0, column, row, pressed};
}
const ParsedInput break_request{ParsedInput::break_request};
const ParsedInput suspend_request{ParsedInput::suspend_request, 26};

std::vector<ParsedInput> take_all(InputParser& parser) {
    std::vector<ParsedInput> taken;
    while (parser.has_input())
        taken.push_back(parser.take());
    return taken;
}

// The bytes arrive together, and then nothing for a long while.
std::vector<ParsedInput> parse(const std::string& bytes) {
    InputParser parser;
    for (const char byte : bytes)
        parser.add(static_cast<std::uint8_t>(byte), start_ns);
    parser.timeout(start_ns + 1'000 * ms);
    EXPECT_FALSE(parser.deadline_ns().has_value());
    return take_all(parser);
}

std::string hex(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        static constexpr char digits[] = "0123456789abcdef";
        const auto b = static_cast<std::uint8_t>(byte);
        text += {digits[b >> 4], digits[b & 15], ' '};
    }
    return text;
}

struct Case {
    std::string bytes;
    std::vector<ParsedInput> expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        EXPECT_EQ(parse(c.bytes), c.expected);
    }
}

TEST(InputParserTest, KeySequencesInTheirCommonForms) {
    check({
        // PuTTY's and rxvt's F1-F4, xterm's, vt220's and the Linux console's.
        {"\x1b[11~", {scan(scan::f1)}},
        {"\x1b[12~", {scan(scan::f2)}},
        {"\x1b[13~", {scan(scan::f3)}},
        {"\x1b[14~", {scan(scan::f4)}},
        {"\x1bOP", {scan(scan::f1)}},
        {"\x1bOS", {scan(scan::f4)}},
        {"\x1b[[A", {scan(scan::f1)}},
        {"\x1b[[E", {scan(scan::f5)}},
        {"\x1b[15~", {scan(scan::f5)}},
        {"\x1b[17~", {scan(scan::f6)}},
        {"\x1b[21~", {scan(scan::f10)}},
        {"\x1b[23~", {scan(scan::f11)}},
        {"\x1b[24~", {scan(scan::f12)}},
        // Cursor keys, normal and application mode.
        {"\x1b[A", {scan(scan::up)}},
        {"\x1b[B", {scan(scan::down)}},
        {"\x1b[C", {scan(scan::right)}},
        {"\x1b[D", {scan(scan::left)}},
        {"\x1bOA", {scan(scan::up)}},
        {"\x1bOD", {scan(scan::left)}},
        // Home and End in every form terminals use, with and without terminfo.
        {"\x1b[H", {scan(scan::home)}},
        {"\x1b[F", {scan(scan::end)}},
        {"\x1bOH", {scan(scan::home)}},
        {"\x1bOF", {scan(scan::end)}},
        {"\x1b[1~", {scan(scan::home)}},
        {"\x1b[4~", {scan(scan::end)}},
        {"\x1b[7~", {scan(scan::home)}},
        {"\x1b[8~", {scan(scan::end)}},
        {"\x1bOw", {scan(scan::home)}},
        {"\x1bOq", {scan(scan::end)}},
        {"\x1bOy", {scan(scan::page_up)}},
        {"\x1bOs", {scan(scan::page_down)}},
        {"\x1b[2~", {scan(scan::insert)}},
        {"\x1b[3~", {scan(scan::del)}},
        {"\x1b[5~", {scan(scan::page_up)}},
        {"\x1b[6~", {scan(scan::page_down)}},
        {"\x1bOM", {chr(13)}},  // the keypad's Enter
        // Shift and Ctrl leave these keys as they are; Alt gives the PC's Alt scan codes.
        {"\x1b[1;2A", {scan(scan::up)}},
        {"\x1b[1;5D", {scan(scan::left)}},
        {"\x1b[1;2P", {scan(scan::f1)}},
        {"\x1b[3;5~", {scan(scan::del)}},
        {"\x1b[1;3A", {scan(0x98)}},
        {"\x1b[15;3~", {scan(0x6C)}},
        {"\x1b[1;9H", {scan(0x97)}},  // Meta counts as Alt
        {"\x1b\x1b[A", {scan(0x98)}},
        {"\x1bO5A", {scan(scan::up)}},
    });
}

TEST(InputParserTest, RepliesReportsAndUnknownSequencesDoNothing) {
    check({
        {"\x1b[?62;1c", {}},    // device attributes
        {"\x1b[>0;95;0c", {}},  // secondary device attributes
        {"\x1b[24;1R", {}},     // cursor position, not Shift+F3
        {"\x1b[1;2R", {scan(scan::f3)}},
        {"\x1b[27;5;49~", {}},  // xterm's modifyOtherKeys Ctrl+1
        {"\x1b[32;12;3M", {}},  // urxvt mouse report
        {"\x1b[200~", {}},      // bracketed paste
        {"\x1b[I", {}},         // focus
        {"\x1b[1;5E", {}},      // the keypad's centre
        {"\x1b[99~", {}},
        {"\x1b[1 q", {}},  // an intermediate byte
        {"\x1b[1;2;3;4;5;6;7;8;9;10~", {}},
        {"\x1b[" + std::string(100, '1') + "~A", {chr('A')}},
        {"\x1b]11;rgb:0000/0000/0000\x07", {}},  // OSC to BEL
        {"\x1b]0;title\x1b\\", {}},              // OSC to ST
        {"\x1bP1$r0m\x1b\\", {}},                // DCS
        {"\x1bP+r544e=787465726d\x1b\\", {}},
        {"\x1b_apc\x1b\\\x1bXsos\x1b\\\x1b^pm\x07", {}},
        {"\x1bOx", {}},  // the keypad's 8 in application mode
        // What follows a dropped sequence is read as itself.
        {"\x1b[?62;1c1", {chr('1')}},
        {"\x1b[24;1R2", {chr('2')}},
        {"\x1b]0;x\x07"
         "3",
         {chr('3')}},
        {"\x1b]0;x\x1b[A", {scan(scan::up)}},  // an Esc in a string that is not ST begins anew
        // A control byte inside a sequence ends it and counts as itself; Esc begins anew.
        {"\x1b[1\x03", {break_request}},
        {"\x1b[12\x1b[B", {scan(scan::down)}},
    });
}

TEST(InputParserTest, ABrokenSequenceIsDroppedWholeUpToItsFinalByte) {
    check({
        // C1 introducers, as a byte of their own and in UTF-8, begin a sequence.
        {"\x9b"
         "11~",
         {scan(scan::f1)}},
        {"\xc2\x9b"
         "24;1R",
         {}},
        {"\xc2\x9b"
         "A",
         {scan(scan::up)}},
        {"\x8f"
         "P",
         {scan(scan::f1)}},
        {"\xc2\x9d"
         "0;x\xc2\x9c",
         {}},
        {"\x9d"
         "0;x\x9c"
         "a",
         {chr('a')}},
        {"\xc2\x90"
         "1$r\x1b\\",
         {}},
        {"\xc2\x9d"
         "0;\xd0\x9c\x07",
         {}},  // a character whose last byte looks like ST is none
        {"\xc2\x85"
         "a",
         {chr('a')}},  // a C1 control that begins nothing
        // A byte beyond ASCII or an invalid one spoils the sequence up to its final byte.
        {"\x1b[<0;1\xff"
         "0;5M",
         {}},
        {"\x1b[1\xc3\xa4;2~", {}},
        {"\x1b[1\xc3\xa4", {}},
        {"\x1bO\xff"
         "2P",
         {}},
        {"\x1b[<0;1\xff"
         "0;5Ma",
         {chr('a')}},
        // A control inside acts as itself and spoils the sequence; Esc begins anew.
        {"\x1b[<0;2\r0;3M", {chr(13)}},
        {"\x1b[1\x03", {break_request}},
        {"\x1b[12\x1b[B", {scan(scan::down)}},
        {"\x1b[1\xff\x1b[B", {scan(scan::down)}},
        // CAN and SUB cancel it.
        {"\x1b[1\x18;2~", {chr(';'), chr('2'), chr('~')}},
        {"\x1b[1\x1a"
         "5",
         {chr('5')}},
        {"\x1b]0;x\x18"
         "6",
         {chr('6')}},
        // The Linux console's F1 to F5, and nothing for another letter.
        {"\x1b[[Z", {}},
        {"\x1b[[1Z", {}},
        {"\x1b[[B", {scan(scan::f2)}},
    });
}

TEST(InputParserTest, MouseReportsBecomeClicksAndAreTakenWhole) {
    check({
        // X10 and normal tracking: the button, column and row as bytes 32 higher, from 1.
        {"\x1b[M !!", {click(0, 0, true)}},
        {"\x1b[M#!!", {click(0, 0, false)}},
        {"\x1b[M 5%", {click(20, 4, true)}},
        {"\x1b[M@5%", {}},  // motion
        {"\x1b[M`5%", {}},  // the wheel
        {"\x1b[M!5%", {}},  // the middle button
        {"\x1b[M 11", {click(16, 16, true)}},
        {"\x1b[M 12x", {click(16, 17, true), chr('x')}},
        {"\x1b[M \x1b\x1b", {click(-6, -6, true)}},  // raw bytes, whatever they are
        {"\x1b[M 1", {}},  // a fragment: dropped whole when the rest never comes
        {"\x1b[M", {}},
        // SGR reports.
        {"\x1b[<0;12;3M", {click(11, 2, true)}},
        {"\x1b[<0;12;3m", {click(11, 2, false)}},
        {"\x1b[<4;1;1M", {click(0, 0, true)}},  // with Shift
        {"\x1b[<2;1;1M", {}},
        {"\x1b[<32;5;5M", {}},
        {"\x1b[<35;5;5M", {}},
        {"\x1b[<64;1;1M", {}},
        {"\x1b[<0;1M", {}},
        {"\x1b[<0;1;1~", {}},
    });
}

TEST(InputParserTest, EscAndAKeyIsThatKeyWithAlt) {
    check({
        {"\x1b"
         "1",
         {scan(0x78)}},
        {"\x1b"
         "2",
         {scan(0x79)}},
        {"\x1b"
         "0",
         {scan(0x81)}},
        {"\x1b"
         "a",
         {scan(0x1E)}},
        {"\x1b"
         "A",
         {scan(0x1E)}},
        {"\x1b"
         "z",
         {scan(0x2C)}},
        {"\x1b-", {scan(0x82)}},
        {"\x1b\r", {scan(0x1C)}},
        {"\x1b\x7f", {scan(0x0E)}},
        {"\x1b\t", {scan(0xA5)}},
        {"\x1b\x1b", {scan(0x01)}},
        {"\x1b\x1b\x1b", {scan(0x01), chr(27)}},
        {"\x1b!", {}},  // no Alt scan code on the PC
        {"\x1b ", {}},
        {"\x1b\xc3\xa4", {}},  // Alt+ä
        {"\x1b\x01", {}},
        {"\x1b\x03", {break_request}},
        {"\x1b\x1a", {suspend_request}},
        {"\x1b", {chr(27)}},      // alone: Esc
        {"\x1b[", {scan(0x1A)}},  // Alt+[
        {"\x1bO", {scan(0x18)}},  // Alt+O
        {"\x1bP", {scan(0x19)}},  // Alt+P
        {"\x1b"
         "1"
         "2",
         {scan(0x78), chr('2')}},
    });
}

TEST(InputParserTest, CharactersAndControls) {
    check({
        {"a", {chr('a')}},
        {" ", {chr(' ')}},
        {"\r", {chr(13)}},
        {"\n", {chr(10)}},
        {"\t", {chr(9)}},
        {"\x7f", {chr(8)}},
        {"\b", {chr(8)}},
        {"\x01", {chr(1)}},
        {"\x1a", {suspend_request}},  // Ctrl+Z, in its place among the keys
        {"a\x1a"
         "b",
         {chr('a'), suspend_request, chr('b')}},
        {"\x03", {break_request}},
        {std::string(1, '\0'), {}},
        {"\xc3\xa4\xc3\x9f\xc3\x9c", {chr(0x84), chr(0xE1), chr(0x9A)}},
        {"\xe2\x96\x88", {chr(0xDB)}},
        {"\xe2\x82\xac", {}},  // the euro sign: not in CP437
        {"\xf0\x9f\x98\x80", {}},
        {"\xc2\x9b"
         "31m",
         {}},  // C1 CSI and its sequence, not its characters
    });
}

TEST(InputParserTest, AnInvalidUtf8ByteIsDroppedAloneAndDecodingRestarts) {
    check({
        {"\xff\x41", {chr('A')}},
        {"\xc3\x41", {chr('A')}},
        {"\xe2\x82\x41", {chr('A')}},
        {"\xc0\x80\x41", {chr('A')}},
        {"\xed\xa0\x80\x41", {chr('A')}},
        {"\x80\x41", {chr('A')}},
        {"\xe0\x80\x80\x41", {chr('A')}},
        {"\xf4\x90\x80\x80\x41", {chr('A')}},
        {"\xf5\x41", {chr('A')}},
        {"\xc3\xc3\xa4", {chr(0x84)}},
        {"\xe2\x82\x1b[A", {scan(scan::up)}},
        {"\xc3", {}},
        {"\x9b"
         "5",
         {}},  // a C1 CSI byte
    });
}

TEST(InputParserTest, ASingleByteSetReadsItsUpperHalfAndItsC1Controls) {
    InputParser::UpperHalf latin1{};
    for (std::size_t i = 0; i < latin1.size(); ++i)
        latin1[i] = static_cast<char32_t>(0xA0 + i);
    latin1[0xA4 - 0xA0] = U'€';  // as in Latin-9
    const Case cases[] = {
        {"\xe4\xdf\xdc", {chr(0x84), chr(0xE1), chr(0x9A)}},  // ä ß Ü
        {"\xa4", {}},                                         // € is not in CP437
        {"\x9b"
         "11~",
         {scan(scan::f1)}},
        {"\x1b[1\xe4;2~", {}},
        {"\x1b\xe4", {}},  // Alt+ä
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        InputParser parser(latin1);
        for (const char byte : c.bytes)
            parser.add(static_cast<std::uint8_t>(byte), start_ns);
        parser.timeout(start_ns + 1'000 * ms);
        EXPECT_EQ(take_all(parser), c.expected);
    }
}

TEST(InputParserTest, TheEscapeDelayDecidesAtItsBoundary) {
    struct TimedCase {
        std::string first;
        std::int64_t gap_ns;
        std::string second;
        std::vector<ParsedInput> expected;
    };
    // A lone Esc or a UTF-8 character's first byte waits the escape delay; a sequence whose
    // introducer has come waits the sequence delay for its next byte.
    constexpr std::int64_t sequence_ms = sequence_delay_ns / ms;
    const TimedCase cases[] = {
        {"\x1b", 24 * ms, "1", {scan(0x78)}},
        {"\x1b", 25 * ms - 1, "1", {scan(0x78)}},
        {"\x1b", 25 * ms, "1", {chr(27), chr('1')}},
        {"\x1b", 26 * ms, "1", {chr(27), chr('1')}},
        {"\x1b[", 30 * ms, "11~", {scan(scan::f1)}},
        {"\x1b[", sequence_ms * ms - 1, "A", {scan(scan::up)}},
        {"\x1b[", sequence_ms * ms, "A", {scan(0x1A), chr('A')}},
        {"\x1b[1;", 400 * ms, "3A", {scan(0x98)}},
        {"\x1b[1;", sequence_ms * ms, "3A", {chr('3'), chr('A')}},
        {"\x1b[M ", 100 * ms, "!!", {click(0, 0, true)}},
        {"\x1b[M ", sequence_ms * ms, "!!", {chr('!'), chr('!')}},
        {"\x9b"
         "1",
         sequence_ms * ms,
         "1~",
         {chr('1'), chr('~')}},
        // Esc alone, then the rest of its sequence late: the rest is dropped, not typed.
        {"\x1b", 30 * ms, "[11~", {chr(27)}},
        {"\x1b", 30 * ms, "OP", {chr(27), chr('O'), chr('P')}},  // as likely typed
        {"\x1b", 30 * ms, "[[A", {chr(27)}},
        {"\x1b", 30 * ms, "[M !!", {chr(27)}},
        {"\x1b", 30 * ms, "[", {chr(27)}},
        {"\x1b", 25 * ms + sequence_delay_ns, "[A", {chr(27), chr('['), chr('A')}},
        {"\x1b", 30 * ms, "a[", {chr(27), chr('a'), chr('[')}},
        {"\xc3", 26 * ms, "\xa4", {}},
        {"\xc3", 24 * ms, "\xa4", {chr(0x84)}},
    };
    for (const TimedCase& c : cases) {
        SCOPED_TRACE(hex(c.first) + "| " + std::to_string(c.gap_ns) + " ns | " + hex(c.second));
        InputParser parser;
        for (const char byte : c.first)
            parser.add(static_cast<std::uint8_t>(byte), start_ns);
        const bool lone = c.first == "\x1b" || c.first == "\xc3";
        ASSERT_EQ(parser.deadline_ns(), start_ns + (lone ? escape_delay_ns : sequence_delay_ns));
        parser.timeout(start_ns + c.gap_ns);  // the machine woke, nothing had come yet
        for (const char byte : c.second)
            parser.add(static_cast<std::uint8_t>(byte), start_ns + c.gap_ns);
        parser.timeout(start_ns + c.gap_ns + 1'000 * ms);
        EXPECT_EQ(take_all(parser), c.expected);
    }
}

TEST(InputParserTest, FlushSettlesAtOnceAndNothingOpenHasNoDeadline) {
    InputParser parser;
    EXPECT_FALSE(parser.deadline_ns().has_value());
    parser.add('a', start_ns);
    EXPECT_FALSE(parser.deadline_ns().has_value());
    parser.add(0x1b, start_ns);
    parser.timeout(start_ns + escape_delay_ns - 1);
    EXPECT_EQ(take_all(parser), std::vector<ParsedInput>{chr('a')});
    parser.flush();
    EXPECT_EQ(take_all(parser), std::vector<ParsedInput>{chr(27)});
    EXPECT_FALSE(parser.deadline_ns().has_value());
}

}  // namespace
}  // namespace stundenring::terminal
