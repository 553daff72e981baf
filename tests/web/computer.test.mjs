// A game against one computer seat on the page: the seats are chosen in the address, the
// person types only at his own prompts while the computer types its answers at the fast
// pace, and every prompt's canvas is the native frame of the same game, to the final
// standings; the choice can be changed until the names are asked, and again for a new game.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openGame, pageScreens, seatsControl, startBrowser, visible, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { gameAgainstComputer, nativeScreens } from './lib/native.mjs';

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

test('a game against one computer seat plays to its final standings', async () => {
  const game = gameAgainstComputer();
  const native = nativeScreens(game.whole);
  const page = await openGame(session, native.map((screen) => screen.hash), { query: '?computer=1:easy&pace=fast' });
  assert.deepEqual(await seatsControl(page), ['1', 'easy', 'fast']);
  let typed = 0;
  for (let n = 0; n < native.length - 1; ++n) {
    await waitForScreens(page, n + 1);
    const screen = (await pageScreens(page))[n];
    if (n === 3) { // the first name is asked: the seats are taken
      assert.deepEqual(await seatsControl(page), ['1 fixed', 'easy fixed', 'fast fixed']);
    }
    if (screen.people) {
      assert.ok(typed < game.people.length, `screen ${n + 1} is the people's, but they have no more lines`);
      await typeKeys(page, parseKeyFile(game.people[typed++] + '\n'));
    }
  }
  await waitForScreens(page, native.length);
  const mismatch = await page.evaluate(() => globalThis.kelvaranthosTest.mismatch);
  assert.equal(mismatch && `screen ${mismatch.screen + 1} differs:\n${native[mismatch.screen].rows.join('\n')}`, null);
  const screens = await pageScreens(page);
  assert.deepEqual(screens.map((screen) => screen.hash), native.map((screen) => screen.hash));
  assert.equal(typed, game.people.length, 'the person typed every line of his');
  // Every other prompt but the last screen was the computer's.
  assert.equal(screens.filter((screen) => !screen.people).length, native.length - 1 - game.people.length);
  assert.ok(native.at(-1).rows.some((row) => row.includes('here are the final standings')));

  assert.equal(await visible(page, 'again'), true);
  await page.click('#again');
  await waitForScreens(page, native.length + 1);
  assert.deepEqual(await seatsControl(page), ['1', 'easy', 'fast']);
  assert.deepEqual(page.errors, []);
  await page.close();
});
