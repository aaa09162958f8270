// Passes at the VGA's 70.086 Hz on the animation clock, whatever the display's rate:
// a fixed-step accumulator fed with the animation callbacks' timestamps.

// Mode 13h: 800 x 449 dots a frame at 25.175 MHz.
export const PASS_MS = (800 * 449 * 1000) / 25175000;

// A gap this long is a pause (a hidden page, a stopped debugger), not a slow frame:
// the passes it missed are not made up.
export const PAUSE_MS = 250;

export function createPacer({ period = PASS_MS, pauseMs = PAUSE_MS } = {}) {
  let last = null; // timestamp of the previous callback
  let owed = 0; // time not yet covered by passes, ms
  return {
    // The number of passes to run at the animation callback of timestamp `now` (ms).
    due(now) {
      if (last === null || now - last > pauseMs || now < last) {
        // A start or a resume: one pass now, none for the time before.
        last = now;
        owed = 0;
        return 1;
      }
      owed += now - last;
      last = now;
      const n = Math.floor(owed / period);
      owed -= n * period;
      return n;
    },
    // Forget the clock, e.g. when the page was hidden: the next callback starts afresh.
    reset() {
      last = null;
      owed = 0;
    },
  };
}
