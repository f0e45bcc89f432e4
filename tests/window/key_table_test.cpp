// The window's key translations, as tables.
#include "machines/window/key_table.h"

#include <gtest/gtest.h>

#include <set>

namespace stundenring::window {
namespace {

KeyAction character_key(std::uint8_t character) {
    return {KeyAction::key, character, 0};
}
KeyAction scan_key(std::uint8_t scan_code) {
    return {KeyAction::key, 0, scan_code};
}
constexpr KeyAction toggle{KeyAction::toggle_full_screen};
constexpr KeyAction break_request{KeyAction::break_request};

TEST(WindowKeyTableTest, KeyDowns) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        std::uint16_t modifiers;
        KeyAction expected;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, scan_key(scan::left)},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, scan_key(scan::page_down)},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NUM, scan_key(scan::del)},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, scan_key(scan::f1)},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, scan_key(scan::f12)},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, character_key(13)},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, character_key(13)},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, character_key(27)},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, character_key(8)},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, character_key(9)},
        // Full screen, not keys.
        {SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, toggle},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, toggle},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT, toggle},
        // The break, never a character; Pause alone is nothing.
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, break_request},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL | KMOD_NUM, break_request},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, break_request},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, {}},
        // Ctrl+letter as the PC's control characters; not with AltGr, whose text comes anyway.
        {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, character_key(1)},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, character_key(26)},
        {SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, character_key(26)},  // a German Z
        {SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT, {}},
        // Alt combinations carry no character: the PC's Alt scan codes, or nothing.
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, scan_key(0x68)},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_RALT, scan_key(0x98)},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, scan_key(0x01)},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LALT, scan_key(0x0E)},
        {SDL_SCANCODE_1, SDLK_1, KMOD_LALT, {}},  // from the text input that follows
        {SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, {}},
        // The keypad: cursor keys while Num Lock is off, text while it is on.
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, scan_key(scan::home)},
        {SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NONE, scan_key(scan::page_down)},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, scan_key(scan::del)},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, {}},
        // Characters come from the text input, and some keys mean nothing.
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, {}},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, {}},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, {}},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, {}},
        {SDL_SCANCODE_F13, SDLK_F13, KMOD_NONE, {}},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        SCOPED_TRACE(c.modifiers);
        EXPECT_EQ(translate_key_down(c.scancode, c.keycode, c.modifiers), c.expected);
    }
}

TEST(WindowKeyTableTest, EveryKeyOnceAndEveryPcScanCodeReachable) {
    std::set<SDL_Scancode> keys;
    std::set<std::uint8_t> scan_codes;
    const auto take = [&](const auto& table) {
        for (const auto& [key, scan_code] : table) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(keys.insert(key).second);
            EXPECT_NE(scan_code, 0);
            scan_codes.insert(scan_code);
        }
    };
    take(scan_code_table);
    take(keypad_table);
    for (const auto& [key, character] : control_key_table) {
        EXPECT_TRUE(keys.insert(key).second);
        EXPECT_NE(character, 0);
    }
    const std::set<std::uint8_t> every_pc_key = {
        scan::f1,      scan::f2,        scan::f3,     scan::f4,    scan::f5,  scan::f6,
        scan::f7,      scan::f8,        scan::f9,     scan::f10,   scan::f11, scan::f12,
        scan::home,    scan::up,        scan::left,   scan::right, scan::end, scan::down,
        scan::page_up, scan::page_down, scan::insert, scan::del};
    EXPECT_EQ(scan_codes, every_pc_key);
}

TEST(WindowKeyTableTest, TextThatOnlyRepeatsAKeyWithCtrlOrAltIsThatCombination) {
    struct Case {
        SDL_Keycode keycode;
        std::uint16_t modifiers;
        const char* text;
        std::optional<KeyAction> expected;  // none: the text is typed text
    };
    const Case cases[] = {
        {SDLK_1, KMOD_LALT, "1", scan_key(0x78)},
        {SDLK_2, KMOD_LALT, "2", scan_key(0x79)},
        {SDLK_0, KMOD_LALT, "0", scan_key(0x81)},
        {SDLK_0, KMOD_RALT, "0", scan_key(0x81)},  // right Alt on a layout without AltGr
        {SDLK_a, KMOD_LALT, "a", scan_key(0x1E)},
        {SDLK_a, KMOD_LALT | KMOD_LSHIFT, "A", scan_key(0x1E)},
        {SDLK_1, KMOD_LCTRL, "1", KeyAction{}},
        {SDLK_1, KMOD_LCTRL | KMOD_LALT, "1", KeyAction{}},
        {SDLK_PERIOD, KMOD_LALT, ".", scan_key(0x34)},
        {SDLK_HASH, KMOD_LALT, "#", KeyAction{}},  // no PC scan code
        // AltGr's characters differ from the key's own: typed text.
        {SDLK_q, KMOD_RALT, "@", std::nullopt},
        {SDLK_7, KMOD_RALT, "{", std::nullopt},
        {SDLK_e, KMOD_RALT, "\xe2\x82\xac", std::nullopt},
        // Without Ctrl or Alt, or without a key press before it: typed text.
        {SDLK_1, KMOD_NONE, "1", std::nullopt},
        {SDLK_1, KMOD_LSHIFT, "!", std::nullopt},
        {SDLK_UNKNOWN, KMOD_LALT, "\xc3\xa4", std::nullopt},
        {SDLK_UNKNOWN, KMOD_NONE, "\xc3\xa4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.modifiers);
        EXPECT_EQ(translate_combination_text(c.keycode, c.modifiers, c.text), c.expected);
    }
}

// Every key of the main table arrives as itself, whatever the modifiers but Ctrl's and Alt's
// own meanings.
TEST(WindowKeyTableTest, TableKeysArriveAsScanCodes) {
    for (const auto& [key, scan_code] : scan_code_table) {
        if (key == SDL_SCANCODE_F11) continue;  // full screen
        SCOPED_TRACE(SDL_GetScancodeName(key));
        for (const std::uint16_t modifiers : {KMOD_NONE, KMOD_NUM, KMOD_SHIFT, KMOD_CAPS}) {
            EXPECT_EQ(translate_key_down(key, SDL_GetKeyFromScancode(key), modifiers),
                      scan_key(scan_code));
        }
    }
}

}  // namespace
}  // namespace stundenring::window
