// The page's own logic, under node: the pacing of the passes, the key table and the
// console screen.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createPacer, PASS_MS } from '../../web/pacer.js';
import { translateKey } from '../../web/keys.js';
import { ConsoleScreen, cp437Char } from '../../web/console-view.js';
import { sharpSize } from '../../web/sharp.js';
import { stickPosition } from '../../web/gamepad.js';

// The passes an animation clock of `hz` gets in `seconds`, with its timestamps jittered
// by up to a millisecond as browsers deliver them.
function passesAt(hz, seconds, jitter = 1) {
  const pacer = createPacer();
  let passes = 0;
  let seed = 1;
  for (let i = 0; i <= hz * seconds; i += 1) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    passes += pacer.due((i * 1000) / hz + (jitter * seed) / 2147483648);
  }
  return passes;
}

describe('pacer', () => {
  test('70.086 passes a second at any display rate', () => {
    for (const hz of [30, 50, 60, 75, 120, 144, 240]) {
      const passes = passesAt(hz, 60);
      assert.ok(Math.abs(passes - 60 * (1000 / PASS_MS)) <= 2, `${hz} Hz: ${passes} passes in 60 s`);
    }
  });

  test('a pause is not made up, and the pace goes on after it', () => {
    const pacer = createPacer();
    let t = 0;
    for (; t < 1000; t += 1000 / 60) pacer.due(t);
    assert.equal(pacer.due(t + 5000), 1, 'the first callback after a hidden page');
    let passes = 0;
    for (let s = t + 5000 + 1000 / 60; s < t + 6000; s += 1000 / 60) passes += pacer.due(s);
    assert.ok(Math.abs(passes - 70) <= 2, `${passes} passes in the second after it`);
    pacer.reset();
    assert.equal(pacer.due(t + 7000), 1, 'after a reset');
  });

  test('a slow frame is caught up, so that the pace holds', () => {
    const pacer = createPacer();
    pacer.due(0);
    assert.equal(pacer.due(100), 7, '100 ms owe seven passes of 14.27 ms');
  });
});

describe('keys', () => {
  const key = (code, k, mods = {}) => translateKey({ code, key: k, ...mods });
  test('the DOS codes of the window host, whatever the layout and NumLock', () => {
    const table = [
      // [code, key, modifiers, what the program gets]
      ['ArrowUp', 'ArrowUp', {}, { scan: 0x48 }],
      ['ArrowDown', 'ArrowDown', {}, { scan: 0x50 }],
      ['ArrowLeft', 'ArrowLeft', {}, { scan: 0x4b }],
      ['ArrowRight', 'ArrowRight', {}, { scan: 0x4d }],
      ['Numpad5', 'Clear', {}, { scan: 0x4c }], // NumLock off
      ['Numpad5', '5', {}, { scan: 0x4c }], // NumLock on
      ['Numpad8', '8', {}, { scan: 0x48 }],
      ['Numpad4', 'ArrowLeft', {}, { scan: 0x4b }],
      ['NumpadAdd', '+', {}, { code: 43 }],
      ['NumpadSubtract', '-', {}, { code: 45 }],
      ['Equal', '+', { shiftKey: true }, { code: 43 }], // US layout
      ['BracketRight', '+', {}, { code: 43 }], // German layout: "+" has a key of its own
      ['Equal', '=', {}, { code: 43 }], // "=" acts as "+"
      ['Space', ' ', {}, { scan: 0x4c }], // the space bar stops, as keypad 5
      ['KeyQ', 'a', {}, { code: 97 }], // French layout: "a" where US has "q"
      ['KeyA', 'A', { shiftKey: true }, { code: 65 }],
      ['Escape', 'Escape', {}, { code: 27 }],
      ['Enter', 'Enter', {}, { code: 13 }],
      ['NumpadEnter', 'Enter', {}, { code: 13 }],
      ['KeyQ', '@', { ctrlKey: true, altKey: true }, { code: 64 }], // AltGr
      ['KeyÉ', 'é', {}, null], // no code outside ASCII
      ['KeyM', 'm', { altKey: true }, null], // the browser's menus
      ['KeyM', 'm', { metaKey: true }, null],
      ['ShiftLeft', 'Shift', { shiftKey: true }, null],
    ];
    for (const [code, k, mods, want] of table) {
      const got = key(code, k, mods);
      if (want === null) {
        assert.equal(got, null, `${code} ${k}`);
      } else {
        assert.deepEqual({ code: got?.code, scan: got?.scan }, { code: want.code, scan: want.scan },
          `${code} ${k}`);
        assert.equal(got.browser, false, `${code} ${k} is the program's alone`);
      }
    }
  });

  test('keys that keep their browser action still reach the program', () => {
    assert.deepEqual(key('KeyR', 'r', { ctrlKey: true }), { code: 18, browser: true });
    assert.deepEqual(key('F5', 'F5'), { scan: 0x3f, browser: true });
    assert.deepEqual(key('Tab', 'Tab'), { code: 9, browser: true });
    assert.equal(key('Digit1', '1', { isComposing: true, }), null);
  });
});

