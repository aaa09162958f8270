// Gamepads in the standard layout, as the window edition reads them: the left stick
// steers as the mouse does, buttons give the program's keys. Polled at each animation
// frame, so a gamepad plugged in mid-flight works from its first frame.

export const DEAD_ZONE = 0.25;

// Standard-layout button index: what it gives. `code`/`scan` are the program's keys;
// `host` is the page's own action.
export const BUTTONS = {
  0: { code: 97 }, // A / south: autopilot
  1: { scan: 0x4c }, // B / east: stop
  2: { code: 109 }, // X / west: map view
  3: { code: 112 }, // Y / north: next palette
  5: { code: 43 }, // right shoulder: faster
  4: { code: 45 }, // left shoulder: slower
  12: { code: 102 }, // d-pad up: field of view
  13: { code: 103 }, // d-pad down: gravity
  9: { host: 'pause' }, // Start
  8: { code: 27 }, // Back / Select: land
};

// The mouse driver's position for a stick at (dx, dy), each -1..1; null inside the dead zone.
export function stickPosition(dx, dy) {
  const x = Math.abs(dx) < DEAD_ZONE ? 0 : dx;
  const y = Math.abs(dy) < DEAD_ZONE ? 0 : dy;
  if (x === 0 && y === 0) return null;
  const clamp = (v, hi) => Math.min(hi, Math.max(0, v));
  return { x: clamp(Math.round(320 + x * 320), 639), y: clamp(Math.round(100 + y * 100), 199) };
}

// Follows the gamepads: calls act({ button }) on each press and steer(position) while a
// stick is deflected, and steer(null) once when it comes back to rest.
export function createGamepads(act, steer) {
  const pressed = new Map(); // gamepad index: the buttons held at the last poll
  const deflected = new Set();
  return function poll() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad || !pad.connected) continue;
      const before = pressed.get(pad.index) ?? [];
      const now = pad.buttons.map((b) => b.pressed);
      now.forEach((down, i) => {
        if (down && !before[i] && i in BUTTONS) act(BUTTONS[i]);
      });
      pressed.set(pad.index, now);
      const at = pad.axes.length >= 2 ? stickPosition(pad.axes[0], pad.axes[1]) : null;
      if (at) {
        deflected.add(pad.index);
        steer(at);
      } else if (deflected.delete(pad.index)) {
        steer(null);
      }
    }
  };
}
