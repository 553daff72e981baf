// What a room's status says beside the game. Who is in the room, on the page's bar and on a
// terminal's status rows (online/Presence.h): a page whose tab is closed is said to have left,
// within the bound, by the other page and by a terminal that watches, with how it comes back;
// back when it opens the room again; and the watchers are counted. The game's own pause on the
// page (online/RoomPauses.h): the bar says the game goes on, and a line typed during the pause
// waits for the player's own next prompt. A room server of the test's own, pages in headless
// Chromium, the native program in tmux.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openGame, pageScreens, startBrowser, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { goldenKeys, nativeScreens, Root } from './lib/native.mjs';
import { startRoomServer } from './lib/nats.mjs';

// Said "within about ten seconds"; the margin is for a loaded machine: the test fails on a
// presence that never comes, not on a slow one.
const LeftBound = 25000;

let session;
let server;
before(async () => {
  server = await startRoomServer();
  session = await startBrowser();
});
after(async () => {
  await session.close();
  await server.close();
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function roomBar(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return {
      code: text('room-code'),
      who: text('room-who'),
      turn: text('room-turn'),
      line: Number(document.getElementById('room-status').dataset.lines),
      presence: document.getElementById('room-presence').hidden ? '' : text('room-presence'),
    };
  });
}

async function until(what, check, timeout = 60000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const result = await check();
    if (result) {
      return result;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out: ${what}`);
    }
    await sleep(50);
  }
}

const NativeProgram = process.env.KEL_NATIVE_PROGRAM || path.join(Root, 'build/test/app/kelvaranthos');

// A terminal of 80 x 27 in a private tmux server: the game's 25 rows and the room's two.
function terminal(name, args) {
  const work = mkdtempSync(path.join(tmpdir(), 'kel-presence-'));
  const socket = `kel-presence-${process.pid}`;
  const tmux = (...words) => execFileSync('tmux', ['-L', socket, ...words], { encoding: 'utf8' });
  mkdirSync(path.join(work, name));
  tmux('-f', '/dev/null', 'new-session', '-d', '-s', 'kel', '-n', name, '-x', '80', '-y', '27',
    `XDG_STATE_HOME='${path.join(work, name)}' TERM=xterm '${NativeProgram}' --text --mute ${args} ` +
    `2>'${path.join(work, name + '.err')}'`);
  return {
    status: () => tmux('capture-pane', '-t', `kel:${name}`, '-p').split('\n').slice(25, 27)
      .map((row) => row.trimEnd()),
    said() {
      try {
        return readFileSync(path.join(work, name + '.err'), 'latin1');
      } catch {
        return ''; // the shell has not made it yet
      }
    },
    close() {
      tmux('kill-server');
      rmSync(work, { recursive: true, force: true });
    },
  };
}

test('a closed tab is said to have left, by a page and by a terminal, and back when it opens the room again; watchers are counted', async () => {
  const makerContext = await session.browser.createBrowserContext();
  const maker = await openGame(session, null,
      { context: makerContext, query: `?make&server=${encodeURIComponent(server.webSocket)}` });
  const { code } = await until('the room is made', async () => ((await roomBar(maker)).code ? roomBar(maker) : null));
  // The friend's seat's key is kept in the storage of its browser context, which outlives its tab.
  const friendContext = await session.browser.createBrowserContext();
  const query = `?room=${encodeURIComponent(code)}&server=${encodeURIComponent(server.webSocket)}`;
  let friend = await openGame(session, null, { context: friendContext, query });
  await until('the friend takes seat 2', async () => (await roomBar(friend)).who === 'In the room: seat 1, seat 2 (you)');
  const watcher = terminal('w', `--watch ${code}@${server.native}`);
  try {
    await until('the watcher watches', () => /watching/.test(watcher.said()));
    await until('the maker counts the watcher', async () => (await roomBar(maker)).presence === '1 watching');
    await until('the terminal sees the friend', () => watcher.status()[0] === `room ${code}: waiting for seat 1`);
    await sleep(12000); // long enough for anyone to have been said gone wrongly
    assert.deepEqual(await roomBar(maker), { code, who: 'In the room: seat 1 (you), seat 2', turn: 'Your turn', line: 0, presence: '1 watching' });
    assert.deepEqual(watcher.status(), [`room ${code}: waiting for seat 1`, 'watching']);

    const closed = Date.now();
    await friend.close();
    const gone = "seat 2 has left the room; seat 2 comes back with the room's link";
    await until('the maker is told that the friend has left', async () =>
      (await roomBar(maker)).presence === `S${gone.slice(1)}; 1 watching`, LeftBound);
    assert.equal((await roomBar(maker)).who, 'In the room: seat 1 (you), seat 2 (has left)');
    await until('the terminal is told that the friend has left', () => watcher.status()[1] === gone,
      LeftBound - (Date.now() - closed));

    friend = await openGame(session, null, { context: friendContext, query });
    await until('the friend takes its seat again', async () => (await roomBar(friend)).who === 'In the room: seat 1, seat 2 (you)');
    await until('the maker is told that the friend is back', async () =>
      (await roomBar(maker)).presence === 'Seat 2 is back; 1 watching');
    assert.equal((await roomBar(maker)).who, 'In the room: seat 1 (you), seat 2');
    await until('the terminal is told that the friend is back', () => watcher.status()[1] === 'seat 2 is back');
    // The friend come back counts the watcher as well.
    await until('the friend counts the watcher', async () => (await roomBar(friend)).presence === '1 watching');
  } finally {
    watcher.close();
    await makerContext.close();
    await friendContext.close();
  }
});

test('during the game\'s pause the bar says the game goes on, and a line typed then waits for the player\'s own prompt', async () => {
  const keysText = goldenKeys('game_two_players');
  const native = nativeScreens(keysText);
  const lines = keysText.split('\n');
  const maker = await openGame(session, null,
      { context: await session.browser.createBrowserContext(), query: `?make&server=${encodeURIComponent(server.webSocket)}` });
  const { code } = await until('the room is made', async () => ((await roomBar(maker)).code ? roomBar(maker) : null));
  const friend = await openGame(session, null, {
    context: await session.browser.createBrowserContext(),
    query: `?room=${encodeURIComponent(code)}&server=${encodeURIComponent(server.webSocket)}`,
  });
  await until('the friend takes seat 2', async () => (await roomBar(friend)).who === 'In the room: seat 1, seat 2 (you)');
  const play = async (page, index) => {
    await until(`${index}: its turn`, async () => {
      const bar = await roomBar(page);
      return bar.line === index && bar.turn === 'Your turn';
    });
    await typeKeys(page, parseKeyFile(lines[index] + '\n'));
  };
  // Ann types the set-up and her name, Bob his: the pause that names the first mover begins.
  for (let index = 0; index < 4; ++index) {
    await play(maker, index);
  }
  await play(friend, 4);
  await until('the pause', async () => (await roomBar(friend)).turn === 'The game goes on', 3000);
  // Ann moves first (lines 5 to 9); Bob types his first move (line 10) during the pause.
  await typeKeys(friend, parseKeyFile(lines[10] + '\n'));
  assert.equal((await roomBar(maker)).turn, 'The game goes on', 'the pause was over before Bob typed');
  for (let index = 5; index < 10; ++index) {
    await play(maker, index);
  }
  await until('Bob\'s line typed during the pause is played at his prompt', async () =>
    (await roomBar(friend)).line === 11 && (await roomBar(maker)).line === 11);
  for (const page of [maker, friend]) {
    await waitForScreens(page, 12);
    const screens = await pageScreens(page);
    assert.deepEqual(screens.slice(0, 12).map((screen) => screen.hash),
        native.slice(0, 12).map((screen) => screen.hash));
  }
  await maker.browserContext().close();
  await friend.browserContext().close();
});
