// The page around the browser edition: it starts a flight (the start-up may hand
// control back at its delays and about once per animation frame), runs the passes at
// 70.086 Hz from its animation callback, shows the latched page in the canvas and the
// console in the text panel, and feeds keys and the pointer to the program.
import createCorvanta from './corvanta.js';
import { createPacer } from './pacer.js';
import { translateKey } from './keys.js';
import { ConsoleScreen } from './console-view.js';
import { flightFromLink, linkData } from './flight-link.js';
import { createGamepads } from './gamepad.js';
import { decodePcx } from './pcx.js';
import { sha256 } from './lib/noble-hashes/sha2.js';
import { bytesToHex } from './lib/noble-hashes/utils.js';
import { createSharpView } from './sharp.js';

const $ = (id) => document.getElementById(id);
const body = document.body;
const canvas = $('screen');
const context = canvas.getContext('2d', { alpha: false });
const image = context.createImageData(320, 200);
const consoleElement = $('console');
const PICTURE_BYTES = 320 * 200;
const DAC_BYTES = 768;
const MAP_LIMIT_BYTES = 64 * 1024 * 1024; // far above any 512 x 512 PCX file or a photo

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
// The fragment (#seed=N, #flight=...) outweighs the query (?seed=N, ?flight=...): the
// fragment is never sent to a server, so it has no length limit but the browser's.
const params = new URLSearchParams(location.search);
for (const [name, value] of new URLSearchParams(location.hash.slice(1))) params.set(name, value);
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
  if (stream === 2 && starting) startErrors += new TextDecoder().decode(bytes);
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
  if (program._corvanta_external_map() && mapFile) {
    world.textContent = `map ${mapFile.name}`;
    world.removeAttribute('href');
    document.title = `Corvanta - ${mapFile.name}`;
  } else {
    const seed = program._corvanta_world_seed();
    world.textContent = `world ${seed}`;
    world.href = `#seed=${seed}`;
    document.title = `Corvanta - world ${seed}`;
  }
  nameInAddress();
}

// The address bar names what is flown, so that copying it shares it: a replayed link
// keeps its flight, a world its seed (and a frame limit), a map of one's own nothing.
function nameInAddress() {
  if (current.replaying || location.protocol === 'file:') return;
  let fragment = '';
  if (!program._corvanta_external_map()) {
    fragment = `#seed=${program._corvanta_world_seed()}`;
    if (settings.frames > 0) fragment += `&frames=${settings.frames}`;
  }
  const url = location.pathname + fragment;
  if (url !== location.pathname + location.search + location.hash) {
    history.replaceState(null, '', url);
    addressWritten = location.hash;
  }
}
let addressWritten = null; // the fragment the page wrote itself

// A fragment typed or pasted into the address bar flies what it names.
window.addEventListener('hashchange', () => {
  if (location.hash !== addressWritten) location.reload();
});

