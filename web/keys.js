// Keyboard events as the DOS keyboard buffer gets them, the same table as the window
// host's: keys without a character come from KeyboardEvent.code (the key's place,
// whatever the layout), characters from KeyboardEvent.key (so "+" works on any layout).

// Scan codes that DOS gives after a 0, by KeyboardEvent.code. The keypad acts as the
// grey keys whatever NumLock says: the program has no use for digits.
const EXTENDED = {
  ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d,
  Home: 0x47, End: 0x4f, PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  Numpad8: 0x48, Numpad2: 0x50, Numpad4: 0x4b, Numpad6: 0x4d, Numpad5: 0x4c,
  Numpad7: 0x47, Numpad1: 0x4f, Numpad9: 0x49, Numpad3: 0x51, Numpad0: 0x52,
  NumpadDecimal: 0x53,
  F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42,
  F9: 0x43, F10: 0x44, F11: 0x85, F12: 0x86,
};

// Keys with a code of their own but no printable character.
const CONTROL = { Escape: 27, Enter: 13, NumpadEnter: 13, Backspace: 8, Tab: 9 };

const KEYPAD_5 = 0x4c;

// What one keydown gives the program: { code } for a character code, { scan } for 0 and
// a scan code, or null for nothing. `browser` is true when the browser's own action
// (reload, fullscreen, focus moves, shortcuts) should still happen.
export function translateKey(e) {
  if (e.isComposing) return null;
  if (e.metaKey) return null; // the system's and the browser's shortcuts
  if (e.code in CONTROL) return { code: CONTROL[e.code], browser: e.code === 'Tab' };
  if (e.code in EXTENDED) {
    return { scan: EXTENDED[e.code], browser: e.code.startsWith('F') };
  }
  // Alt alone makes menu shortcuts; Ctrl with Alt is AltGr, which types characters.
  if (e.altKey && !e.ctrlKey) return null;
  if (e.ctrlKey && !e.altKey) {
    // Control with a letter gives its control code, as on DOS; the browser keeps the shortcut.
    const m = /^Key([A-Z])$/.exec(e.code);
    return m ? { code: m[1].charCodeAt(0) - 64, browser: true } : null;
  }
  const key = e.key;
  if (typeof key !== 'string' || key.length !== 1) return null;
  const c = key.charCodeAt(0);
  if (c < 32 || c > 126) return null; // only ASCII has a code here
  if (key === ' ') return { scan: KEYPAD_5, browser: false }; // stop, without a keypad
  if (key === '=') return { code: 43, browser: false }; // "+" without Shift
  return { code: c, browser: false };
}
