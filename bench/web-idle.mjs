// node bench/web-idle.mjs [SECONDS]
// The share of the time the page's main thread is busy while the game waits at its first
// prompt, in headless Chromium, on the canvas and in the text view (Tab Tab): the cursor's
// blink is all that happens there.
import { setTimeout as sleep } from 'node:timers/promises';

import { mainThreadBusy, startBrowser } from '../tests/web/lib/browser.mjs';

const seconds = Number(process.argv[2] || 10);
const session = await startBrowser();

async function busy(page) {
  return 100 * (await mainThreadBusy(page, seconds)).share;
}

try {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1300, height: 1000 });
  await page.goto(session.url);
  await page.waitForFunction(
      () => performance.getEntriesByName('kelvaranthos-first-wait').length > 0, { polling: 10 });
  await sleep(1500); // what loading left to do (its collection of garbage) is done
  const canvas = await busy(page);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.waitForFunction(() => !document.getElementById('text').hidden);
  await sleep(500);
  const text = await busy(page);
  console.log(`page idle at a prompt, main thread busy: ${canvas.toFixed(3)} % on the canvas, ` +
      `${text.toFixed(3)} % in the text view (${seconds} s each; target 0.2 %)`);
} finally {
  await session.close();
}
