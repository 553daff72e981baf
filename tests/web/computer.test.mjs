// A game against one computer seat on the page: the seats are chosen in the address, the
// person types only at his own prompts while the computer types its answers at the fast
// pace, and every prompt's canvas is the native frame of the same game, to the final
// standings; the choice can be changed until the names are asked, and again for a new game;
// the bar says what the computer did in its turn.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openGame, pageScreens, seatsControl, startBrowser, visible, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { gameAgainstComputer, goldenKeys, nativeScreens } from './lib/native.mjs';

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
  // What the computer did in its last turn stays said in the bar.
  const told = await page.evaluate(() => document.getElementById('notice').textContent);
  assert.match(told, /^\S+: [1-9][A-L](, (bought|sold) [0-9]+ [A-Z][a-z]+)*$/);

  assert.equal(await visible(page, 'again'), true);
  await page.click('#again');
  await waitForScreens(page, native.length + 1);
  assert.deepEqual(await seatsControl(page), ['1', 'easy', 'fast']);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The strong level thinks in steps between which the page runs: while two strong computer
// seats play a whole game on the page (the golden demonstration), the browser's long tasks
// (over 50 ms) of the main thread are counted, with the longest. Before, every decision of the
// strong level was one such task, about 70 of them in this game.
test('the strong computer thinks without holding up the main thread of the page', async () => {
  const whole = goldenKeys('game_computer_demonstration');
  const native = nativeScreens(whole);
  const page = await openGame(session, native.map((screen) => screen.hash), {
    query: '?computer=2:strong&pace=instant',
    prepare: () => {
      globalThis.kelvaranthosLongTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          globalThis.kelvaranthosLongTasks.push({ at: entry.startTime, ms: entry.duration });
        }
      }).observe({ type: 'longtask', buffered: true });
    },
  });
  // The people's prompts: the seed, the number of players, the instructions.
  await typeKeys(page, parseKeyFile(whole.split('\n').slice(0, 3).join('\n') + '\n'));
  await waitForScreens(page, 4);
  const thinkingFrom = await page.evaluate(() => performance.now());
  // The last of the native screens is the transcript's at the end of the keys, the same prompt.
  await waitForScreens(page, native.length - 1, 240000);
  const screens = await pageScreens(page);
  assert.deepEqual(screens.map((screen) => screen.hash),
      native.slice(0, -1).map((screen) => screen.hash));
  const long = (await page.evaluate(() => globalThis.kelvaranthosLongTasks))
      .filter((task) => task.at >= thinkingFrom);
  const longest = Math.max(0, ...long.map((task) => task.ms));
  // A loaded machine stretches steps past 50 ms (23 of them, none over 100 ms, seen with the
  // cores busy five times over); a decision in one task makes about 70 of them, and a game
  // that never hands the thread back one task of seconds (6,652 ms seen).
  assert.ok(long.length <= 35, `${long.length} tasks over 50 ms, the longest ${longest.toFixed(0)} ms`);
  assert.ok(longest < 2000, `the longest task took ${longest.toFixed(0)} ms`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
