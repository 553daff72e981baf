// node bench/web-first-prompt.mjs [RUNS]
// The time from navigation to the first prompt drawn, in headless Chromium, on the page of
// build/web/ as a player gets it (no test hooks): the page marks the moment the game first
// waits for a key, when the prompt is on the canvas. Each run is a browser profile of its own:
// a first visit with nothing kept, then a second visit (a reload) from what the first kept,
// each with the bytes that came over the network.
import { startBrowser } from '../tests/web/lib/browser.mjs';

const runs = Number(process.argv[2] || 10);
const session = await startBrowser();

async function visit(page, go) {
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  let bytes = 0;
  client.on('Network.loadingFinished', ({ encodedDataLength }) => { bytes += encodedDataLength; });
  await go();
  await page.waitForFunction(
      () => performance.getEntriesByName('kelvaranthos-first-wait').length > 0, { polling: 10 });
  const time = await page.evaluate(
      () => performance.getEntriesByName('kelvaranthos-first-wait')[0].startTime);
  await client.detach();
  return { time, bytes };
}

const first = [];
const second = [];
try {
  for (let run = 0; run < runs; ++run) {
    const context = await session.browser.createBrowserContext();
    const page = await context.newPage();
    first.push(await visit(page, () => page.goto(session.url)));
    await page.evaluate(() => navigator.serviceWorker.ready);
    second.push(await visit(page, () => page.reload()));
    await context.close();
  }
} finally {
  await session.close();
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
for (const [name, visits] of [['first visit', first], ['second visit', second]]) {
  const times = visits.map((v) => v.time);
  console.log(`${name.padEnd(12)}: first prompt drawn in ${median(times).toFixed(0)} ms (median; fastest ` +
      `${Math.min(...times).toFixed(0)}, slowest ${Math.max(...times).toFixed(0)}), ` +
      `${median(visits.map((v) => v.bytes))} bytes over the network (${runs} loads)`);
}
