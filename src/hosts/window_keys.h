// What a host key press means: a DOS key for the program, or one of the window's
// own commands, which the program never sees.
#pragma once

#include <SDL.h>

#include <cstdint>

enum KeyKind {
    KEY_NONE,       // nothing by itself (a printable key: its character comes as text)
    KEY_CODE,       // one character code
    KEY_EXTENDED,   // 0, then the scan code
    KEY_FULLSCREEN, // Alt+Enter
    KEY_SCREENSHOT, // F12 or Print Screen
    KEY_HELP,       // F1: the help panel
    KEY_PAUSE,      // Pause: pause and resume
    KEY_POINTER,    // Ctrl+F10: let the pointer go, or take it back
};

struct KeyAction {
    KeyKind kind = KEY_NONE;
    uint8_t code = 0;
    bool brings_text = false; // the press also brings one character as text, to be dropped
};

// By physical key: the keypad acts as the grey keys whatever NumLock says, the space
// bar as keypad 5.
KeyAction key_action(SDL_Scancode scancode, uint16_t modifiers);
// The code a character of text input gives (-1 for none): printable ASCII, with `=`
// as `+` so that faster needs no Shift.
int text_key_code(unsigned char c);
