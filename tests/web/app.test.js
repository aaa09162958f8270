// The browser edition as an app in a real browser: links, replays and their divergence,
// recording, screenshots, the page's fit on five screens, offline, gamepads, help and
// pictures made maps, compared with corvanta-render's and corvanta-mkmap's outputs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  differingPixels, openPage, pageOutputs, paths, renderOutputs, startBrowser,
} from './support.js';

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

function assertSameFlight(got, want, what) {
  assert.deepEqual(got.state, want.state, `${what}: state`);
  assert.equal(differingPixels(got.picture, want.picture), 0, `${what}: pixels that differ`);
  assert.deepEqual(got.dac, want.dac, `${what}: DAC`);
}

function assertOnlyOwnRequests(requests) {
  const foreign = requests.filter((u) => !u.startsWith(env.site.url) && !u.startsWith('data:'));
  assert.deepEqual(foreign, [], 'requests outside the site');
}

// A flight recorded by corvanta-render, its file's text.
function recordFlight(dir, name, args) {
  const file = join(dir, name);
  const out = spawnSync(paths.render, [...args, '--record', file], { encoding: 'utf8' });
  assert.equal(out.status, 0, out.stderr);
  return file;
}
const base64url = (text) => Buffer.from(text).toString('base64url');

describe('one replay for every host', () => {
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'corvanta-diverge-'));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test('damaged flight files diverge at the same first pass natively and in the page',
    async () => {
      const text = readFileSync(recordFlight(dir, 'f.flight', ['--seed', '4242', '--frames', '2200',
        '--press', '20:a', '--press', '60:up,up,p', '--mouse', '1500:100,150']), 'utf8');
      const damage = [
        ['a key', (t) => t.replace(/^20 k 97$/m, '20 k 102')],
        ['a checkpoint', (t) => t.replace(/^1400 c (.)/m, (m, c) => `1400 c ${c === '0' ? '1' : '0'}`)],
        ['a mouse move', (t) => t.replace(/^1500 m 100 150$/m, '1500 m 140 150')],
        ['the final state', (t) => t.replace(/"heading":(\d+)/, (m, h) => `"heading":${Number(h) + 1}`)],
        ['the start', (t) => t.replace(/ speed=-2000 /, ' speed=-2016 ')],
      ];
      const runs = damage.map(async ([what, change]) => {
        const damaged = change(text);
        assert.notEqual(damaged, text, `${what}: the file was changed`);
        const file = join(dir, `${what.replace(/ /g, '-')}.flight`);
        writeFileSync(file, damaged);
        const native = spawnSync(paths.render, ['--replay', file, '--state', join(dir, 's')],
          { encoding: 'utf8' });
        assert.equal(native.status, 4, `${what}: ${native.stderr}`);
        const said = /the replay is not the recorded flight: (.*)/.exec(native.stderr)[1];
        const { page, context, problems } = await openPage(env, `?flight=${base64url(damaged)}`);
        // Four times as fast, from the first frame on (the start diverges before it).
        await page.evaluate(() => window.corvanta.ready.then(() => {
          document.getElementById('fast').click();
        }, () => {}));
        await page.evaluate(() => window.corvanta.done);
        const notice = await page.textContent('#notice');
        assert.ok(notice.includes(`The replay stopped being the recorded flight: ${said}.`),
          `${what}: natively "${said}", in the page "${notice}"`);
        assert.deepEqual(problems, [], what);
        await context.close();
        return `${what}: ${said}`;
      });
      for (const said of await Promise.all(runs)) console.log(`diverged: ${said}`);
    });
});