async function fly(flight) {
  current = flight;
  flight.record = restartRecord && linkFlight === null;
  restartRecord = false;
  $('recorded').hidden = true;
  flight.phase = 'starting';
  starting = true;
  body.classList.remove('ended');
  $('ended').hidden = true;
  setVideoMode(0x03);
  putMapFile();
  startErrors = '';
  if (linkRefused) {
    refuse(flight);
    return;
  }
  flight.replaying = linkFlight !== null;
  if (!flight.replaying) program._corvanta_unload_flight();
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
    await program.ccall('corvanta_start', 'number', ['number', 'number', 'number'],
      [settings.seed, settings.frames > 0 ? settings.frames : 0, flight.record ? 1 : 0],
      { async: true });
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
    restartRecord = flight.record;
    fly(newFlight());
    return;
  }
  if (exitCode !== null) {
    end(flight, exitCode);
    return;
  }
  sharp.start();
  showWorld();
  showMapWarning();
  flight.phase = 'flying';
  flight.total = program._corvanta_replay_total();
  paused = false;
  fast = false;
  showFlightControls();
  pacer.reset();
  const tick = (now) => {
    if (current !== flight || flight.phase !== 'flying') return;
    pollGamepads();
    let more = true;
    if (paused) {
      pacer.reset();
    } else {
      const due = pacer.due(now) * (fast || tabHeld ? 4 : 1);
      for (let n = due; n > 0 && more; n -= 1) more = program._corvanta_pass() !== 0;
    }
    if (flight.replaying) showProgress();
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

// ---- replays: progress, pause, four times as fast ------------------------------------

let paused = false;
let fast = false;
let tabHeld = false;

function showFlightControls() {
  const replaying = current.replaying && current.phase === 'flying';
  $('replay').hidden = !replaying;
  const badge = $('badge');
  const recording = program && program._corvanta_recording() !== 0 && current.phase === 'flying';
  badge.hidden = !replaying && !recording;
  badge.textContent = replaying ? 'Replay' : 'Recording';
  badge.classList.toggle('rec', !replaying && recording);
  $('record').classList.toggle('on', recording);
  $('record').lastChild.textContent = recording ? 'Stop' : 'Record';
  $('record').title = recording ? 'Stop the recording' : "Record this world's flight from its start";
  $('record').disabled = replaying;
  $('pause').classList.toggle('on', paused);
  $('pause').textContent = paused ? 'Resume' : 'Pause';
  $('fast').classList.toggle('on', fast || tabHeld);
}

function showProgress() {
  const pass = program._corvanta_frame();
  const total = current.total || 1;
  $('progress-bar').style.width = `${Math.min(100, (pass * 100) / total)}%`;
  $('progress-text').textContent = `${pass} / ${current.total}`;
}

function togglePause() {
  paused = !paused;
  showFlightControls();
}

function land() {
  if (current.replaying) program._corvanta_land();
  else program._corvanta_key(27);
}

// ---- recording --------------------------------------------------------------------------

let recorded = null; // { bytes, seed } of the last recorded flight

function takeRecording() {
  const size = program._corvanta_recorded_size();
  if (size <= 0) return;
  const at = program._corvanta_recorded();
  recorded = { bytes: program.HEAPU8.slice(at, at + size), seed: program._corvanta_world_seed() };
  $('recorded').hidden = false;
}

async function recordedLink() {
  return `${location.origin}${location.pathname}#flight=${await linkData(recorded.bytes)}`;
}

function saveFile(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// The clipboard where the page may write it (a secure context), else the text selected
// for the user to copy.
async function copyText(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    say(`${what} copied.`);
  } catch {
    window.prompt(`Copy ${what.toLowerCase()}:`, text);
  }
}

function say(text) {
  notices.length = 0;
  notices.push(text);
  showNotices();
}

function end(flight, exitCode) {
  flight.phase = 'ended';
  takeRecording();
  showFlightControls();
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

function restart({ record = false } = {}) {
  if (!program) return;
  restartRecord = record;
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
let restartRecord = false; // the next flight is recorded from its start

$('again').addEventListener('click', () => {
  $('again').blur();
  restart();
});

// ---- a map of one's own ------------------------------------------------------------------

// A PCX goes to the program's own map reader as it is (with the native programs' warning
// when it is not a proper map); any other picture is decoded by the browser and made into
// a map by corvanta-mkmap's height pipeline, compiled into the page.
let picture = null; // { name, width, height, rgba } of the last picture, for another water share

async function takeMap(file) {
  if (!file) return;
  notices.length = 0;
  if (file.size > MAP_LIMIT_BYTES) {
    notices.push(`${file.name} is ${(file.size / 1048576).toFixed(1)} MB: too large for a map. ` +
      'It was not read.');
    showNotices();
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  if ((bytes.length > 0 && bytes[0] === 0x0a) || /\.pcx$/i.test(file.name)) {
    picture = null;
    $('water-box').hidden = true;
    showNotices();
    flyMap({ name: file.name, bytes, pcx: true });
    return;
  }
  try {
    const bitmap = await createImageBitmap(new Blob([bytes]),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    picture = { name: file.name, width: c.width, height: c.height,
      rgba: g.getImageData(0, 0, c.width, c.height).data };
  } catch {
    say(`${file.name} is no picture this browser can read: a map comes from a PNG, JPEG, ` +
      'WebP or PCX file.');
    return;
  }
  makeMapOf(picture);
}

async function makeMapOf(pic) {
  while (starting) await new Promise((wake) => setTimeout(wake, 50));
  const water = Number($('water').value);
  program.HEAPU8.set(pic.rgba, program._corvanta_picture_buffer(pic.width, pic.height));
  const made = program._corvanta_make_map(pic.width, pic.height, water) !== 0;
  const message = program.UTF8ToString(program._corvanta_map_message());
  if (!made) {
    say(`No map can be made of ${pic.name}: ${message}.`);
    return;
  }
  const at = program._corvanta_made_map();
  const bytes = program.HEAPU8.slice(at, at + program._corvanta_made_map_size());
  $('water-box').hidden = false;
  notices.length = 0;
  showNotices();
  flyMap({ name: pic.name, bytes, pcx: false });
}

function flyMap(file) {
  mapFile = file;
  $('map-warning').hidden = true;
  linkFlight = null; // a map of one's own leaves the link's flight
  restart();
}

// After the start-up over a PCX: the warning the program wrote, with a way to mend it.
function showMapWarning() {
  const line = startErrors.split('\n').find((l) => l.includes(': warning: '));
  const box = $('map-warning');
  box.hidden = !(mapFile?.pcx && line);
  if (!box.hidden) box.firstChild.textContent = `${line.replace(/^\S+: /, '')} `;
}
let startErrors = ''; // what the start-up wrote to the error stream

$('mend').addEventListener('click', () => {
  $('mend').blur();
  try {
    const { width, height, rgba } = decodePcx(mapFile.bytes);
    picture = { name: mapFile.name, width, height, rgba };
  } catch (error) {
    say(`${mapFile.name}: ${error.message}.`);
    return;
  }
  makeMapOf(picture);
});
$('water').addEventListener('change', () => {
  $('water').blur();
  $('water-value').textContent = `${$('water').value} %`;
  if (picture) makeMapOf(picture);
});
$('water').addEventListener('input', () => {
  $('water-value').textContent = Number($('water').value) ? `${$('water').value} %` : 'as drawn';
});

const mapInput = $('map-file');
mapInput.addEventListener('cancel', () => mapInput.blur());
mapInput.addEventListener('click', () => setTimeout(() => mapInput.blur(), 0));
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

// While flying, the program's keys go to the flight whatever has the focus: they never
// press a button, open the file chooser or scroll the page.
document.addEventListener('keydown', (e) => {
  if ($('help').open) return;
  if (e.code === 'F1') {
    e.preventDefault();
    openHelp();
    return;
  }
  if (!flying()) return;
  const key = translateKey(e);
  if (!key) return;
  if (current.replaying) {
    // A replay reads only its recorded keys; the page's own keys steer the replay.
    e.preventDefault();
    if (key.code === 27) land();
    else if (e.code === 'Space' && !e.repeat) togglePause();
    else if (e.code === 'Tab' && !tabHeld) {
      tabHeld = true;
      showFlightControls();
    }
    return;
  }
  if ('scan' in key) program._corvanta_key_extended(key.scan);
  else program._corvanta_key(key.code);
  // Tab is the flight's too; reload, fullscreen and the like stay the browser's.
  if (!key.browser || e.code === 'Tab') e.preventDefault();
}, true);
document.addEventListener('keyup', (e) => {
  if (e.code === 'Tab' && tabHeld) {
    tabHeld = false;
    showFlightControls();
  }
});
window.addEventListener('blur', () => {
  tabHeld = false;
});

// The mouse steers only over the picture: the driver's range is 0..639 across and
// 0..199 down it, and the pointer leaving it puts the driver back at the centre (no
// turn). A finger (or a pen) is a stick: it steers from where it went down, at twice
// the picture's scale, and lifting it puts the driver back at the centre.
const CENTRE = { x: 320, y: 100 };
let stick = null; // { id, x, y }: where the finger went down
function setMouse(x, y, buttons = 0) {
  if (!flying()) return;
  const clamp = (v, hi) => Math.min(hi, Math.max(0, Math.floor(v)));
  program._corvanta_mouse(clamp(x, 639), clamp(y, 199), buttons);
}
function pointerMoved(e) {
  if (!flying() || !e.isPrimary) return;
  const r = canvas.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return;
  if (e.pointerType === 'mouse') {
    setMouse(((e.clientX - r.left) * 640) / r.width, ((e.clientY - r.top) * 200) / r.height,
      e.buttons & 7); // left, right, middle: the driver's bits too
  } else if (stick && stick.id === e.pointerId) {
    setMouse(CENTRE.x + ((e.clientX - stick.x) * 1280) / r.width,
      CENTRE.y + ((e.clientY - stick.y) * 400) / r.height);
  }
}
canvas.addEventListener('pointerdown', (e) => {
  if (!e.isPrimary) return;
  if (e.pointerType !== 'mouse') {
    canvas.setPointerCapture(e.pointerId);
    stick = { id: e.pointerId, x: e.clientX, y: e.clientY };
  }
  pointerMoved(e);
});
canvas.addEventListener('pointermove', pointerMoved);
canvas.addEventListener('pointerup', (e) => {
  if (e.pointerType === 'mouse') return pointerMoved(e);
  if (stick && stick.id === e.pointerId) {
    stick = null;
    setMouse(CENTRE.x, CENTRE.y);
  }
});
canvas.addEventListener('pointercancel', () => {
  stick = null;
  setMouse(CENTRE.x, CENTRE.y);
});
canvas.addEventListener('pointerleave', (e) => {
  if (e.pointerType === 'mouse') setMouse(CENTRE.x, CENTRE.y);
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
// The wheel over the picture does nothing.
$('stage').addEventListener('wheel', (e) => e.preventDefault(), { passive: false });

function pressKey(k) {
  if (!flying()) return;
  if (k.code === 27) return land();
  if (current.replaying) return;
  if ('scan' in k) program._corvanta_key_extended(k.scan);
  else program._corvanta_key(k.code);
}

for (const button of $('pad').querySelectorAll('button')) {
  button.addEventListener('click', () => {
    button.blur();
    pressKey(button.dataset.scan ? { scan: Number(button.dataset.scan) }
      : { code: Number(button.dataset.code) });
  });
}

const pollGamepads = createGamepads((k) => {
  if (k.host === 'pause') togglePause();
  else pressKey(k);
}, (at) => {
  const to = at ?? CENTRE;
  setMouse(to.x, to.y);
});

// Every control gives the focus back once used: the keys are the flight's again.
for (const id of ['pause', 'fast', 'end-replay', 'record', 'share', 'shot', 'fullscreen',
  'help-button', 'copy-link', 'download', 'recorded-close', 'new-world', 'world']) {
  $(id).addEventListener('click', () => setTimeout(() => $(id).blur(), 0));
}
$('pause').addEventListener('click', togglePause);
$('fast').addEventListener('click', () => {
  fast = !fast;
  showFlightControls();
});
$('end-replay').addEventListener('click', () => flying() && land());

$('record').addEventListener('click', () => {
  if (!program || current.replaying) return;
  if (flying() && program._corvanta_recording()) {
    program._corvanta_record_stop();
    takeRecording();
    showFlightControls();
    return;
  }
  // A recording starts at the flight's start: the same world, flown again.
  if (!program._corvanta_external_map() && program._corvanta_world_seed() >= 0) {
    settings.seed = program._corvanta_world_seed();
  }
  restart({ record: true });
});
$('copy-link').addEventListener('click', async () => {
  if (recorded) copyText(await recordedLink(), 'The flight link');
});
$('download').addEventListener('click', () => {
  if (!recorded) return;
  saveFile(new Blob([recorded.bytes], { type: 'application/octet-stream' }),
    `corvanta-${recorded.seed}.flight`);
});
$('recorded-close').addEventListener('click', () => {
  $('recorded').hidden = true;
});

$('share').addEventListener('click', async () => {
  const url = location.href;
  if (navigator.share) {
    try {
      await navigator.share({ title: document.title, url });
      return;
    } catch (error) {
      if (error.name === 'AbortError') return;
    }
  }
  copyText(url, 'The link to this world');
});

// The picture as corvanta-render --png --scale 4 writes it: 1280 x 960, each of the 200
// rows repeated as that tool repeats it.
function screenshotCanvas() {
  const scale = 4;
  const out = document.createElement('canvas');
  out.width = 320 * scale;
  out.height = 240 * scale;
  const g = out.getContext('2d', { alpha: false });
  const big = g.createImageData(out.width, out.height);
  const pixels = program._corvanta_screen();
  const rgba = program.HEAPU8.subarray(pixels, pixels + PICTURE_BYTES * 4);
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, PICTURE_BYTES);
  const target = new Uint32Array(big.data.buffer);
  for (let r = 0; r < out.height; r += 1) {
    const source = Math.floor(((2 * r + 1) * 200) / (480 * scale));
    for (let x = 0; x < out.width; x += 1) {
      target[r * out.width + x] = words[source * 320 + Math.floor(x / scale)];
    }
  }
  g.putImageData(big, 0, 0);
  return out;
}
$('shot').addEventListener('click', () => {
  if (!program || current.phase === 'waiting') return;
  const name = program._corvanta_external_map() ? 'map' : program._corvanta_world_seed();
  screenshotCanvas().toBlob((blob) => saveFile(blob,
    `corvanta-${name}-${program._corvanta_frame()}.png`), 'image/png');
});

// Fullscreen (with the WebKit prefix where needed); Escape stays the program's where
// the browser lets the page keep it (Keyboard Lock: hold Escape to leave).
const fullscreenElement = () => document.fullscreenElement ?? document.webkitFullscreenElement;
$('fullscreen').addEventListener('click', async () => {
  const root = document.documentElement;
  try {
    if (fullscreenElement()) {
      await (document.exitFullscreen ?? document.webkitExitFullscreen).call(document);
    } else {
      await (root.requestFullscreen ?? root.webkitRequestFullscreen).call(root);
      await navigator.keyboard?.lock?.(['Escape']);
    }
  } catch {
    // Refused (an iframe, a phone without it): the page stays as it is.
  }
});
function fullscreenChanged() {
  body.classList.toggle('fullscreen', Boolean(fullscreenElement()));
  layout();
}
document.addEventListener('fullscreenchange', fullscreenChanged);
document.addEventListener('webkitfullscreenchange', fullscreenChanged);

// ---- help ----------------------------------------------------------------------------------------

function openHelp() {
  if (!$('help').open) $('help').showModal();
}
$('help-button').addEventListener('click', openHelp);
$('help').addEventListener('close', () => document.activeElement?.blur());

const coarse = matchMedia('(pointer: coarse)');
const sideways = matchMedia('(orientation: landscape) and (max-height: 32rem)');
function layout() {
  $('pad').hidden = !coarse.matches;
  body.classList.toggle('coarse', coarse.matches);
  // In fullscreen and on a phone held sideways the picture takes the whole screen.
  body.classList.toggle('overlay', body.classList.contains('fullscreen') ||
    (coarse.matches && sideways.matches));
}
coarse.addEventListener('change', layout);
sideways.addEventListener('change', layout);
layout();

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
    corvantaSha256: (bytes) => bytesToHex(sha256(bytes)),
  });
} catch (error) {
  consoleWrite(2, new TextEncoder().encode(`This browser could not start the program: ${error}\n`));
  current.rejectReady(error);
  throw error;
}
sharp = createSharpView({ program, canvas, context, button: $('sharp') });
window.corvanta.sharp = sharp;
fly(current);

// Installable and offline: once the first flight shows, the service worker keeps the
// site (a plain server and its headers are all it needs).
current.ready.then(() => {
  if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
}, () => {});
