// Headless Chromium on the built page, served from 127.0.0.1 on a free port.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import puppeteer from 'puppeteer-core';

import { serve } from '../../../scripts/lib/serve.mjs';
import { frameHash, WebRoot } from './native.mjs';

function chromiumPath() {
  if (process.env.KEL_CHROMIUM) {
    return process.env.KEL_CHROMIUM;
  }
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    return '/usr/bin/chromium';
  }
}

// What the page shows the test: at each prompt (and at the end) the canvas as colour
// numbers, hashed, with the beeps since the screen before; the keydown events as the
// browser sees them once the page has handled them; the parts of the frame sent to the canvas.
function testHooks(hashSource, expected) {
  const frameHash = new Function(`return (${hashSource});`)();
  const Palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500,
    0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
  const colourNumber = new Map(Palette.map((rgb, n) => [rgb, n]));
  globalThis.kelvaranthosTest = {
    beeps: 0,
    beepsSeen: 0,
    turnBells: 0, // an online room's bell when the page's seat's turn comes
    screens: [],
    expected,
    mismatch: null,
    keydowns: [],
    uploads: [], // the rectangles sent to the game's canvas: x, y, width, height
    tones: [], // the tones given to WebAudio: frequency, start and end in its seconds
    canvasIndices() {
      const canvas = document.getElementById('canvas');
      const data = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
      const indices = new Uint8Array(640 * 480);
      for (let i = 0; i < indices.length; ++i) {
        const rgb = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
        indices[i] = colourNumber.has(rgb) ? colourNumber.get(rgb) : 255;
      }
      return indices;
    },
    screen(canvas, people = true) {
      const indices = this.canvasIndices();
      const hash = frameHash(indices);
      const n = this.screens.length;
      this.screens.push({ hash, beeps: this.beeps - this.beepsSeen, people });
      this.beepsSeen = this.beeps;
      if (this.expected && this.expected[n] !== hash && this.mismatch === null) {
        this.mismatch = { screen: n, indices: Array.from(indices) };
      }
    },
  };
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, dx, dy, x, y, width, height) {
    if (this.canvas.id === 'canvas') {
      globalThis.kelvaranthosTest.uploads.push([x, y, width, height]);
    }
    return putImageData.apply(this, arguments);
  };
  addEventListener('keydown', (event) => {
    globalThis.kelvaranthosTest.keydowns.push({
      key: event.key, ctrl: event.ctrlKey, alt: event.altKey, prevented: event.defaultPrevented,
    });
  });
}

export async function startBrowser() {
  const { server, url } = await serve(WebRoot, 0);
  const profile = mkdtempSync(path.join(tmpdir(), 'kel-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A fresh page on the game, with the test's hooks, at its first prompt. With `expected`,
// the hashes of the native frames, the page keeps the canvas of the first screen that differs.
// `url` is the page's address when not the session's, `query` the address's ("?computer=1", or
// an online room's "?room=CODE&server=..."), `viewport` puppeteer's; `context` the browser context to open it in, whose
// storage (the page's journal) it shares with the context's other pages, by default one of
// its own; `prepare` a function run in the page before its scripts, and `firstScreen` false
// not to wait for the first prompt.
export async function openGame(session, expected = null,
    { url = session.url, query = '', viewport = { width: 1300, height: 1000 }, context = null,
      prepare = null, firstScreen = true } = {}) {
  const own = context === null ? await session.browser.createBrowserContext() : null;
  const page = await (context || own).newPage();
  if (own) {
    page.once('close', () => own.close().catch(() => {}));
  }
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  page.requests = [];
  page.on('request', (request) => page.requests.push(request.url()));
  await page.evaluateOnNewDocument(testHooks, frameHash.toString(), expected);
  if (prepare) {
    await page.evaluateOnNewDocument(prepare);
  }
  await page.goto(url + query);
  if (firstScreen) {
    await waitForScreens(page, 1);
  }
  return page;
}

export async function waitForScreens(page, count, timeout = 120000) {
  await page.waitForFunction((n) => globalThis.kelvaranthosTest.screens.length >= n,
      { timeout, polling: 50 }, count);
}

export function pageScreens(page) {
  return page.evaluate(() => globalThis.kelvaranthosTest.screens);
}

// The 25 rows of the text view, trailing blanks removed, as the transcript writes them.
export function textRows(page) {
  return page.evaluate(() => document.getElementById('text').textContent.split('\n')
      .map((row) => row.trimEnd()));
}

export function visible(page, id) {
  return page.evaluate((element) => !document.getElementById(element).hidden, id);
}

// Shown by the style sheet: laid out, and not hidden by a rule of it.
export function displayed(page, selector) {
  return page.$eval(selector, (element) => element.getClientRects().length > 0);
}

// The page's layout done for what was just changed (a viewport, a class).
export function settled(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The bar's choice of the computer's seats: count, level and pace, each "fixed" once taken.
export const seatsControl = (page) => page.evaluate(() => ['computer', 'level', 'pace'].map((id) => {
  const select = document.getElementById(id);
  return `${select.value}${select.disabled ? ' fixed' : ''}`;
}));

// The share of the time the page's main thread was busy over the next `seconds`, and the
// seconds the browser measured it over.
export async function mainThreadBusy(page, seconds) {
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await client.send('Performance.getMetrics');
    const value = (name) => metrics.find((m) => m.name === name).value;
    return { busy: value('TaskDuration'), at: value('Timestamp') };
  };
  const start = await metric();
  await sleep(seconds * 1000);
  const end = await metric();
  await client.detach();
  return { share: (end.busy - start.busy) / (end.at - start.at), over: end.at - start.at };
}
