// Host keys as DOS reports them: keys without a character give 0 and their scan code.
#include "hosts/window_keys.h"

namespace {

struct ScanKey {
    SDL_Scancode scancode;
    uint8_t scan; // the DOS scan code after the 0
};

// The grey keys and the keypad as the grey keys: the program has no use for digits,
// so NumLock is not asked. The space bar stops like keypad 5, for keyboards without one.
const ScanKey EXTENDED_KEYS[] = {
    {SDL_SCANCODE_UP, 0x48},        {SDL_SCANCODE_KP_8, 0x48},     {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_KP_2, 0x50},      {SDL_SCANCODE_LEFT, 0x4B},     {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},     {SDL_SCANCODE_KP_6, 0x4D},     {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_SPACE, 0x4C},     {SDL_SCANCODE_HOME, 0x47},     {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_END, 0x4F},       {SDL_SCANCODE_KP_1, 0x4F},     {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_KP_9, 0x49},      {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},    {SDL_SCANCODE_KP_0, 0x52},     {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_F11, 0x85},
};

struct CodeKey {
    SDL_Scancode scancode;
    uint8_t code;
};

const CodeKey CODE_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, 27},    {SDL_SCANCODE_RETURN, 13},       {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_BACKSPACE, 8},  {SDL_SCANCODE_TAB, 9},           {SDL_SCANCODE_KP_PLUS, '+'},
    {SDL_SCANCODE_KP_MINUS, '-'}, {SDL_SCANCODE_KP_MULTIPLY, '*'}, {SDL_SCANCODE_KP_DIVIDE, '/'},
};

// Keys whose press also brings a character of text (a digit, a sign, a blank).
bool brings_text(SDL_Scancode sc) {
    return sc == SDL_SCANCODE_SPACE ||
           (sc >= SDL_SCANCODE_KP_DIVIDE && sc <= SDL_SCANCODE_KP_PERIOD &&
            sc != SDL_SCANCODE_KP_ENTER);
}

} // namespace

KeyAction key_action(SDL_Scancode sc, uint16_t mod) {
    KeyAction a;
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
        a.kind = KEY_FULLSCREEN;
        return a;
    }
    if (sc == SDL_SCANCODE_F12 || sc == SDL_SCANCODE_PRINTSCREEN) {
        a.kind = KEY_SCREENSHOT;
        return a;
    }
    if (sc == SDL_SCANCODE_F1) {
        a.kind = KEY_HELP;
        return a;
    }
    if (sc == SDL_SCANCODE_PAUSE) {
        a.kind = KEY_PAUSE;
        return a;
    }
    if (sc == SDL_SCANCODE_F10 && (mod & KMOD_CTRL)) {
        a.kind = KEY_POINTER;
        return a;
    }
    a.brings_text = brings_text(sc);
    for (const CodeKey& k : CODE_KEYS)
        if (k.scancode == sc) {
            a.kind = KEY_CODE;
            a.code = k.code;
            return a;
        }
    for (const ScanKey& k : EXTENDED_KEYS)
        if (k.scancode == sc) {
            a.kind = KEY_EXTENDED;
            a.code = k.scan;
            return a;
        }
    a.brings_text = false;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        a.kind = KEY_EXTENDED;
        a.code = static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
        return a;
    }
    // Control with a letter gives its control code, as on DOS (no text arrives for it).
    if ((mod & KMOD_CTRL) && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        a.kind = KEY_CODE;
        a.code = static_cast<uint8_t>(1 + (sc - SDL_SCANCODE_A));
    }
    return a;
}

int text_key_code(unsigned char c) {
    if (c == '=')
        return '+';
    if (c >= 32 && c < 127)
        return c;
    return -1;
}
