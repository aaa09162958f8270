// The page around the browser edition: it starts a flight (the start-up may hand
// control back at its delays and about once per animation frame), runs the passes at
// 70.086 Hz from its animation callback, shows the latched page in the canvas and the
// console in the text panel, and feeds keys and the pointer to the program.
import createCorvanta from './corvanta.js';
import { createPacer } from './pacer.js';
import { translateKey } from './keys.js';
import { ConsoleScreen } from './console-view.js';
import { flightFromLink } from './flight-link.js';
import { createSharpView } from './sharp.js';

const $ = (id) => document.getElementById(id);
const body = document.body;
const canvas = $('screen');
const context = canvas.getContext('2d', { alpha: false });
const image = context.createImageData(320, 200);
const consoleElement = $('console');
const PICTURE_BYTES = 320 * 200;
const DAC_BYTES = 768;
const MAP_LIMIT_BYTES = 16 * 1024 * 1024; // far above any 512 x 512 PCX file

// ---- what the link asks for --------------------------------------------------------

const notices = [];
// A whole number from lowest to highest, or -1 (with a notice saying `otherwise`).
function wholeNumber(params, name, lowest, highest, otherwise) {
  if (!params.has(name)) return -1;
  const text = params.get(name);
  if (/^\d{1,10}$/.test(text)) {
    const value = Number(text);
    if (value >= lowest && value <= highest) return value;
  }
  notices.push(`${name}=${text}: not a whole number from ${lowest} to ${highest}; ${otherwise}.`);
  return -1;
}
const params = new URLSearchParams(location.search);
const settings = {
  seed: wholeNumber(params, 'seed', 0, 31999, 'the world comes from the clock'), // -1: so it does
  frames: wholeNumber(params, 'frames', 1, 2147483647, 'the flight lasts until you land'), // -1: so
};
// A flight link replays its flight (its world, its start, its keys and mouse) and
// outweighs seed= and frames=; a link that cannot be replayed starts nothing.
let linkFlight = null; // the flight file's bytes while the link's flight is replayed
let linkRefused = false;
if (params.has('flight')) {
  try {
    linkFlight = await flightFromLink(params.get('flight'));
  } catch (error) {
    refuseLink(error.message);
  }
}
function refuseLink(why) {
  linkFlight = null;
  linkRefused = true;
  notices.push(`This flight link cannot be replayed: ${why}.`);
}

function showNotices() {
  const notice = $('notice');
  notice.hidden = notices.length === 0;
  notice.textContent = notices.join(' ');
  notice.title = notice.textContent;
  document.documentElement.style.setProperty('--notice', notices.length ? '1.9rem' : '0px');
}
showNotices();

// ---- the console ----------------------------------------------------------------------

const screen = new ConsoleScreen();
const consoleBefore = document.createTextNode('');
const consoleCursor = document.createElement('span');
const consoleAfter = document.createTextNode('');
consoleCursor.className = 'cursor';
consoleElement.append(consoleBefore, consoleCursor, consoleAfter);
let consoleQueued = false;

function renderConsole() {
  consoleQueued = false;
  const lines = screen.lines.map((l) => l.join(''));
  const line = lines[screen.row];
  consoleBefore.nodeValue =
    lines.slice(0, screen.row).map((l) => l + '\n').join('') + line.slice(0, screen.column);
  consoleCursor.textContent = line[screen.column] ?? ''; // empty: drawn by the style sheet
  consoleAfter.nodeValue =
    line.slice(screen.column + 1) + lines.slice(screen.row + 1).map((l) => '\n' + l).join('');
  consoleElement.scrollTop = consoleElement.scrollHeight;
}

function consoleWrite(stream, bytes) {
  screen.write(bytes);
  if (!consoleQueued) {
    consoleQueued = true;
    requestAnimationFrame(renderConsole);
  }
}

// The text mode (03h) shows the console, the graphics mode (13h) the canvas.
function setVideoMode(mode) {
  body.classList.toggle('graphics-mode', mode === 0x13);
  body.classList.toggle('text-mode', mode !== 0x13);
  if (mode === 0x13) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, 320, 200);
  }
}

// ---- flights --------------------------------------------------------------------------

// One flight: its promises for the page interface and where it stands.
function newFlight() {
  const flight = { phase: 'waiting', shown: false };
  flight.ready = new Promise((resolve, reject) => {
    flight.resolveReady = resolve;
    flight.rejectReady = reject;
  });
  flight.ready.catch(() => {}); // a flight that never shows a frame is no page error
  flight.done = new Promise((resolve) => {
    flight.resolveDone = resolve;
  });
  return flight;
}

let program = null; // the WebAssembly module
let sharp = null; // the sharp view (sharp.js)
let current = newFlight();
let starting = false; // a start-up is running; it cannot be cut short
let restartWanted = false;
let mapFile = null; // { name, bytes } of the map chosen by the user
let firstFrameMarked = false;
const pacer = createPacer();

function flying() {
  return program !== null && current.phase === 'flying';
}