describe('console screen', () => {
  const bytes = (s) => Array.from(s, (c) => c.charCodeAt(0));
  test('progress values are written over in place', () => {
    const screen = new ConsoleScreen();
    screen.write(bytes('  Altitude map:     0 %'));
    for (const v of ['  1', ' 25', '100']) screen.write(bytes(`\b\b\b\b\b${v} %`));
    screen.write(bytes('\b\b\b\b\bdone \n'));
    assert.equal(screen.text(), '  Altitude map:   done \n');
  });

  test('a full line moves the cursor on, as the title line and the rule rely on', () => {
    const screen = new ConsoleScreen();
    screen.write(bytes(`\n${'T'.repeat(80)}`));
    screen.write(new Array(80).fill(0xc4));
    screen.write(bytes('\nMoves'));
    assert.deepEqual(screen.text().split('\n'), ['', 'T'.repeat(80), '─'.repeat(80), '', 'Moves']);
  });

  test('code page 437 as the console of the other hosts shows it', () => {
    const source = readFileSync(new URL('../../src/machine/console.cpp', import.meta.url), 'utf8');
    const table = source.slice(source.indexOf('CP437_HIGH[128]'));
    const codes = table.slice(0, table.indexOf('};')).match(/0x[0-9A-F]{4}/g).map(Number);
    assert.equal(codes.length, 128);
    codes.forEach((c, i) => assert.equal(cp437Char(0x80 + i).codePointAt(0), c, `byte ${0x80 + i}`));
  });
});

describe('the sharp view\'s size', () => {
  test('the canvas\'s device pixels, scaled down to fit 1440 x 1080', () => {
    const cases = [
      // CSS width, height, device pixel ratio, picture
      [640, 480, 1, [640, 480]],
      [640, 480, 1.5, [960, 720]],
      [1000, 750, 2, [1440, 1080]],
      [1600, 1200, 1, [1440, 1080]],
      [1800, 1200, 1, [1440, 960]], // the tighter of the two limits
      [30, 20, 1, [64, 40]],
    ];
    for (const [w, h, ratio, want] of cases) {
      assert.deepEqual(sharpSize(w, h, ratio), want, `${w} x ${h} at ${ratio}`);
    }
  });
});

describe('gamepad stick', () => {
  test('deflection onto the driver around its centre, a dead zone, the range clamped', () => {
    const table = [
      // [dx, dy, the driver's position (null: at rest)]
      [0, 0, null],
      [0.2, -0.24, null], // inside the dead zone on both axes
      [1, 0, { x: 639, y: 100 }],
      [-1, 0, { x: 0, y: 100 }],
      [0.5, -0.5, { x: 480, y: 50 }],
      [0.1, 1, { x: 320, y: 199 }], // one axis at rest, the other not
      [1.2, -1.3, { x: 639, y: 0 }], // beyond the stick's range
    ];
    for (const [dx, dy, want] of table) assert.deepEqual(stickPosition(dx, dy), want, `${dx}, ${dy}`);
  });
});
