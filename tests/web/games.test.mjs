// The golden whole games typed into the page key by key: at every prompt the canvas is, pixel
// for pixel, the frame the native headless platform draws there, with the same beeps; at the
// final standings the last screen stays and the page offers a new game.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openGame, pageScreens, startBrowser, visible, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { FrameBytes, goldenKeys, nativeScreens } from './lib/native.mjs';

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

function firstDifference(expected, actual) {
  for (let i = 0; i < FrameBytes; ++i) {
    if (expected[i] !== actual[i]) {
      return `pixel (${i % 640}, ${Math.floor(i / 640)}) is colour ${actual[i]}, not ${expected[i]}`;
    }
  }
  return 'no pixel differs';
}

for (const name of ['game_two_players', 'game_three_players', 'game_four_players']) {
  test(`${name}: every prompt's canvas and beeps are the native ones`, async () => {
    const keysText = goldenKeys(name);
    const native = nativeScreens(keysText);
    const page = await openGame(session, native.map((screen) => screen.hash));
    await typeKeys(page, parseKeyFile(keysText));
    await waitForScreens(page, native.length);
    const screens = await pageScreens(page);
    const mismatch = await page.evaluate(() => globalThis.kelvaranthosTest.mismatch);
    if (mismatch !== null) {
      const expected = native[mismatch.screen];
      assert.fail(`screen ${mismatch.screen + 1} (${expected.kind}): ` +
          `${firstDifference(expected.frame, mismatch.indices)}\n${expected.rows.join('\n')}`);
    }
    assert.deepEqual(screens.map((screen) => screen.hash), native.map((screen) => screen.hash));
    assert.deepEqual(screens.map((screen) => screen.beeps), native.map((screen) => screen.beeps));
    assert.equal(await visible(page, 'game-over'), true);
    assert.deepEqual(page.errors, []);
    const elsewhere = page.requests.filter((url) => !url.startsWith(session.url) && !url.startsWith('data:'));
    assert.deepEqual(elsewhere, [], 'the page loads nothing but its own files');
    await page.close();
  });
}
