// node bench/web-first-prompt.mjs [RUNS]
// The time from navigation to the first prompt drawn, in headless Chromium, on the page of
// build/web/ as a player gets it (no test hooks): the page marks the moment the game first
// waits for a key, when the prompt is on the canvas. Each run is a fresh page.
import { startBrowser } from '../tests/web/lib/browser.mjs';

const runs = Number(process.argv[2] || 10);
const session = await startBrowser();
const times = [];
try {
  for (let run = 0; run < runs; ++run) {
    const page = await session.browser.newPage();
    await page.goto(session.url);
    await page.waitForFunction(
        () => performance.getEntriesByName('kelvaranthos-first-wait').length > 0, { polling: 10 });
    times.push(await page.evaluate(
        () => performance.getEntriesByName('kelvaranthos-first-wait')[0].startTime));
    await page.close();
  }
} finally {
  await session.close();
}
const sorted = [...times].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`first prompt drawn: median ${median.toFixed(0)} ms, first load ${times[0].toFixed(0)} ms, ` +
    `fastest ${sorted[0].toFixed(0)} ms, slowest ${sorted.at(-1).toFixed(0)} ms (${runs} loads)`);
