// The page's journal: the keys kept in the browser's storage as they are read. A game reloaded,
// closed or broken off goes on from the very screen it left, with the native frames; a finished
// game is kept, downloads as a key file that the native tool plays, and plays back when the file
// is dropped on the page; a second tab waits for the first; storage refused leaves the game
// playing and says that it is not saved. Each test has a browser context, and so a storage,
// of its own.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openGame, pageScreens, seatsControl, startBrowser, visible, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { gameAgainstComputer, goldenKeys, NativeTranscript, nativeScreens } from './lib/native.mjs';

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

const Golden = 'game_two_players';
const hashes = (screens) => screens.map((screen) => screen.hash);
const linesOf = (keysText) => keysText.split('\n').slice(0, -1);
const typeLines = (page, lines) => typeKeys(page, parseKeyFile(lines.map((line) => line + '\n').join('')));

// The screens of the golden game, each line of its keys answering one of them.
function golden() {
  const keysText = goldenKeys(Golden);
  const native = nativeScreens(keysText);
  const lines = linesOf(keysText);
  assert.equal(native.length, lines.length + 1, 'one prompt for each line, then the last screen');
  return { keysText, native, lines };
}

// The index of the nth native screen whose cursor stands on a prompt with that text.
function nthPrompt(native, text, n) {
  const at = native.map((screen, i) => [screen, i])
      .filter(([screen]) => (screen.rows[screen.cursor[0]] || '').includes(text));
  assert.ok(at.length > n, `the game has ${n + 1} prompts "${text}"`);
  return at[n][1];
}

async function offered(page) {
  await page.waitForFunction(() => !document.getElementById('offer').hidden, { timeout: 60000 });
  return page.$eval('#offer', (offer) => offer.getAttribute('aria-label'));
}

// The page waits at the offer, Enter (the default) continues: the first screen shown is the
// screen the game left.
async function continueGame(page) {
  await typeKeys(page, [{ key: 'Enter' }]);
  await waitForScreens(page, 1);
  return (await pageScreens(page))[0].hash;
}

const keptGames = (page) => page.$$eval('#games-list li span', (labels) => labels.map((label) => label.textContent));

