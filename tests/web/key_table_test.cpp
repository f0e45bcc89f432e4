// The browser's key presses as the console's keys.
#include "machines/web/key_table.h"

#include <gtest/gtest.h>

#include <string>

namespace stundenring::web {
namespace {

// Checks two translations by table: a browser key press, given as its key and code strings with
// the modifiers, into a KeyAction, and pasted UTF-8 text into CP437 key bytes. The first test
// compares whole actions, the second only asks whether the press is taken from the browser, and
// the third covers the paste. The modifier constants are shared by the first two tests, so
// changing one changes what their rows mean.
constexpr Modifiers none{};
// The values stand in the order ctrl, alt, meta, shift; a swapped pair would still compile and
// would test another combination.
constexpr Modifiers ctrl{true, false, false};
constexpr Modifiers alt{false, true, false};
constexpr Modifiers alt_gr{true, true, false};  // as some systems report AltGr
constexpr Modifiers meta{false, false, true};
constexpr Modifiers ctrl_shift{true, false, false, true};

struct Case {
    const char* key;
    const char* code;
    Modifiers modifiers;
    KeyAction expected;
};

// Names the failing row, since the rows share one check: the row for Ctrl+Shift+C reads key "C"
// code KeyC +ctrl +shift.
std::string describe(const Case& c) {
    return std::string("key \"") + c.key + "\" code " + c.code +
           (c.modifiers.ctrl ? " +ctrl" : "") + (c.modifiers.alt ? " +alt" : "") +
           (c.modifiers.meta ? " +meta" : "") + (c.modifiers.shift ? " +shift" : "");
}

// Some rows differ in one input to pin what decides. Numpad7 gives the Home scan code or the
// character 7 depending on the key string alone, and Ctrl+C is a break for either case of the
// letter but nothing once Shift is held. An expected {} is not the same as KeyAction::ignore,
// which the euro sign gives.
TEST(WebKeyTable, TranslatesKeyPresses) {
    const Case cases[] = {
        // key            code            modifiers  action
        {"a", "KeyA", none, {KeyAction::key, 'a'}},
        {"A", "KeyA", none, {KeyAction::key, 'A'}},
        {" ", "Space", none, {KeyAction::key, ' '}},
        {"\xC3\xA4", "Quote", none, {KeyAction::key, 0x84}},   // ä
        {"\xC3\x9F", "Minus", none, {KeyAction::key, 0xE1}},   // ß
        {"\xC3\x9C", "BracketLeft", none, {KeyAction::key, 0x9A}},  // Ü
        {"@", "KeyQ", alt_gr, {KeyAction::key, '@'}},
        {"\xE2\x82\xAC", "KeyE", none, {KeyAction::ignore}},   // €, which CP437 lacks
        {"Enter", "Enter", none, {KeyAction::key, 13}},
        {"Enter", "NumpadEnter", none, {KeyAction::key, 13}},
        {"Escape", "Escape", none, {KeyAction::key, 27}},
        {"Backspace", "Backspace", none, {KeyAction::key, 8}},
        {"Tab", "Tab", none, {}},
        {"ArrowLeft", "ArrowLeft", none, {KeyAction::key, 0, scan::left}},
        {"Home", "Home", none, {KeyAction::key, 0, scan::home}},
        {"Delete", "Delete", none, {KeyAction::key, 0, scan::del}},
        {"Insert", "Insert", none, {KeyAction::key, 0, scan::insert}},
        {"F1", "F1", none, {}},  // no screen uses a function key: the browser's
        {"F5", "F5", none, {}},  // reloading
        {"F10", "F10", none, {}},
        {"F12", "F12", none, {}},  // its tools
        {"Home", "Numpad7", none, {KeyAction::key, 0, scan::home}},  // Num Lock off
        {"7", "Numpad7", none, {KeyAction::key, '7'}},               // Num Lock on
        {"F11", "F11", none, {KeyAction::toggle_full_screen}},
        {"Enter", "Enter", alt, {KeyAction::toggle_full_screen}},
        {"c", "KeyC", ctrl, {KeyAction::break_request}},
        {"C", "KeyC", ctrl, {KeyAction::break_request}},
        {"C", "KeyC", ctrl_shift, {}},
        {"Pause", "Pause", ctrl, {KeyAction::break_request}},
        {"Cancel", "Pause", ctrl, {KeyAction::break_request}},
        {"a", "KeyA", ctrl, {}},
        {"r", "KeyR", ctrl, {}},
        {"1", "Digit1", ctrl, {}},
        {"Enter", "Enter", ctrl, {}},
        {"Home", "Home", alt_gr, {}},
        {"ArrowLeft", "ArrowLeft", ctrl, {}},
        {"x", "KeyX", alt, {}},
        {"ArrowLeft", "ArrowLeft", alt, {}},
        {"r", "KeyR", meta, {}},
        {"Shift", "ShiftLeft", none, {}},
        {"Dead", "BracketRight", none, {}},
        {"Unidentified", "", none, {}},
        {"", "", none, {}},
        {"\xC3", "KeyA", none, {}},  // a cut-off sequence is no character
    };
    for (const Case& c : cases) {
        const KeyAction action = translate_key_down(c.key, c.code, c.modifiers);
        // EXPECT lets the remaining rows run after a failure. int{} prints the bytes as numbers,
        // so that 13 or 0x84 (shown as 132) can be read in the message.
        EXPECT_EQ(action, c.expected) << describe(c) << ": kind " << action.kind << ", character "
                                      << int{action.character} << ", scan code "
                                      << int{action.scan_code};
    }
}

// The euro sign shows the difference between the two empty results: its action is ignore, which
// types nothing but is still taken, while Tab, F5 and Ctrl+R give the default action and stay with
// the browser.
TEST(WebKeyTable, TakesFromTheBrowserWhatThePageUses) {
    EXPECT_TRUE(translate_key_down(" ", "Space", none).taken());  // no scrolling
    EXPECT_TRUE(translate_key_down("Backspace", "Backspace", none).taken());  // no going back
    EXPECT_FALSE(translate_key_down("Tab", "Tab", none).taken());  // the focus may leave
    EXPECT_FALSE(translate_key_down("F5", "F5", none).taken());
    EXPECT_TRUE(translate_key_down("F11", "F11", none).taken());
    EXPECT_TRUE(translate_key_down("\xE2\x82\xAC", "KeyE", none).taken());
    EXPECT_FALSE(translate_key_down("r", "KeyR", meta).taken());
    EXPECT_FALSE(translate_key_down("r", "KeyR", ctrl).taken());
    EXPECT_FALSE(translate_key_down("ArrowLeft", "ArrowLeft", alt).taken());
}

TEST(WebKeyTable, PastedTextTypesItsKeys) {
    // A line end becomes one Return however it is written: the CR LF, the LF and the CR in the
    // third row give three Returns, not four. Characters without a key, here the euro sign, the
    // tab and 0x01, drop out and their neighbours close up.
    const std::pair<const char*, std::string> cases[] = {
        // pasted (UTF-8)           keys (CP437)
        {"", ""},
        {"12:30", "12:30"},
        {"a\r\nb\nc\rd", "a\rb\rc\rd"},
        {"\n\n", "\r\r"},
        {"\xC3\xA4\xC3\x9F\xE2\x82\xAC!", "\x84\xE1!"},  // ä ß, no €
        {"tab\there\x01", "tabhere"},
    };
    for (const auto& [pasted, keys] : cases) EXPECT_EQ(paste_keys(pasted), keys) << pasted;
}

}  // namespace
}  // namespace stundenring::web
