// The CP437 table and the conversions to and from UTF-8.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

namespace stundenring {
namespace {

// Checks the table that gives each CP437 byte a Unicode character, and the conversions built
// around it. Single entries are compared first, then the whole table is walked to show that it can
// be reversed and that its characters suit a grid of cells. The last tests convert whole texts,
// where a character without a byte is left out and the rest goes on.
TEST(Cp437Test, TableEntries) {
    struct Case {
        std::uint8_t byte;
        char32_t code_point;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0E, U'\u266B'},
        {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
        {0x7F, U'\u2302'}, {0x81, U'ü'},      {0x84, U'ä'},      {0x8E, U'Ä'},
        {0x94, U'ö'},      {0x99, U'Ö'},      {0x9A, U'Ü'},      {0xE1, U'ß'},
        {0xB3, U'│'},      {0xDB, U'█'},      {0xE6, U'µ'},      {0xFE, U'■'},
        {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.byte});
        EXPECT_EQ(cp437_to_unicode(c.byte), c.code_point);
    }
}

// Bytes 0x00 and 0x20 share the blank, so 256 bytes give 255 different characters, and 0x00 is the
// one byte that does not come back as itself.
TEST(Cp437Test, EveryByteShowsItsOwnCharacterAndComesBack) {
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char32_t c = cp437_to_unicode(static_cast<std::uint8_t>(byte));
        // The gap from 0x7F to 0x9F holds DEL and the C1 control codes.
        EXPECT_TRUE(c >= 0x20 && (c < 0x7F || c >= 0xA0)) << "no control code is shown";
        seen.insert(c);
        // 0x00 shows the blank of 0x20, and the blank comes back as 0x20.
        EXPECT_EQ(unicode_to_cp437(c), byte == 0 ? 0x20 : byte);
    }
    EXPECT_EQ(seen.size(), 255u);
}

// No lookalikes are offered: β has no byte although ß, a different character, has 0xE1. U+007F has
// none either, since byte 0x7F shows the house U+2302.
TEST(Cp437Test, WhatCp437CannotShowHasNoByte) {
    for (const char32_t c : {U'\0', U'\n', U'\x7F', U'€', U'β', U'\u4E00', U'\U0001F600'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(unicode_to_cp437(c), std::nullopt);
    }
}

TEST(Cp437Test, EveryCharacterIsOneCellWide) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    // wcwidth judges by the current locale, and in the plain C locale it could reject characters
    // beyond ASCII. If this locale is not installed the test stops here, with the old one still in
    // force.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437_to_unicode(static_cast<std::uint8_t>(byte)))),
                  1);
    }
    // The locale belongs to the whole process, so later tests would otherwise run with this one.
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(Cp437Test, TextsBothWays) {
    struct Case {
        std::string_view cp437;
        std::string_view utf8;
    };
    // One literal is split after \xe1 because a hex escape takes every hex digit that follows, and
    // the letter e is one.
    const Case cases[] = {
        {"", ""},
        {"Bitte ausw\x84hlen!", "Bitte auswählen!"},
        {"Gr\x94\xe1"
         "e \x8e\x99\x9a",
         "Größe ÄÖÜ"},
        {"\x01\x7f\xdb\xb0", "☺⌂█░"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8);
        EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437);
    }
}

// A broken sequence costs only its own bytes, and reading resumes at the next byte that can start
// a character. After the lead byte 0xC3 the 0x28 is no continuation, so it is read afresh as "(".
TEST(Cp437Test, Utf8ThatCp437CannotTakeIsDropped) {
    struct Case {
        std::string_view utf8;
        std::string_view cp437;
    };
    const Case cases[] = {
        {"a€b", "ab"},                         // no such character
        {"a\xC3", "a"},                        // cut short
        {"\x80x", "x"},                        // stray continuation byte
        {"\xC0\xA0x", "x"},                    // overlong blank
        {"\xED\xA0\x80x", "x"},                // surrogate
        {"\xF4\x90\x80\x80x", "x"},            // past U+10FFFF
        {"\xC3\x28", "("},                     // a lead byte without its continuation
        {"\xF0\x9F\x98\x80\xC3\xBC", "\x81"},  // an emoji, then ü
        {"\n\t", ""},                          // control codes are no characters here
    };
    for (const Case& c : cases) {
        // Prints unreadable bytes as escapes, so a failure message does not itself carry malformed
        // UTF-8.
        SCOPED_TRACE(::testing::PrintToString(c.utf8));
        EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437);
    }
}

}  // namespace
}  // namespace stundenring