function putMapFile() {
  const name = '/MAP.PCX';
  if (mapFile) {
    program.FS.writeFile(name, mapFile.bytes);
  } else if (program.FS.analyzePath(name).exists) {
    program.FS.unlink(name);
  }
}

function showWorld() {
  const world = $('world');
  world.hidden = false;
  if (program._corvanta_external_map()) {
    world.textContent = `map ${mapFile.name}`;
    world.removeAttribute('href');
    document.title = `Corvanta - ${mapFile.name}`;
  } else {
    const seed = program._corvanta_world_seed();
    world.textContent = `world ${seed}`;
    world.href = `?seed=${seed}`;
    document.title = `Corvanta - world ${seed}`;
  }
}

async function fly(flight) {
  current = flight;
  flight.phase = 'starting';
  starting = true;
  body.classList.remove('ended');
  $('ended').hidden = true;
  setVideoMode(0x03);
  putMapFile();
  if (linkRefused) {
    refuse(flight);
    return;
  }
  flight.replaying = linkFlight !== null;
  if (flight.replaying) {
    program.HEAPU8.set(linkFlight, program._corvanta_flight_buffer(linkFlight.length));
    const loaded = program._corvanta_load_flight() !== 0;
    const message = program.UTF8ToString(program._corvanta_flight_message());
    if (!loaded) {
      starting = false;
      refuseLink(message);
      showNotices();
      refuse(flight);
      return;
    }
    if (message) {
      notices.push(`The flight in this link is cut short (${message}); it is replayed as far as it goes.`);
      showNotices();
    }
  }
  let exitCode = null;
  const stack = program.stackSave();
  try {
    await program.ccall('corvanta_start', 'number', ['number', 'number'],
      [settings.seed, settings.frames > 0 ? settings.frames : 0], { async: true });
  } catch (error) {
    if (!(error && typeof error === 'object' && 'corvantaExit' in error)) throw error;
    // The program ended itself (an unreadable map): its message is on the console.
    program.stackRestore(stack);
    exitCode = error.corvantaExit;
  } finally {
    starting = false;
  }
  if (restartWanted) {
    restartWanted = false;
    abandon(flight);
    fly(newFlight());
    return;
  }
  if (exitCode !== null) {
    end(flight, exitCode);
    return;
  }
  sharp.start();
  showWorld();
  flight.phase = 'flying';
  pacer.reset();
  const tick = (now) => {
    if (current !== flight || flight.phase !== 'flying') return;
    let more = true;
    for (let n = pacer.due(now); n > 0 && more; n -= 1) more = program._corvanta_pass() !== 0;
    if (program._corvanta_new_frame()) {
      if (!sharp.draw()) {
        const pixels = program._corvanta_screen();
        image.data.set(program.HEAPU8.subarray(pixels, pixels + PICTURE_BYTES * 4));
        context.putImageData(image, 0, 0);
      }
      if (!flight.shown) {
        flight.shown = true;
        if (!firstFrameMarked) {
          firstFrameMarked = true;
          performance.mark('corvanta-first-frame');
        }
        flight.resolveReady();
      }
    }
    if (!more) {
      const code = program._corvanta_finish();
      if (flight.replaying) {
        const message = program.UTF8ToString(program._corvanta_flight_message());
        if (message) {
          notices.push(`The replay stopped being the recorded flight: ${message}.`);
          showNotices();
        }
      }
      end(flight, code);
      return;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

function end(flight, exitCode) {
  flight.phase = 'ended';
  if (!flight.shown) flight.rejectReady(new Error('the flight ended before its first frame'));
  body.classList.add('ended');
  $('ended').hidden = false;
  $('again').focus({ preventScroll: true });
  flight.resolveDone(exitCode);
}

// A link that cannot be replayed: no flight; its `done` gives null. "Fly again" then
// flies as the rest of the link asks.
function refuse(flight) {
  starting = false;
  flight.phase = 'refused';
  flight.rejectReady(new Error('the flight link was refused'));
  body.classList.add('ended');
  $('ended').hidden = false;
  flight.resolveDone(null);
  linkRefused = false;
}

// A flight left for a new one: its `done` gives null.
function abandon(flight) {
  flight.phase = 'abandoned';
  if (!flight.shown) flight.rejectReady(new Error('the flight was left for a new one'));
  flight.resolveDone(null);
}

function restart() {
  if (!program) return;
  if (starting) {
    restartWanted = true; // once the start-up under way has finished
    return;
  }
  if (current.phase === 'flying') abandon(current);
  if (current.phase === 'refused') {
    notices.length = 0;
    showNotices();
  }
  fly(newFlight());
}

$('again').addEventListener('click', () => {
  $('again').blur();
  restart();
});

// ---- a map of one's own ------------------------------------------------------------------

async function takeMap(file) {
  if (!file) return;
  notices.length = 0;
  if (file.size > MAP_LIMIT_BYTES) {
    notices.push(`${file.name} is ${(file.size / 1048576).toFixed(1)} MB: a map is a 512 x 512 ` +
      'PCX file of well under 1 MB. It was not read.');
    showNotices();
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes.length === 0 || bytes[0] !== 0x0a) {
    notices.push(`${file.name} does not begin as a PCX file does; it is read as one all the same.`);
  }
  showNotices();
  mapFile = { name: file.name, bytes };
  linkFlight = null; // a map of one's own leaves the link's flight
  restart();
}

const mapInput = $('map-file');
mapInput.addEventListener('change', () => {
  takeMap(mapInput.files[0]);
  mapInput.value = ''; // the same file chosen again starts again
  mapInput.blur(); // the space bar is the program's again, not the file chooser's
});

const dropHint = $('drop-hint');
let dragDepth = 0;
const carriesFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
document.addEventListener('dragenter', (e) => {
  if (!carriesFiles(e)) return;
  e.preventDefault();
  dragDepth += 1;
  dropHint.hidden = false;
});
document.addEventListener('dragover', (e) => {
  if (!carriesFiles(e)) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('dragleave', () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) dropHint.hidden = true;
});
document.addEventListener('drop', (e) => {
  if (!carriesFiles(e)) return;
  e.preventDefault();
  dragDepth = 0;
  dropHint.hidden = true;
  takeMap(e.dataTransfer.files[0]);
});

// ---- keys, pointer, on-screen keys ------------------------------------------------------------

document.addEventListener('keydown', (e) => {
  if (!flying()) return;
  // Enter and Space on a focused control act on the control.
  if ((e.key === 'Enter' || e.key === ' ') && e.target.closest?.('button, input, a, label')) return;
  const key = translateKey(e);
  if (!key) return;
  if (current.replaying) {
    // A replay reads only its recorded keys; Escape lands it here.
    if (key.code === 27) program._corvanta_land();
    if (!key.browser) e.preventDefault();
    return;
  }
  if ('scan' in key) program._corvanta_key_extended(key.scan);
  else program._corvanta_key(key.code);
  if (!key.browser) e.preventDefault();
});

// The mouse driver's range is 0..639 across and 0..199 down the picture; outside it the
// position holds at the picture's edge.
function steer(e) {
  if (!flying() || !e.isPrimary) return;
  const r = canvas.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return;
  const x = Math.floor(((e.clientX - r.left) * 640) / r.width);
  const y = Math.floor(((e.clientY - r.top) * 200) / r.height);
  program._corvanta_mouse(x, y, e.buttons & 7); // left, right, middle: the driver's bits too
}
canvas.addEventListener('pointerdown', (e) => {
  if (e.isPrimary) canvas.setPointerCapture(e.pointerId); // a drag steers beyond the picture
  steer(e);
});
canvas.addEventListener('pointermove', steer);
canvas.addEventListener('pointerup', steer);
canvas.addEventListener('pointerleave', steer);
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

for (const button of $('pad').querySelectorAll('button')) {
  button.addEventListener('click', () => {
    button.blur();
    if (!flying()) return;
    if (current.replaying) {
      if (button.dataset.code === '27') program._corvanta_land();
      return;
    }
    if (button.dataset.scan) program._corvanta_key_extended(Number(button.dataset.scan));
    else program._corvanta_key(Number(button.dataset.code));
  });
}

const coarse = matchMedia('(pointer: coarse)');
function showPad() {
  $('pad').hidden = !coarse.matches;
  body.classList.toggle('coarse', coarse.matches);
}
coarse.addEventListener('change', showPad);
showPad();

// A hidden page runs no animation callbacks; the passes it missed are not made up.
document.addEventListener('visibilitychange', () => pacer.reset());

// ---- the page interface for tests and tools ----------------------------------------------------

function heapCopy(pointer, length) {
  return program.HEAPU8.slice(pointer, pointer + length);
}

window.corvanta = {
  get ready() {
    return current.ready;
  },
  get done() {
    return current.done;
  },
  frame: () => (program ? program._corvanta_frame() >>> 0 : 0),
  state: () => (program ? JSON.parse(program.UTF8ToString(program._corvanta_state())) : null),
  picture: () => (program ? heapCopy(program._corvanta_picture(), PICTURE_BYTES) : null),
  dac: () => (program ? heapCopy(program._corvanta_dac(), DAC_BYTES) : null),
};

// ---- start -----------------------------------------------------------------------------------

// The start-up's hand-back: resumed at the next animation frame, after the page painted.
function nextFrame(wake) {
  if (document.hidden) setTimeout(() => wake(), 0);
  else requestAnimationFrame(() => wake());
}

try {
  program = await createCorvanta({
    corvantaConsole: consoleWrite,
    corvantaYield: nextFrame,
    corvantaVideoMode: setVideoMode,
  });
} catch (error) {
  consoleWrite(2, new TextEncoder().encode(`This browser could not start the program: ${error}\n`));
  current.rejectReady(error);
  throw error;
}
sharp = createSharpView({ program, canvas, context, button: $('sharp') });
window.corvanta.sharp = sharp;
fly(current);
