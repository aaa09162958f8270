// The sharp view: the flight drawn by the high-resolution view at the canvas's device
// pixels (at most 1440 x 1080), on the page's one thread. Turned on and off by its
// button; while it is on, each frame the page shows is made at that size, and the
// detail (terrain samples per cell) is lowered while a picture takes longer than the
// budget, so that the passes keep their pace and the page its animation frames.
// The map view is shown as usual.

export const SHARP_MAX_WIDTH = 1440;
export const SHARP_MAX_HEIGHT = 1080;
const SHARP_MIN_WIDTH = 64;
const SHARP_MIN_HEIGHT = 40;
// Time for making and putting one picture, ms: the rest of a 60 Hz animation frame is
// left to the passes and to the page.
export const SHARP_BUDGET_MS = 9;

// The picture size for a canvas shown at cssWidth x cssHeight on a screen of `ratio`
// device pixels per CSS pixel: its device pixels, scaled down to fit the largest size.
export function sharpSize(cssWidth, cssHeight, ratio) {
  let w = Math.round(cssWidth * ratio);
  let h = Math.round(cssHeight * ratio);
  const scale = Math.min(1, SHARP_MAX_WIDTH / w, SHARP_MAX_HEIGHT / h);
  w = Math.max(SHARP_MIN_WIDTH, Math.floor(w * scale));
  h = Math.max(SHARP_MIN_HEIGHT, Math.floor(h * scale));
  return [w, h];
}

export function createSharpView({ program, canvas, context, button }) {
  let on = false;
  let width = 0;
  let height = 0;
  let detail = 0;
  let image = null;
  let slow = 0; // running mean of the picture's time, ms

  function target() {
    const r = canvas.getBoundingClientRect();
    return sharpSize(r.width || 320, r.height || 240, window.devicePixelRatio || 1);
  }

  function setCanvasSize(w, h) {
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }

  function startFrames() {
    [width, height] = target();
    detail = program._corvanta_sharp_default_detail(width);
    slow = 0;
    program._corvanta_sharp_start(width, height, detail);
  }

  function setOn(value) {
    on = value;
    button.setAttribute('aria-pressed', String(on));
    if (on) {
      startFrames();
    } else {
      program._corvanta_sharp_start(0, 0, 0);
      setCanvasSize(320, 200);
    }
  }
  button.addEventListener('click', () => setOn(!on));

  return {
    // A flight has started: its frames are noted from its first pass.
    start() {
      if (on) startFrames();
    },
    // Shows the last frame sharp; false when the page should show it as usual.
    draw() {
      if (!on) return false;
      const [w, h] = target();
      if (w !== width || h !== height) {
        width = w;
        height = h;
        detail = program._corvanta_sharp_default_detail(w);
        slow = 0;
        program._corvanta_sharp_resize(width, height, detail);
      }
      const t0 = performance.now();
      const pixels = program._corvanta_sharp_rgba();
      if (!pixels) {
        setCanvasSize(320, 200);
        return false;
      }
      setCanvasSize(width, height);
      if (!image || image.width !== width || image.height !== height) {
        image = context.createImageData(width, height);
      }
      image.data.set(program.HEAPU8.subarray(pixels, pixels + width * height * 4));
      context.putImageData(image, 0, 0);
      const took = performance.now() - t0;
      slow = slow === 0 ? took : slow * 0.9 + took * 0.1;
      if (slow > SHARP_BUDGET_MS && detail > 1) {
        detail -= 1;
        slow = 0;
        program._corvanta_sharp_resize(width, height, detail);
      }
      return true;
    },
    // For tests and tools: whether it is on, its size and detail, and the last frame's
    // palette indices.
    get on() {
      return on;
    },
    get size() {
      return [width, height, detail];
    },
    indices() {
      const p = program._corvanta_sharp_indices();
      return p ? program.HEAPU8.slice(p, p + width * height) : null;
    },
  };
}