test('a game reloaded during set-up, at a move and in a share order goes on where it left; it is kept, ' +
    'downloads as a key file the native tool plays, and plays back from the file and from the list', async (t) => {
  const { keysText, native, lines } = golden();
  const context = await session.browser.createBrowserContext();
  const page = await openGame(session, null, { context, query: '?pace=instant' });
  const stops = [
    ['during set-up', 4, /^An unfinished game from \d+ \w{3} \d\d:\d\d \(Ann; move 0 of 48\)\.$/],
    ['at a move', nthPrompt(native, 'What is your move', 6), /\(Ann, Bob; move [1-9] of 48\)/],
    ['in a share order', nthPrompt(native, 'You now own', 120), /\(Ann, Bob; move [1-4]\d of 48\)/],
  ];
  const shown = [native[0].hash];
  let at = 0;
  for (const [where, stop, offer] of stops) {
    await t.test(`reloaded ${where}`, async () => {
      await typeLines(page, lines.slice(at, stop));
      await waitForScreens(page, stop - at + 1);
      const screens = hashes(await pageScreens(page));
      assert.deepEqual(screens, hashes(native.slice(at, stop + 1)));
      shown.push(...screens.slice(1));
      await page.reload();
      assert.match(await offered(page), offer);
      assert.equal(await continueGame(page), native[stop].hash, `the screen of line ${stop + 1}`);
      at = stop;
    });
  }
  await typeLines(page, lines.slice(at));
  await waitForScreens(page, lines.length - at + 1);
  shown.push(...hashes(await pageScreens(page)).slice(1));
  assert.deepEqual(shown, hashes(native), 'every screen, and the final standings, the native ones');
  assert.equal(await visible(page, 'continue'), false, 'a finished game is not continued');

  // The winner has the largest net worth of the final standings.
  const standings = native.at(-1).rows.map((row) => /^(\S+)\s+\$\d+\s+\$\d+\s+\$(\d+)$/.exec(row))
      .filter(Boolean).sort((a, b) => Number(b[2]) - Number(a[2]));
  assert.ok(standings.length > 0);
  const kept = await keptGames(page);
  assert.equal(kept.length, 1);
  assert.match(kept[0], new RegExp(`^\\d+ \\w{3} \\d{4} \\d\\d:\\d\\d {2}Ann, Bob; won by ${standings[0][1]}$`));

  const work = mkdtempSync(path.join(tmpdir(), 'kel-journal-'));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  const downloaded = path.join(work, 'downloaded.keys');
  await t.test('downloaded, it plays natively as the golden game', async () => {
    await page.evaluate(() => {
      globalThis.downloaded = new Promise((resolve) => {
        HTMLAnchorElement.prototype.click = function () {
          fetch(this.href).then((response) => response.arrayBuffer())
              .then((bytes) => resolve({ name: this.download, bytes: Array.from(new Uint8Array(bytes)) }));
        };
      });
    });
    await page.click('#journal summary');
    await page.click('#games-list li button:nth-of-type(2)');
    const download = await page.evaluate(() => globalThis.downloaded);
    assert.match(download.name, /^kelvaranthos-\d{8}-\d{6}\.keys$/);
    writeFileSync(downloaded, Buffer.from(download.bytes));
    writeFileSync(path.join(work, 'golden.keys'), keysText, 'latin1');
    const transcript = (file) => execFileSync(NativeTranscript, [file], { encoding: 'latin1' });
    assert.equal(transcript(downloaded), transcript(path.join(work, 'golden.keys')));
  });

  // Each way reloads the page, which then plays the file back at the pace of the address.
  for (const [way, name, start] of [
    ['dropped on the page', /^Watching game\.keys/, () => page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([Uint8Array.from(text, (c) => c.charCodeAt(0))], 'game.keys'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, readFileSync(downloaded, 'latin1'))],
    ['opened from disk', /^Watching downloaded\.keys/, async () => (await page.$('#open-keys')).uploadFile(downloaded)],
    ['watched from the kept games', /^Watching \d{8}-\d{6}\.keys/, async () => {
      await page.click('#journal summary');
      await page.click('#games-list li button:nth-of-type(1)');
    }],
  ]) {
    await t.test(`${way}, it plays back to the same final standings`, async () => {
      await Promise.all([page.waitForNavigation(), start()]);
      await page.waitForFunction(() => !document.getElementById('game-over').hidden, { timeout: 120000 });
      assert.deepEqual(hashes(await pageScreens(page)), hashes(native));
      assert.match(await page.$eval('#journal-notice', (notice) => notice.textContent), name);
      assert.equal((await keptGames(page)).length, 1, 'watching keeps no game');
    });
  }
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('Break offers Continue beside Play again, and C continues on the screen it left', async () => {
  const { native, lines } = golden();
  const context = await session.browser.createBrowserContext();
  const page = await openGame(session, null, { context });
  const stop = nthPrompt(native, 'What is your move', 2);
  await typeLines(page, lines.slice(0, stop));
  await waitForScreens(page, stop + 1);
  await typeKeys(page, [{ key: 'Escape' }]);
  await page.waitForFunction(() => !document.getElementById('game-over').hidden);
  assert.equal(await visible(page, 'continue'), true);
  assert.equal(await visible(page, 'again'), true);
  await typeKeys(page, [{ key: 'c' }]);
  await waitForScreens(page, stop + 3); // the Break, then the screen it left
  const screens = hashes(await pageScreens(page));
  assert.equal(screens[stop + 2], native[stop].hash);
  await typeLines(page, lines.slice(stop, stop + 2));
  await waitForScreens(page, stop + 5);
  assert.deepEqual(hashes(await pageScreens(page)).slice(stop + 2), hashes(native.slice(stop, stop + 3)));
  assert.equal(await visible(page, 'continue'), false);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a tab closed and the page opened again offers the game, and New game sets it aside', async () => {
  const { native, lines } = golden();
  const context = await session.browser.createBrowserContext();
  const first = await openGame(session, null, { context });
  await typeLines(first, lines.slice(0, 6));
  await waitForScreens(first, 7);
  await first.close();
  const page = await openGame(session, null, { context, firstScreen: false });
  assert.match(await offered(page), /\(Ann, Bob; move 1 of 48\)/);
  await typeKeys(page, [{ key: 'Escape' }]); // asks again
  await page.click('#offer-new');
  await waitForScreens(page, 1);
  assert.equal((await pageScreens(page))[0].hash, native[0].hash, 'a new game begins');
  assert.equal(await visible(page, 'offer'), false);
  assert.match((await keptGames(page))[0], /^\d+ \w{3} \d{4} \d\d:\d\d {2}Ann, Bob; move 1 of 48$/);
  await page.reload();
  await waitForScreens(page, 1); // nothing left to offer: the game begins at once
  assert.equal(await visible(page, 'offer'), false);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a game of nothing but Tabs is not offered: nothing was played', async () => {
  const { native } = golden();
  const context = await session.browser.createBrowserContext();
  const page = await openGame(session, null, { context });
  await typeKeys(page, [{ key: 'Tab' }, { key: 'Tab' }]);
  await page.waitForFunction(() => localStorage.getItem('kelvaranthos/unfinished.keys') === '\\t\\t',
      { timeout: 60000 });
  await page.reload();
  await page.waitForFunction(() => !document.getElementById('offer').hidden ||
      globalThis.kelvaranthosTest.screens.length >= 1, { timeout: 60000 });
  assert.equal(await visible(page, 'offer'), false);
  assert.equal((await pageScreens(page))[0].hash, native[0].hash, 'a new game begins');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a stored game that cannot be continued is asked about first, as the native start asks: ' +
    'N leaves it as it is, New game or Play again sets it aside as one that cannot be read', async () => {
  const { native } = golden();
  const context = await session.browser.createBrowserContext();
  const page = await openGame(session, null, { context });
  const Journal = 'kelvaranthos/unfinished.keys';
  const stored = () => page.evaluate((name) => localStorage.getItem(name), Journal);
  // What the game never writes, in the storage: each is asked about on the page's next load
  // and left as it is, then set aside by one way or the other.
  const damages = [
    [{ [Journal]: '999\r\n4\r\n' }, 'line 1 ends with CR LF, which the game never writes', '#offer-new'],
    [{ [Journal]: '999\n4\n', [Journal + '.seats']: 'two:clever' },
      "the seats stored beside it are not a list of the computer's seats", '#again'],
  ];
  for (const [[damage, why, setAsideBy], n] of damages.map((damage, n) => [damage, n])) {
    await page.evaluate((items) => {
      for (const [name, value] of Object.entries(items)) {
        localStorage.setItem(name, value);
      }
    }, damage);
    await page.reload();
    const question = new RegExp(`^The unfinished game from \\d+ \\w{3} \\d\\d:\\d\\d cannot be continued: ${why}\\.$`);
    assert.match(await offered(page), question);
    assert.equal(await visible(page, 'offer-continue'), false, 'only New game is offered');
    await typeKeys(page, [{ key: 'n' }, { key: 'Enter' }]);
    await page.waitForFunction(() => document.getElementById('offer').hidden);
    assert.equal(await visible(page, 'again'), true);
    assert.equal(await stored(), damage[Journal], 'N leaves the game as it is');
    assert.equal((await pageScreens(page)).length, 0, 'and no game begins');
    if (setAsideBy === '#offer-new') {
      await page.reload();
      assert.match(await offered(page), question, 'asked again');
    }
    await page.click(setAsideBy);
    await waitForScreens(page, 1);
    assert.equal((await pageScreens(page))[0].hash, native[0].hash, 'a new game begins');
    const listed = await keptGames(page);
    assert.equal(listed.length, n + 1);
    assert.match(listed[0], new RegExp(`^\\d+ \\w{3} \\d{4} \\d\\d:\\d\\d {2}cannot be read: ${why}$`));
    assert.notEqual(await stored(), damage[Journal]);
  }
  assert.deepEqual(page.errors, []);
  await context.close();
});

for (const [refusal, prepare, why] of [
  ['full', () => {
    Storage.prototype.setItem = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
  }, "the browser's storage is full"],
  ['refused', () => {
    Object.defineProperty(globalThis, 'localStorage', {
      get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
    });
  }, 'the browser refuses this page its storage'],
]) {
  test(`storage ${refusal}: the game goes on and the bar says it is not saved`, async () => {
    const { native, lines } = golden();
    const context = await session.browser.createBrowserContext();
    const page = await openGame(session, null, { context, prepare });
    await typeLines(page, lines.slice(0, 5));
    await waitForScreens(page, 6);
    assert.deepEqual(hashes(await pageScreens(page)), hashes(native.slice(0, 6)));
    assert.equal(await page.$eval('#journal-notice', (notice) => notice.hidden ? '' : notice.textContent),
        `This game is not being saved: ${why}.`);
    await page.reload();
    await waitForScreens(page, 1);
    assert.equal(await visible(page, 'offer'), false, 'nothing was kept to offer');
    assert.deepEqual(page.errors, []);
    await context.close();
  });
}

test('a full storage gives up the oldest kept games beyond 50, and the game is still saved', async () => {
  const { native, lines } = golden();
  const context = await session.browser.createBrowserContext();
  // A storage that holds no more than `test/budget` characters, once that is set.
  const page = await openGame(session, null, { context, prepare: () => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (name, value) {
      const budget = Number(this.getItem('test/budget') || Infinity);
      let total = name.length + String(value).length;
      for (let i = 0; i < this.length; ++i) {
        total += this.key(i) === name ? 0 : this.key(i).length + this.getItem(this.key(i)).length;
      }
      if (total > budget) {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      return setItem.call(this, name, value);
    };
  } });
  // 60 kept games, newest first, of 2000 characters each, and the storage full with them.
  const names = Array.from({ length: 60 }, (_, n) => `20260101-0000${String(59 - n).padStart(2, '0')}.keys`);
  await page.evaluate((all) => {
    for (const name of all) {
      localStorage.setItem('kelvaranthos/games/' + name, 'x'.repeat(2000));
    }
    localStorage.setItem('kelvaranthos/games', JSON.stringify(all.map((name) => ({ name, label: name, finished: true }))));
    let total = 0;
    for (let i = 0; i < localStorage.length; ++i) {
      total += localStorage.key(i).length + localStorage.getItem(localStorage.key(i)).length;
    }
    localStorage.setItem('test/budget', String(total + 'test/budget'.length + 8));
  }, names);
  await typeLines(page, lines.slice(0, 5));
  await waitForScreens(page, 6);
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('kelvaranthos/games')).map((game) => game.name));
  assert.deepEqual(kept, names.slice(0, -1), 'the oldest kept game gave way, and only it');
  assert.equal(await page.evaluate((name) => localStorage.getItem('kelvaranthos/games/' + name), names.at(-1)), null);
  assert.equal(await visible(page, 'journal-notice'), false);
  await page.reload();
  assert.match(await offered(page), /\(Ann, Bob; move 1 of 48\)/);
  assert.equal(await continueGame(page), native[5].hash);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a second tab says the game is open in another tab, and plays once that one is closed', async () => {
  const { native, lines } = golden();
  const context = await session.browser.createBrowserContext();
  const first = await openGame(session, null, { context });
  await typeLines(first, lines.slice(0, 2));
  await waitForScreens(first, 3);
  const second = await openGame(session, null, { context, firstScreen: false });
  await second.waitForFunction(() => !document.getElementById('message').hidden);
  assert.match(await second.$eval('#message', (message) => message.textContent), /open in another tab/);
  await typeLines(second, ['9']); // a key typed here is no key of the first tab's game
  assert.equal((await pageScreens(second)).length, 0);
  await first.close();
  assert.match(await offered(second), /\(move 0 of 48\)/);
  assert.equal(await continueGame(second), native[2].hash);
  assert.equal(await visible(second, 'message'), false);
  assert.deepEqual(second.errors, []);
  await context.close();
});

test('a game against the computer, reloaded at an address that chooses no seats, goes on with its own', async () => {
  const game = gameAgainstComputer();
  const native = nativeScreens(game.whole);
  const context = await session.browser.createBrowserContext();
  const page = await openGame(session, null, { context, query: '?computer=1:easy&pace=instant' });
  let typed = 0;
  // Types the person's lines at his prompts, each screen the native one, until he has typed
  // `until` lines: gives the index of the native screen then reached.
  async function play(from, until) {
    for (let n = 0; ; ++n) {
      await waitForScreens(page, n + 1);
      const screen = (await pageScreens(page))[n];
      assert.equal(screen.hash, native[from + n].hash, `screen ${from + n + 1}`);
      if (from + n === native.length - 1 || (screen.people && typed === until)) {
        return from + n;
      }
      if (screen.people) {
        await typeKeys(page, parseKeyFile(game.people[typed++] + '\n'));
      }
    }
  }
  const stop = await play(0, 10);
  await page.goto(session.url + '?pace=instant');
  const computer = game.whole.split('\n')[4]; // the name the computer typed
  assert.ok((await offered(page)).includes(`(Ann, ${computer}; move `), 'the players named');
  await typeKeys(page, [{ key: 'Enter' }]);
  assert.equal(await play(stop, game.people.length), native.length - 1, 'to the final standings');
  assert.equal(typed, game.people.length);
  assert.deepEqual((await seatsControl(page)).slice(0, 2), ['1', 'easy'], 'the seats of the game continued');
  assert.deepEqual(page.errors, []);
  await context.close();
});
