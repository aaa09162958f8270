// What the page tests share: the built site served on 127.0.0.1, Debian's Chromium
// driven by playwright-core, pages that collect their errors, and corvanta-render runs
// to compare with.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from './server.js';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (tests/e2e/web_page.sh sets it)`);
  return value;
}

export const paths = {
  get dist() { return required('CORVANTA_WEB_DIST'); },
  get render() { return join(required('CORVANTA_BUILD'), 'corvanta-render'); },
  get artifacts() { return required('CORVANTA_WEB_ARTIFACTS'); },
  data: new URL('../data/', import.meta.url).pathname,
  root: new URL('../../', import.meta.url).pathname,
};

export async function startBrowser() {
  const site = await serve(paths.dist);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    // The sandbox needs an unprivileged user; CI runs the tests as root.
    args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
  });
  mkdirSync(paths.artifacts, { recursive: true });
  return {
    site,
    browser,
    async close() {
      await browser.close();
      await site.close();
    },
  };
}

// A page of its own context, with every page error, console error and request kept;
// initScript runs in the page before its own scripts.
export async function openPage(env, query, contextOptions = {}, initScript = null) {
  const context = await env.browser.newContext(contextOptions);
  const page = await context.newPage();
  if (initScript) await page.addInitScript(initScript);
  const problems = [];
  const requests = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(env.site.url + query);
  await page.waitForFunction(() => window.corvanta !== undefined);
  return { page, context, problems, requests };
}

// The picture, the DAC and the state the page gives, for comparison as plain values.
export async function pageOutputs(page) {
  return page.evaluate(() => ({
    picture: Array.from(window.corvanta.picture()),
    dac: Array.from(window.corvanta.dac()),
    state: window.corvanta.state(),
  }));
}

// corvanta-render with these arguments: its --raw, --dac and --state outputs.
export function renderOutputs(args) {
  const dir = mkdtempSync(join(tmpdir(), 'corvanta-web-'));
  try {
    const out = spawnSync(paths.render, [...args, '--raw', join(dir, 'r'), '--dac', join(dir, 'd'),
      '--state', join(dir, 's')], { encoding: 'utf8' });
    if (out.status !== 0) throw new Error(`corvanta-render ${args.join(' ')}: ${out.stderr}`);
    return {
      picture: Array.from(readFileSync(join(dir, 'r'))),
      dac: Array.from(readFileSync(join(dir, 'd'))),
      state: JSON.parse(readFileSync(join(dir, 's'), 'utf8')),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// How many pixels two pictures differ in (0 for the same picture), without printing
// 64,000 numbers when they differ.
export function differingPixels(a, b) {
  if (a.length !== b.length) return Math.max(a.length, b.length);
  let n = 0;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) n += 1;
  return n;
}
