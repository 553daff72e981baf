// node bench/web-resume.mjs [RUNS]
// The time from Continue to the resumed prompt drawn, in headless Chromium, for a game stopped
// at its 48th move: the golden two-player game's keys up to its last move prompt are the
// page's unfinished game, the page offers it, and Enter continues it (the keys replayed with
// nothing drawn, then the whole screen drawn). Measured in the page, from the key's event to
// the moment the resumed screen is shown to the test's hook.
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { openGame, startBrowser, waitForScreens } from '../tests/web/lib/browser.mjs';
import { Golden, parseTranscript } from '../tests/web/lib/native.mjs';

const runs = Number(process.argv[2] || 10);
const name = 'game_two_players';
const screens = parseTranscript(readFileSync(path.join(Golden, name + '.expected'), 'latin1'));
const lines = readFileSync(path.join(Golden, name + '.keys'), 'latin1').split('\n');
const last = screens.findLastIndex((screen) => screen.rows[screen.cursor[0]].includes('What is your move'));
const journal = lines.slice(0, last).map((line) => line + '\n').join('');

function timing() {
  addEventListener('keydown', () => { globalThis.continuedAt ??= performance.now(); }, true);
  const screen = globalThis.kelvaranthosTest.screen;
  globalThis.kelvaranthosTest.screen = function (...shown) {
    globalThis.resumedAt ??= performance.now();
    return screen.apply(this, shown);
  };
}

const session = await startBrowser();
const times = [];
let offer = '';
try {
  for (let run = 0; run < runs; ++run) {
    const context = await session.browser.createBrowserContext();
    const page = await openGame(session, null, { context, prepare: timing });
    await page.evaluate((keys) => localStorage.setItem('kelvaranthos/unfinished.keys', keys), journal);
    await page.reload();
    await page.waitForFunction(() => !document.getElementById('offer').hidden);
    offer = await page.$eval('#offer', (element) => element.getAttribute('aria-label'));
    await page.keyboard.press('Enter');
    await waitForScreens(page, 1);
    times.push(await page.evaluate(() => globalThis.resumedAt - globalThis.continuedAt));
    await context.close();
  }
} finally {
  await session.close();
}
const median = [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
console.log(`${offer}`);
console.log(`Continue to the resumed prompt: ${median.toFixed(0)} ms (median; fastest ` +
    `${Math.min(...times).toFixed(0)}, slowest ${Math.max(...times).toFixed(0)}; ${runs} runs, ` +
    `${lines.slice(0, last).length} lines of keys replayed)`);
