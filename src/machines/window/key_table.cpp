// The window's key translations.
#include "machines/window/key_table.h"

namespace stundenring::window {

namespace {

// The pointer leads into the table itself, so the table must outlive it; null means the key is not
// listed.
template <std::size_t size>
const std::uint8_t* find(const std::array<std::pair<SDL_Scancode, std::uint8_t>, size>& table,
                         SDL_Scancode scancode) {
    for (const auto& [key, value] : table) {
        if (key == scancode) return &value;
    }
    return nullptr;
}

}  // namespace

// The order of the tests decides: Alt+Enter must be caught before Enter gives its character 13,
// and Ctrl+C before the letters, where it would become control character 3.
KeyAction translate_key_down(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
    if (scancode == SDL_SCANCODE_F11 || (alt && enter)) return {KeyAction::toggle_full_screen};
    // Ctrl+Break and Ctrl+C: the break flag, never a character.
    if (ctrl && (scancode == SDL_SCANCODE_PAUSE || keycode == SDLK_c))
        return {KeyAction::break_request};
    // Ctrl with a letter gives the PC's control character (Ctrl+A is 1); the text input
    // drops those. Alt stays out, as AltGr may come with Ctrl.
    if (ctrl && !alt && keycode >= SDLK_a && keycode <= SDLK_z)
        return {KeyAction::key, static_cast<std::uint8_t>(keycode - SDLK_a + 1)};
    // Ctrl does not matter here: Ctrl+Backspace still gives 8.
    if (const std::uint8_t* character = find(control_key_table, scancode)) {
        if (!alt) return {KeyAction::key, *character};
        // Alt combinations carry no character.
        if (const std::uint8_t scan_code = scan::alt_scan_code(*character))
            return {KeyAction::key, 0, scan_code};
        // A zero from alt_scan_code means the combination has no code, and the press does nothing.
        return {};
    }
    if (const std::uint8_t* scan_code = find(scan_code_table, scancode))
        return {KeyAction::key, 0, scan::with_alt(*scan_code, alt)};
    // Num Lock is tested here alone, so the separate arrow keys work in either state.
    if ((modifiers & KMOD_NUM) == 0) {
        if (const std::uint8_t* scan_code = find(keypad_table, scancode))
            return {KeyAction::key, 0, *scan_code};
    }
    return {};
}

// An empty optional leaves the text as typed text; a KeyAction of kind none swallows it.
std::optional<KeyAction> translate_combination_text(SDL_Keycode keycode, std::uint16_t modifiers,
                                                    std::string_view text) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    if (!ctrl && !alt) return std::nullopt;
    // Only a single ASCII byte can match; an umlaut has two bytes in UTF-8 and stays text.
    if (text.size() != 1 || keycode <= 0 || keycode >= 0x80) return std::nullopt;
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so Alt+Shift+A, with text "A" and keycode
    // 'a', still counts as the key's own character.
    const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
    if (lower(static_cast<unsigned char>(text[0])) != lower(keycode)) return std::nullopt;
    // Ctrl is tested first, so Ctrl+Alt with the key's own character gives nothing rather than a
    // scan code.
    if (ctrl) return KeyAction{};
    if (const std::uint8_t scan_code = scan::alt_scan_code(static_cast<std::uint8_t>(keycode)))
        return KeyAction{KeyAction::key, 0, scan_code};
    return KeyAction{};
}

}  // namespace stundenring::window