describe('links that always work', () => {
  let dir;
  let file;
  let want;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'corvanta-links-'));
    file = recordFlight(dir, 'f.flight', ['--seed', '777', '--frames', '300', '--press', '20:a',
      '--mouse', '90:500,40']);
    want = renderOutputs(['--replay', file]);
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test('a fragment link replays, and a link cut short says so', async () => {
    const made = spawnSync('bash', [join(paths.root, 'tools', 'flight-link.sh'), file],
      { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    const whole = made.stdout.trim().replace(/^\.\//, '');
    assert.match(whole, /^#flight=\d+\.[0-9a-f]{8}\.[A-Za-z0-9_-]+$/);
    const [, length, check, data] = /^#flight=(\d+)\.(\w+)\.(.*)$/.exec(whole);
    const flipped = data.slice(0, 10) + (data[10] === 'A' ? 'B' : 'A') + data.slice(11);
    const cases = [
      // [what, address, notice ('' for none)]
      ['the whole link', whole, ''],
      ['cut in its data', whole.slice(0, whole.length - 40), 'cut short: it holds'],
      ['cut before its data', `#flight=${length}.${check.slice(0, 3)}`, 'cut short'],
      ['a character changed', `#flight=${length}.${check}.${flipped}`, 'damaged'],
      ['padded by a chat program', `${whole}%E2%80%A6`, 'damaged'],
    ];
    for (const [what, address, says] of cases) {
      const { page, context, problems } = await openPage(env, address);
      const code = await page.evaluate(() => window.corvanta.done);
      const notice = await page.locator('#notice').isHidden() ? '' : await page.textContent('#notice');
      if (says === '') {
        assert.equal(code, 0, what);
        assert.equal(notice, '', what);
        assertSameFlight(await pageOutputs(page), want, what);
        assert.equal(await page.evaluate(() => location.hash), whole, `${what}: the address keeps it`);
      } else {
        assert.equal(code, null, what);
        assert.ok(notice.includes(says), `${what}: ${notice}`);
      }
      assert.deepEqual(problems, [], what);
      await context.close();
    }
  });

  test('the address names the world flown, and a fragment flies it', async () => {
    const cases = [
      // [what, address, the address while flying]
      ['a query', '?seed=777&frames=400', /^\/#seed=777&frames=400$/],
      ['a fragment', '#seed=31999', /^\/#seed=31999$/],
      ['the clock\'s world', '', /^\/#seed=\d+$/],
    ];
    for (const [what, address, named] of cases) {
      const { page, context, problems } = await openPage(env, address);
      await page.evaluate(() => window.corvanta.ready);
      const url = await page.evaluate(() => location.pathname + location.search + location.hash);
      assert.match(url, named, what);
      const seed = await page.evaluate(() => window.corvanta.state() && document.title);
      assert.ok(seed.endsWith(url.match(/seed=(\d+)/)[1]), `${what}: ${seed}`);
      assert.deepEqual(problems, [], what);
      await context.close();
    }
  });
});

describe('the page fits the screen and keeps the keys for the flight', () => {
  test('never taller or wider than the viewport, touch targets of 44 px, no scrolling keys',
    async () => {
      const viewports = [
        // [name, width, height, a touch screen]
        ['desktop', 1280, 800, false],
        ['desktop-1920', 1920, 1080, false],
        ['laptop', 1366, 768, false],
        ['phone-portrait', 390, 844, true],
        ['phone-landscape', 844, 390, true],
      ];
      for (const [name, width, height, touch] of viewports) {
        const { page, context, problems } = await openPage(env, '?seed=777', {
          viewport: { width, height }, isMobile: touch, hasTouch: touch,
        });
        await page.evaluate(() => window.corvanta.ready);
        // Tab, then the keys that scroll a page or press a focused control.
        const before = await page.evaluate(() => window.corvanta.frame());
        for (const key of ['Tab', 'Tab', 'Space', 'ArrowDown', 'PageDown', 'End', 'Enter', 'a']) {
          await page.keyboard.press(key);
        }
        await page.mouse.wheel(0, 600);
        const got = await page.evaluate(() => {
          const root = document.documentElement;
          const small = [...document.querySelectorAll('button, a, label.button')]
            .filter((e) => e.offsetParent !== null && !e.closest('dialog'))
            .map((e) => [e.id || e.textContent.trim(), e.getBoundingClientRect()])
            .filter(([, r]) => r.width < 44 || r.height < 44)
            .map(([id, r]) => `${id} ${r.width.toFixed(0)}x${r.height.toFixed(0)}`);
          const c = document.getElementById('screen').getBoundingClientRect();
          return { tall: root.scrollHeight, wide: root.scrollWidth, scrolled: scrollY + scrollX,
            small, focus: document.activeElement.tagName, picture: [c.width, c.height] };
        });
        assert.ok(got.tall <= height && got.wide <= width, `${name}: page ${got.wide}x${got.tall}`);
        assert.equal(got.scrolled, 0, `${name}: the page scrolled`);
        if (touch) assert.deepEqual(got.small, [], `${name}: touch targets under 44 px`);
        assert.ok(Math.abs(got.picture[0] / got.picture[1] - 4 / 3) < 0.01, `${name}: not 4:3`);
        // The keys reached the flight, which went on: no control was pressed.
        await page.waitForFunction(() => window.corvanta.state().autopilot_on === false);
        assert.ok(await page.evaluate(() => window.corvanta.frame()) > before, `${name}: flown on`);
        assert.equal(await page.evaluate(() => document.getElementById('record').className),
          'button', `${name}: Record was not pressed`);
        console.log(`${name}: page ${got.wide}x${got.tall}, picture ${got.picture.map(Math.round).join('x')}`);
        await page.screenshot({ path: join(paths.artifacts, `${name}.png`) });
        assert.deepEqual(problems, [], name);
        await context.close();
      }
    });

  test('the mouse steers only over the picture', async () => {
    const { page, context, problems } = await openPage(env, '?seed=777', {
      viewport: { width: 1280, height: 800 },
    });
    await page.evaluate(() => window.corvanta.ready);
    await page.keyboard.press('a'); // the autopilot off: the mouse steers
    const r = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return { x: b.left, y: b.top, w: b.width, h: b.height };
    });
    await page.mouse.move(r.x + r.w * 0.9, r.y + r.h * 0.5);
    await page.waitForFunction(() => window.corvanta.state().turn_rate > 0);
    // Out over the bar, as on the way to its buttons: no turn left on.
    await page.mouse.move(r.x + r.w * 0.9, 10, { steps: 5 });
    await page.waitForFunction(() => window.corvanta.state().turn_rate === 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('record, share and screenshot in the page', () => {
  test('Record, Stop, Download flight and Copy link give the flight flown', async () => {
    const { page, context, problems } = await openPage(env, '?seed=1234', {
      viewport: { width: 1280, height: 800 }, acceptDownloads: true,
      permissions: ['clipboard-read', 'clipboard-write'],
    });
    await page.evaluate(() => window.corvanta.ready);
    await page.click('#record'); // the world flown again from its start, recorded
    await page.waitForFunction(() => document.getElementById('badge').textContent === 'Recording');
    await page.waitForFunction(() => window.corvanta.frame() > 30);
    for (const key of ['a', 'ArrowLeft', 'p', '+']) await page.keyboard.press(key);
    await page.mouse.move(900, 300);
    await page.waitForFunction(() => window.corvanta.frame() > 200);
    const beforeStop = await page.evaluate(() => window.corvanta.frame());
    await page.click('#record'); // Stop
    const afterStop = await page.evaluate(() => window.corvanta.frame());
    assert.ok(await page.locator('#recorded').isVisible(), 'Copy link and Download are offered');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    const file = join(paths.artifacts, 'recorded.flight');
    await download.saveAs(file);
    assert.match(download.suggestedFilename(), /^corvanta-1234\.flight$/);
    // corvanta-render replays the file to its end, every checkpoint and the final state.
    const replayed = spawnSync(paths.render, ['--replay', file, '--state', join(paths.artifacts, 's')],
      { encoding: 'utf8' });
    assert.equal(replayed.status, 0, replayed.stderr);
    const state = JSON.parse(readFileSync(join(paths.artifacts, 's'), 'utf8'));
    assert.ok(state.frame_count >= beforeStop && state.frame_count <= afterStop,
      `the replay ends at ${state.frame_count}, the recording stopped in ${beforeStop}..${afterStop}`);
    assert.equal(state.autopilot_on, false);

    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'The flight link copied.');
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(link, /#flight=\d+\.[0-9a-f]{8}\.[A-Za-z0-9_-]+$/);
    const other = await openPage(env, link.slice(link.indexOf('#')));
    assert.equal(await other.page.evaluate(() => window.corvanta.done), 0);
    assert.deepEqual((await pageOutputs(other.page)).state, state, 'the link replays the same');
    assert.ok(await other.page.locator('#notice').isHidden(), 'no divergence');
    await other.context.close();

    // Share copies the link to the world (no Web Share in a desktop Chromium).
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('The link to this world'));
    assert.match(await page.evaluate(() => navigator.clipboard.readText()), /#seed=1234$/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a screenshot is corvanta-render --png --scale 4 of the frame shown', async () => {
    const { page, context, problems } = await openPage(env, '?seed=777&frames=150', {
      acceptDownloads: true,
    });
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#shot')]);
    assert.equal(download.suggestedFilename(), 'corvanta-777-150.png');
    const shot = join(paths.artifacts, 'screenshot.png');
    await download.saveAs(shot);
    const rendered = join(paths.artifacts, 'rendered.png');
    const out = spawnSync(paths.render, ['--seed', '777', '--frames', '150', '--png', rendered,
      '--scale', '4'], { encoding: 'utf8' });
    assert.equal(out.status, 0, out.stderr);
    // Both decoded by the browser, pixel by pixel.
    const differing = await page.evaluate(async ([a, b]) => {
      const pixels = async (bytes) => {
        const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }),
          { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const c = new OffscreenCanvas(bitmap.width, bitmap.height);
        const g = c.getContext('2d');
        g.drawImage(bitmap, 0, 0);
        return { size: [bitmap.width, bitmap.height], data: g.getImageData(0, 0, c.width, c.height).data };
      };
      const [x, y] = [await pixels(a), await pixels(b)];
      if (x.size.join() !== y.size.join()) return `sizes ${x.size} and ${y.size}`;
      let n = 0;
      for (let i = 0; i < x.data.length; i += 1) if (x.data[i] !== y.data[i]) n += 1;
      return n;
    }, [Array.from(readFileSync(shot)), Array.from(readFileSync(rendered))]);
    assert.equal(differing, 0, 'bytes of the two pictures that differ');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('replays you can see and steer', () => {
  test('a badge, the progress, Space pauses, 4x plays faster, Escape ends', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'corvanta-steer-'));
    const file = recordFlight(dir, 'f.flight', ['--seed', '99', '--frames', '3000']);
    const text = readFileSync(file, 'utf8');
    rmSync(dir, { recursive: true, force: true });
    const { page, context, problems } = await openPage(env, `?flight=${base64url(text)}`);
    await page.evaluate(() => window.corvanta.ready);
    assert.equal(await page.textContent('#badge'), 'Replay');
    const rate = async () => {
      const [f0, t0] = await page.evaluate(() => [window.corvanta.frame(), performance.now()]);
      await page.waitForTimeout(1000);
      const [f1, t1] = await page.evaluate(() => [window.corvanta.frame(), performance.now()]);
      return ((f1 - f0) * 1000) / (t1 - t0);
    };
    const plain = await rate();
    await page.keyboard.press('Space');
    const paused = await rate();
    await page.keyboard.press('Space');
    await page.click('#fast');
    const fast = await rate();
    console.log(`replay: ${plain.toFixed(0)} passes/s, paused ${paused.toFixed(0)}, 4x ${fast.toFixed(0)}`);
    assert.equal(paused, 0, 'Space paused the replay');
    assert.ok(fast > plain * 3, `4x: ${fast.toFixed(0)} passes/s against ${plain.toFixed(0)}`);
    assert.match(await page.textContent('#progress-text'), /^\d+ \/ 3000$/);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    assert.ok(await page.evaluate(() => window.corvanta.frame()) < 3000, 'ended before its end');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('installable, offline and opened any way', () => {
  test('after one visit the page flies offline', async () => {
    const { page, context, problems } = await openPage(env, '?seed=777&frames=300');
    await page.evaluate(() => window.corvanta.ready);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const manifest = await page.evaluate(async () =>
      (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.equal(manifest.display, 'fullscreen');
    assert.ok(manifest.icons.some((i) => i.sizes === '256x256'), 'an icon for the installed app');
    await context.setOffline(true);
    await page.reload();
    await page.waitForFunction(() => window.corvanta !== undefined);
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    assertSameFlight(await pageOutputs(page), renderOutputs(['--seed', '777', '--frames', '300']),
      'flown offline');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('from disk it says how to serve it; without JavaScript it says so', async () => {
    const cases = [
      // [what, address, context options, the element shown, its text]
      ['file://', `file://${paths.dist}/index.html`, {}, '#served', `python3 -m http.server -d ${paths.dist}/`],
      ['no JavaScript', null, { javaScriptEnabled: false }, 'noscript p', 'needs JavaScript'],
    ];
    for (const [what, address, options, selector, says] of cases) {
      const context = await env.browser.newContext(options);
      const page = await context.newPage();
      await page.goto(address ?? env.site.url);
      const text = await page.locator(selector).textContent({ timeout: 5000 });
      assert.ok(text.includes(says), `${what}: ${text}`);
      assert.ok(await page.locator(selector).isVisible(), `${what}: shown`);
      await context.close();
    }
    // The favicon is the project's icon.
    const icon = await fetch(`${env.site.url}icons/corvanta-32.png`);
    assert.equal(icon.status, 200);
    assert.deepEqual(Buffer.from(await icon.arrayBuffer()),
      readFileSync(join(paths.root, 'share/icons/hicolor/32x32/apps/corvanta.png')));
  });
});

describe('gamepads, help and fullscreen', () => {
  test('a gamepad plugged in mid-flight steers and gives the keys of the table', async () => {
    const { page, context, problems } = await openPage(env, '?seed=777', {}, () => {
      // A standard gamepad the test plugs in, moves and presses.
      window.pad = null;
      navigator.getGamepads = () => [window.pad];
    });
    await page.evaluate(() => window.corvanta.ready);
    const set = (buttons, axes = [0, 0]) => page.evaluate(([b, a]) => {
      window.pad = { index: 0, connected: true, mapping: 'standard', axes: a,
        buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: b.includes(i), value: 0 })) };
    }, [buttons, axes]);
    const state = () => page.evaluate(() => window.corvanta.state());
    await set([0]); // A: the autopilot off
    await page.waitForFunction(() => window.corvanta.state().autopilot_on === false);
    await set([]);
    await set([12]); // d-pad up: the field of view
    await page.waitForFunction(() => window.corvanta.state().field_size !== 128);
    await set([], [1, -1]); // the stick right and up: the driver at 639, 0
    await page.waitForFunction(() => window.corvanta.state().mouse_moved === true);
    let s = await state();
    const h = Math.floor(639 / 2) - 160;
    assert.equal(s.turn_rate, Math.trunc((h * h) / 160));
    await set([], [0.1, 0.1]); // inside the dead zone: back to the centre
    await page.waitForFunction(() => window.corvanta.state().turn_rate === 0);
    await set([8]); // Back: land
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    s = await state();
    assert.equal(s.autopilot_on, false);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the help panel opens with ? and F1, fullscreen fills the screen', async () => {
    const { page, context, problems } = await openPage(env, '?seed=777', {
      viewport: { width: 1280, height: 800 },
    });
    await page.evaluate(() => window.corvanta.ready);
    await page.keyboard.press('F1');
    assert.ok(await page.locator('#help').isVisible(), 'F1 opens the help');
    assert.ok((await page.textContent('#help')).includes('Back / Select'), 'the gamepad table');
    await page.screenshot({ path: join(paths.artifacts, 'help.png') });
    await page.keyboard.press('Escape');
    assert.ok(await page.locator('#help').isHidden(), 'Escape closes it');
    assert.equal(await page.evaluate(() => window.corvanta.state().frame_count > 0), true);
    await page.click('#help-button');
    assert.ok(await page.locator('#help').isVisible(), 'the ? button opens it');
    await page.click('#help .close');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.body.classList.contains('fullscreen'));
    await page.waitForTimeout(300);
    const shown = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return [r.width, r.height, innerWidth, innerHeight];
    });
    assert.ok(shown[1] >= shown[3] - 1 || shown[0] >= shown[2] - 1, `picture ${shown}`);
    await page.screenshot({ path: join(paths.artifacts, 'fullscreen.png') });
    // The flight goes on: Escape was not taken as a landing by the help.
    assert.equal(await page.evaluate(() => window.corvanta.state().autopilot_on), true);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('any picture as a map', () => {
  test('PNG pictures become the map corvanta-mkmap makes; a PCX that is no map is mended',
    async () => {
      const dir = mkdtempSync(join(tmpdir(), 'corvanta-pictures-'));
      const { page, context, problems } = await openPage(env, '?seed=777&frames=90');
      await page.evaluate(() => window.corvanta.done);
      // Two 8-bit pictures drawn by the browser: a wide colour one and a square grey one,
      // and a 24-bit PCX (three planes, run-length) of the second.
      const made = await page.evaluate(async () => {
        const png = async (w, h, draw) => {
          const c = new OffscreenCanvas(w, h);
          const g = c.getContext('2d');
          draw(g, w, h);
          return Array.from(new Uint8Array(await (await c.convertToBlob({ type: 'image/png' })).arrayBuffer()));
        };
        const hills = (g, w, h) => {
          const img = g.createImageData(w, h);
          for (let y = 0; y < h; y += 1) for (let x = 0; x < w; x += 1) {
            const v = Math.round(127 + 60 * Math.sin(x / 23) * Math.cos(y / 31) + 60 * Math.sin((x + y) / 57));
            const o = (y * w + x) * 4;
            img.data.set([v, v, v, 255], o);
          }
          g.putImageData(img, 0, 0);
        };
        const colour = (g, w, h) => {
          const grad = g.createLinearGradient(0, 0, w, h);
          grad.addColorStop(0, '#103060');
          grad.addColorStop(0.5, '#70a040');
          grad.addColorStop(1, '#f0e0c0');
          g.fillStyle = grad;
          g.fillRect(0, 0, w, h);
          g.fillStyle = '#402010';
          g.beginPath();
          g.arc(w / 3, h / 2, h / 4, 0, 7);
          g.fill();
        };
        return { wide: await png(700, 380, colour), square: await png(600, 600, hills) };
      });
      const cases = [
        // [file, corvanta-mkmap options, the water slider]
        ['wide.png', [], 0],
        ['square.png', ['--water', '30'], 30],
      ];
      writeFileSync(join(dir, 'wide.png'), Buffer.from(made.wide));
      writeFileSync(join(dir, 'square.png'), Buffer.from(made.square));
      for (const [name, options, water] of cases) {
        const map = join(dir, `${name}.pcx`);
        const out = spawnSync(join(process.env.CORVANTA_BUILD, 'corvanta-mkmap'),
          [join(dir, name), map, ...options], { encoding: 'utf8' });
        assert.equal(out.status, 0, out.stderr);
        await page.evaluate((w) => {
          const slider = document.getElementById('water');
          slider.value = String(w);
        }, water);
        await page.setInputFiles('#map-file', join(dir, name));
        await page.waitForFunction((n) => document.title === `Corvanta - ${n}`, name);
        assert.equal(await page.evaluate(() => window.corvanta.done), 0, name);
        assertSameFlight(await pageOutputs(page),
          renderOutputs(['--seed', '777', '--frames', '90', '--map', map]), name);
      }
      // A PCX that is not a map (here 600 x 600): the native warning, and a way to mend it.
      const wrong = join(dir, 'wrong.pcx');
      const pcx = spawnSync(join(process.env.CORVANTA_BUILD, 'corvanta-mkmap'),
        [join(dir, 'square.png'), join(dir, 'right.pcx')], { encoding: 'utf8' });
      assert.equal(pcx.status, 0, pcx.stderr);
      writeFileSync(wrong, widePcx(readFileSync(join(dir, 'right.pcx'))));
      await page.setInputFiles('#map-file', wrong);
      await page.waitForFunction(() => !document.getElementById('map-warning').hidden);
      const warning = await page.textContent('#map-warning');
      assert.match(warning, /is not a 512 x 512 8-bit one-plane PCX/);
      await page.click('#mend');
      await page.waitForFunction(() => document.getElementById('map-warning').hidden);
      await page.evaluate(() => window.corvanta.ready);
      assert.deepEqual(problems, []);
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    });
});

// A proper map file made 1024 wide: each row doubled, the header's width and line length
// changed, so the program's map check warns and the page's decoder reads it.
function widePcx(map) {
  const header = Buffer.from(map.subarray(0, 128));
  const palette = map.subarray(map.length - 769);
  const pixels = [];
  let p = 128;
  for (let y = 0; y < 512; y += 1) {
    const row = [];
    while (row.length < 512) {
      let v = map[p++];
      let n = 1;
      if ((v & 0xc0) === 0xc0) {
        n = v & 0x3f;
        v = map[p++];
      }
      for (; n > 0; n -= 1) row.push(v);
    }
    for (const v of [...row, ...row]) pixels.push(0xc1, v);
  }
  header.writeUInt16LE(1023, 8);
  header.writeUInt16LE(1024, 66);
  return Buffer.concat([header, Buffer.from(pixels), palette]);
}
