// The browser edition in a real browser: the page served from 127.0.0.1, driven by
// playwright-core, compared with corvanta-render's outputs for the same flight.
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

describe('the site', () => {
  test('dist/ holds the page, its script and the WebAssembly, at most 600 KB in all', () => {
    const files = readdirSync(paths.dist, { recursive: true })
      .filter((f) => statSync(join(paths.dist, f)).isFile());
    for (const f of ['index.html', 'corvanta.js', 'corvanta.wasm', 'page.js', 'sw.js',
      'manifest.webmanifest', 'lib/noble-hashes/sha2.js']) {
      assert.ok(files.includes(f), `${f} in dist/`);
    }
    const bytes = files.reduce((sum, f) => sum + statSync(join(paths.dist, f)).size, 0);
    console.log(`dist/: ${files.length} files, ${bytes} bytes (${(bytes / 1024).toFixed(1)} KB)`);
    assert.ok(bytes <= 600 * 1024, `dist/ is ${bytes} bytes`);
  });
});

describe('a desktop browser', () => {
  test('seed 777 for 300 frames shows what corvanta-render --seed 777 --frames 300 shows',
    async () => {
      const { page, context, problems, requests } = await openPage(env, '?seed=777&frames=300', {
        viewport: { width: 1280, height: 800 },
      });
      await page.evaluate(() => window.corvanta.ready);
      const firstFrame = await page.evaluate(
        () => performance.getEntriesByName('corvanta-first-frame')[0].startTime);
      // The pace, measured over two seconds of the flight.
      const [f0, t0] = await page.evaluate(() => [window.corvanta.frame(), performance.now()]);
      await page.waitForTimeout(2000);
      const [f1, t1] = await page.evaluate(() => [window.corvanta.frame(), performance.now()]);
      console.log(`load to first frame: ${firstFrame.toFixed(0)} ms (700 ms of it the program's ` +
        `own delays); pace: ${((f1 - f0) * 1000 / (t1 - t0)).toFixed(2)} passes/s`);
      await page.screenshot({ path: join(paths.artifacts, 'desktop-flying.png') });

      assert.equal(await page.evaluate(() => window.corvanta.done), 0);
      assertSameFlight(await pageOutputs(page), renderOutputs(['--seed', '777', '--frames', '300']),
        'seed 777, 300 frames');

      const layout = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return {
          width: c.width, height: c.height, shape: r.width / r.height, shownWidth: r.width,
          rendering: getComputedStyle(c).imageRendering,
          console: document.getElementById('console').textContent,
          again: !document.getElementById('again').closest('[hidden]'),
        };
      });
      assert.equal(layout.width, 320);
      assert.equal(layout.height, 200);
      assert.ok(Math.abs(layout.shape - 4 / 3) < 0.01, `shown at ${layout.shape}, not 4:3`);
      assert.ok(layout.shownWidth >= 1000, `only ${layout.shownWidth} px wide in 1280 x 800`);
      assert.equal(layout.rendering, 'pixelated');
      // The console in the text panel: code page 437 as Unicode, progress lines in place.
      for (const text of ['Corvanta', '─'.repeat(80), 'Field Size    : F   Change the field of view size',
        'Landscape Genesis...', '  Altitude map:   done ', '  Shading map :   done ',
        'World Created !', '≡   Corvanta, an atempt', 'The Refresh Rate was',
        'You played with Corvanta 00 hours 00 min ']) {
        assert.ok(layout.console.includes(text), `console shows ${JSON.stringify(text)}`);
      }
      assert.match(layout.console, /sec \d\d°/);
      assert.ok(layout.again, 'the "Fly again" button is shown');
      await page.screenshot({ path: join(paths.artifacts, 'desktop-ended.png') });

      // Fly again: the same world from the start.
      await page.click('#again');
      await page.waitForFunction(() => window.corvanta.frame() > 0 && window.corvanta.frame() < 300);
      assert.equal(await page.evaluate(() => window.corvanta.done), 0);
      assertSameFlight(await pageOutputs(page), renderOutputs(['--seed', '777', '--frames', '300']),
        'flown again');

      assert.deepEqual(problems, []);
      assertOnlyOwnRequests(requests);
      await context.close();
    });

  test('a page sent behind another resumes without a burst, and Escape lands', async () => {
    const { page, context, problems } = await openPage(env, '?seed=31999', {}, () => {
      // The most passes made in one animation callback.
      window.mostPasses = 0;
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => request((t) => {
        const before = window.corvanta.frame();
        callback(t);
        window.mostPasses = Math.max(window.mostPasses, window.corvanta.frame() - before);
      });
    });
    await page.evaluate(() => window.corvanta.ready);
    // The other tab takes the animation frames; the passes this page missed are not made up.
    const other = await context.newPage();
    await other.bringToFront();
    await other.waitForTimeout(3000);
    await page.bringToFront();
    await page.waitForTimeout(300);
    const most = await page.evaluate(() => window.mostPasses);
    console.log(`most passes in one animation frame, 3 s behind another tab and back: ${most}`);
    // A gap below 250 ms is caught up (at most 18 passes); a longer one gives one pass.
    assert.ok(most <= 18, `${most} passes at once: the time behind was made up`);

    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    const ended = await pageOutputs(page);
    // Escape is read by the next pass, the last one.
    assertSameFlight(ended, renderOutputs(['--seed', '31999', '--frames', '1000000',
      '--press', `${ended.state.frame_count}:esc`]), 'Escape');
    const report = await page.textContent('#console');
    assert.ok(report.includes('The Refresh Rate was'), 'the exit report is shown');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('keys pressed in the browser act as the same keys in the headless host', async () => {
    const frames = 500;
    const { page, context, problems } = await openPage(env, `?seed=4711&frames=${frames}`);
    await page.evaluate(() => window.corvanta.ready);
    // The frame count at each key: a key read while it is F is drained by pass F + 1.
    await page.evaluate(() => {
      window.keyLog = [];
      document.addEventListener('keydown', (e) => {
        window.keyLog.push({ frame: window.corvanta.frame(), key: e.key, code: e.code });
      });
    });
    const keys = ['a', '+', '+', '=', 'ArrowUp', 'ArrowLeft', 'ArrowLeft', 'Numpad8', 'f', 'p',
      'r', 'c', 's', '-', 'Space', 'ArrowRight', 'g', 'm', 'Numpad5', 'KeyJ', 'A'];
    for (const key of keys) {
      await page.keyboard.press(key);
      await page.waitForTimeout(40);
    }
    const log = await page.evaluate(() => window.keyLog);
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    const got = await pageOutputs(page);

    // The same keys as corvanta-render presses them.
    const renderName = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
      Numpad8: 'up', Numpad5: 'center', Space: 'center', Equal: '+' };
    const byFrame = new Map();
    for (const { frame, key, code } of log) {
      assert.ok(frame < frames, 'every key reached the flight');
      const name = renderName[code] ?? (key === '=' ? '+' : key.toLowerCase());
      if (!byFrame.has(frame + 1)) byFrame.set(frame + 1, []);
      byFrame.get(frame + 1).push(name);
    }
    const presses = [...byFrame].flatMap(([f, names]) => ['--press', `${f}:${names.join(',')}`]);
    console.log(`keys as corvanta-render presses them: ${presses.join(' ')}`);
    const want = renderOutputs(['--seed', '4711', '--frames', String(frames), ...presses]);
    assertSameFlight(got, want, `keys ${presses.join(' ')}`);
    // The keys did what they say: autopilot off and on again, gravity on, map view, field 192.
    assert.equal(got.state.autopilot_on, true);
    assert.equal(got.state.gravity_on, true);
    assert.equal(got.state.field_size, 192);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('a slow processor', () => {
  test('the start-up hands back to the page about once a frame, never once a write', async () => {
    const context = await env.browser.newContext();
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    // What the text panel shows at every animation frame until the first picture.
    await page.addInitScript(() => {
      window.panelAtFrames = [];
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => request((t) => {
        const panel = document.getElementById('console');
        if (panel && !document.body.classList.contains('graphics-mode')) {
          window.panelAtFrames.push(panel.textContent);
        }
        callback(t);
      });
    });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 20 });
    await page.goto(`${env.site.url}?seed=777&frames=10`);
    await page.waitForFunction(() => window.corvanta !== undefined);
    await page.evaluate(() => window.corvanta.ready);
    const panels = await page.evaluate(() => window.panelAtFrames);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    assertSameFlight(await pageOutputs(page), renderOutputs(['--seed', '777', '--frames', '10']),
      'a start-up handed back many times');

    const shown = (title) => new Set(panels.flatMap((p) =>
      p.split('\n').filter((l) => l.startsWith(title)).map((l) => l.slice(title.length).trim())));
    const altitude = shown('  Altitude map:');
    const shading = shown('  Shading map :');
    console.log(`start-up at a 20th of the speed: ${panels.length} animation frames; altitude ` +
      `progress shown ${[...altitude].join(' ')}; shading ${[...shading].join(' ')}`);
    // Values between "0 %" and "done" were on show: the page painted amid the lines.
    const between = [...altitude, ...shading].filter((v) => v !== '0 %' && v !== 'done');
    assert.ok(between.length >= 2, 'the progress lines moved on in place');
    // About 2,170 console writes: a hand-back per write would make that many frames.
    assert.ok(panels.length < 1000, `${panels.length} frames during the start-up`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('a phone-sized touch screen', () => {
  test('the on-screen keys are shown and a finger on the picture is a stick', async () => {
    const { page, context, problems } = await openPage(env, '?seed=777&frames=soon', {
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    });
    await page.evaluate(() => window.corvanta.ready);
    assert.match(await page.textContent('#notice'),
      /^frames=soon: not a whole number .* until you land\.$/);
    const labels = await page.$$eval('#pad button', (bs) =>
      bs.filter((b) => b.getBoundingClientRect().height >= 44).map((b) => b.firstChild.textContent));
    assert.deepEqual(labels, ['+', '−', 'Stop', 'A', 'M', 'P', 'F', 'Land']);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height,
        touchAction: getComputedStyle(c).touchAction };
    });
    assert.equal(canvas.touchAction, 'none');
    assert.ok(canvas.width >= 380, `the picture is ${canvas.width} px wide on a 390 px screen`);

    // The autopilot clears mouse_moved every pass: switch it off with its key first.
    await page.tap('#pad button:nth-child(4)');
    await page.waitForFunction(() => window.corvanta.state().autopilot_on === false);
    // A finger is a stick: it steers by how far it moved from where it went down, and
    // lifting it puts the driver back at the centre (no turn).
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const down = { x: Math.round(canvas.left + canvas.width * 0.3),
      y: Math.round(canvas.top + canvas.height * 0.6) };
    const moved = { x: down.x + 40, y: down.y - 30 };
    await touch('touchStart', [down]);
    await touch('touchMove', [moved]);
    await page.waitForFunction(() => window.corvanta.state().mouse_moved === true);
    // At twice the picture's scale, from the centre of the driver's range.
    const h = Math.floor(Math.floor(320 + (40 * 1280) / canvas.width) / 2) - 160;
    const v = Math.floor(100 - (30 * 400) / canvas.height) - 100;
    let state = await page.evaluate(() => window.corvanta.state());
    assert.equal(state.turn_rate, Math.trunc((h * h) / 160));
    assert.equal(state.climb_rate, Math.floor((v * v) / 8));
    await touch('touchEnd', []);
    await page.waitForFunction(() => window.corvanta.state().turn_rate === 0);
    state = await page.evaluate(() => window.corvanta.state());
    assert.equal(state.climb_rate, 0, 'the lifted finger leaves no climb');
    assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page did not scroll');
    await page.screenshot({ path: join(paths.artifacts, 'phone-flying.png') });

    // The touches sent above and a tap share one touch pipeline, which may take a tap at
    // once after them for the second of a double tap, without a click: Land is clicked.
    await page.locator('#pad .land').dispatchEvent('click');
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('a map of your own', () => {
  test('a PCX from the file input, or dropped on the page, flies as corvanta-render --map',
    async () => {
      const map = join(paths.data, 'pcx', 'pattern.pcx');
      const want = renderOutputs(['--seed', '777', '--frames', '120', '--map', map]);
      const { page, context, problems } = await openPage(env, '?seed=777&frames=120');
      await page.evaluate(() => window.corvanta.ready);
      await page.setInputFiles('#map-file', map);
      await page.waitForFunction(() => document.title === 'Corvanta - pattern.pcx');
      assert.equal(await page.evaluate(() => window.corvanta.done), 0);
      assertSameFlight(await pageOutputs(page), want, 'chosen map');
      const text = await page.textContent('#console');
      assert.ok(text.includes('Loading External Map...'), 'the reader\'s messages are shown');
      assert.ok(text.includes('  Lakes Level     : '), 'the map\'s figures are shown');

      // Dropped on the page, during the flight of the file chosen before.
      await page.click('#again');
      await page.waitForFunction(() => window.corvanta.frame() > 0);
      const bytes = Array.from(readFileSync(map));
      await page.evaluate((b) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(b)], 'dropped.pcx'));
        document.getElementById('stage').dispatchEvent(
          new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      }, bytes);
      await page.waitForFunction(() => document.title === 'Corvanta - dropped.pcx');
      assert.equal(await page.evaluate(() => window.corvanta.done), 0);
      assertSameFlight(await pageOutputs(page), want, 'dropped map');
      assert.deepEqual(problems, []);
      await context.close();
    });
});

describe('flight links', () => {
  const link = (bytes) => Buffer.from(bytes).toString('base64url');
  let dir;
  let file;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'corvanta-link-'));
    file = join(dir, 'f.flight');
    const out = spawnSync(paths.render, ['--seed', '777', '--frames', '400', '--press', '20:a',
      '--press', '60:up,up,p', '--press', '150:+,m', '--press', '260:m,f,left',
      '--mouse', '90:500,40', '--mouse', '200:120,180', '--record', file], { encoding: 'utf8' });
    assert.equal(out.status, 0, out.stderr);
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test('?flight= replays a recorded flight as corvanta-render --replay does, keys ignored',
    async () => {
      const want = renderOutputs(['--replay', file]);
      assert.equal(want.state.frame_count, 400);
      const made = spawnSync('bash', [join(paths.root, 'tools', 'flight-link.sh'), file],
        { encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
      const packed = made.stdout.trim().replace(/^\.\//, '');
      const raw = `?seed=5&frames=10&flight=${link(readFileSync(file))}`;
      for (const [what, query] of [['compressed, by tools/flight-link.sh', packed],
        ['as it is, with seed= and frames= outweighed', raw]]) {
        const { page, context, problems } = await openPage(env, query);
        await page.evaluate(() => window.corvanta.ready);
        for (const key of ['p', 'ArrowLeft', 'g']) await page.keyboard.press(key); // not read
        assert.equal(await page.evaluate(() => window.corvanta.done), 0, what);
        assertSameFlight(await pageOutputs(page), want, what);
        assert.equal(await page.textContent('#world'), 'world 777', what);
        assert.ok(await page.locator('#notice').isHidden(), `${what}: no notice`);
        assert.deepEqual(problems, [], what);
        await context.close();
      }
    });

  test('Escape lands a replay before its end', async () => {
    const { page, context, problems } = await openPage(env, `?flight=${link(readFileSync(file))}`);
    await page.evaluate(() => window.corvanta.ready);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);
    const frames = await page.evaluate(() => window.corvanta.frame());
    assert.ok(frames < 400, `landed at frame ${frames}`);
    assert.ok(await page.locator('#notice').isHidden(), 'a landing is no divergence');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a link that cannot be replayed gives a notice and no flight', async () => {
    const text = readFileSync(file, 'utf8');
    const overMap = text.replace(/^(seed .*\n)/m, `$1map ${'ab'.repeat(32)} hills.pcx\n`);
    const cases = [
      ['not base64url', '%21%21%21', 'not base64url'],
      ['empty', '', 'no flight'],
      ['not deflate either', link('hello, world'), 'neither'],
      ['a later version', link('corvanta-flight 9\nseed 1\n'), 'version'],
      ['a hostile file', link(text.replace(/^seed 777$/m, 'seed 99999999999')), 'seed'],
      ['over a map', link(overMap), 'map'],
    ];
    for (const [what, data, says] of cases) {
      const { page, context, problems } = await openPage(env, `?seed=777&flight=${data}`);
      assert.equal(await page.evaluate(() => window.corvanta.done), null, what);
      const notice = await page.textContent('#notice');
      assert.ok(notice.includes('This flight link cannot be replayed'), `${what}: ${notice}`);
      assert.ok(notice.toLowerCase().includes(says), `${what}: ${notice}`);
      assert.equal(await page.evaluate(() => window.corvanta.frame()), 0, what);
      if (what === 'over a map') {
        // Fly again flies the rest of the link: world 777.
        await page.click('#again');
        await page.evaluate(() => window.corvanta.ready);
        assert.equal(await page.textContent('#world'), 'world 777');
        assert.ok(await page.locator('#notice').isHidden(), 'the notice goes with the link');
      }
      assert.deepEqual(problems, [], what);
      await context.close();
    }
  });
});

describe('the sharp view', () => {
  test('drawn at the canvas\'s device pixels, at most 1440 x 1080, as corvanta-render ' +
    '--resolution draws it, and off again at 320 x 200', async () => {
    // A 2x screen whose canvas has more device pixels than the largest picture.
    const { page, context, problems } = await openPage(env, '?seed=777&frames=600', {
      viewport: { width: 1000, height: 820 }, deviceScaleFactor: 2,
    });
    await page.waitForFunction(() => window.corvanta.sharp !== undefined);
    await page.click('#sharp');
    await page.evaluate(() => window.corvanta.ready);
    // The pace with the sharp view on, measured over three seconds of the flight.
    const [f0, t0] = await page.evaluate(() => [window.corvanta.frame(), performance.now()]);
    await page.waitForTimeout(3000);
    const [f1, t1] = await page.evaluate(() => [window.corvanta.frame(), performance.now()]);
    const shown = await page.evaluate(() => window.corvanta.sharp.size);
    console.log(`sharp view at ${shown[0]} x ${shown[1]}, detail ${shown[2]}: ` +
      `${((f1 - f0) * 1000 / (t1 - t0)).toFixed(2)} passes/s`);
    await page.screenshot({ path: join(paths.artifacts, 'sharp-flying.png') });
    assert.equal(await page.evaluate(() => window.corvanta.done), 0);

    const got = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return {
        size: window.corvanta.sharp.size, canvas: [c.width, c.height],
        pressed: document.getElementById('sharp').getAttribute('aria-pressed'),
        indices: Array.from(window.corvanta.sharp.indices()),
      };
    });
    assert.deepEqual(got.size.slice(0, 2), [1440, 1080]);
    assert.deepEqual(got.canvas, [1440, 1080]);
    assert.equal(got.pressed, 'true');
    const want = renderOutputs(['--seed', '777', '--frames', '600', '--resolution', '1440x1080',
      '--detail', String(got.size[2])]);
    assert.equal(differingPixels(got.indices, want.picture), 0, 'pixels that differ');
    // What the program computes is the same with the sharp view on.
    assertSameFlight(await pageOutputs(page), renderOutputs(['--seed', '777', '--frames', '600']),
      'seed 777, 600 frames, sharp view on');

    await page.click('#sharp');
    const off = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return [c.width, c.height, document.getElementById('sharp').getAttribute('aria-pressed')];
    });
    assert.deepEqual(off, [320, 200, 'false']);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
