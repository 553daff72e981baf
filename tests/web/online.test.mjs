// Online rooms on the page: pages in headless Chromium on a room server of the test's own
// (nats-server on free loopback ports), each typing only its own seat's lines of a golden
// game, when its bar says that its turn has come; and a room of two terminals (the native
// program in tmux) and a page. Every page's canvas at every prompt is the
// native frame there; a page reloaded mid-game, or left with Esc or Break and rejoined, comes
// back to its seat at the current prompt; forged lines and junk on the room's subject change
// nothing; a room that cannot be followed or reached is said so in the bar.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openGame, pageScreens, startBrowser, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { goldenKeys, nativeScreens, Root } from './lib/native.mjs';
import { startRoomCluster, startRoomServer } from './lib/nats.mjs';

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

function roomBar(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return {
      code: text('room-code'),
      who: text('room-who'),
      turn: text('room-turn'),
      problem: text('room-problem'),
      line: Number(document.getElementById('room-status').dataset.lines),
    };
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The pages whose bar shows the prompt of line `index`: the one whose turn it is, or all
// of them at the last screen, which each player leaves himself.
async function waitForTurn(pages, index) {
  const deadline = Date.now() + 60000;
  for (;;) {
    for (const page of pages) {
      const bar = await roomBar(page);
      assert.equal(bar.problem, '', `a page cannot follow the room: ${bar.problem}`);
      if (bar.line === index && bar.turn === 'Your turn') {
        return [page];
      }
      if (bar.line === index && bar.turn === 'The game is over') {
        return pages;
      }
    }
    if (Date.now() > deadline) {
      const bars = await Promise.all(pages.map(roomBar));
      throw new Error(`no page's turn for line ${index}: ${JSON.stringify(bars)}`);
    }
    await sleep(20);
  }
}

function keyLines(text) {
  const lines = text.split('\n');
  if (lines.at(-1) === '') {
    lines.pop();
  }
  return lines;
}

// Each player's page in a browser context of its own: a seat's key is kept in the browser's
// storage, which pages of one context share.
async function player() {
  return session.browser.createBrowserContext();
}

async function makeRoom(expected) {
  const maker = await openGame(session, expected,
      { context: await player(), query: `?make&server=${encodeURIComponent(server.webSocket)}` });
  const { code } = await roomBar(maker);
  assert.match(code, /^[34679ACEFGHKMNPRTWXY]{5}-[34679ACEFGHKMNPRTWXY]{5}$/);
  const address = new URL(maker.url());
  assert.equal(address.searchParams.get('room'), code, 'a reload comes back to the room');
  // A friend at a terminal joins at the native port, the WebSocket's minus one (scripts/host's).
  const socket = new URL(server.webSocket);
  assert.equal(await maker.$eval('#room-command', (command) => command.hidden ? '' : command.textContent),
      `kelvaranthos --join ${code}@${socket.hostname}:${Number(socket.port) - 1}`);
  return { maker, code };
}

async function joinRoom(code, expected) {
  return openGame(session, expected, {
    context: await player(),
    query: `?room=${encodeURIComponent(code.toLowerCase())}&server=${encodeURIComponent(server.webSocket)}`,
  });
}

// A line signed by a key that is not the seat's, or not a line at all.
function forgedLines(code, seat, index, keys) {
  const { privateKey } = crypto.generateKeyPairSync('ed25519');
  const signed = `kelvaranthos room ${code}\nKEYS ${seat} ${index} ${keys}`;
  const signature = crypto.sign(null, Buffer.from(signed), privateKey).toString('base64url');
  return [
    `KEYS ${seat} ${index} ${signature} ${keys}`,
    `KEYS ${seat} ${index} ${'A'.repeat(86)} ${keys}`,
    'KEYS 2 x junk',
    '\u00ff\u0000\u0001 not a line',
  ];
}

// The room's keys subject and `lines` sealed for it (online/RoomSeal.h), as one who holds the
// code sends them to the server's gate, with the page's own primitives.
async function sealedFor(page, code, lines) {
  return page.evaluate((plain, texts) => {
    const room = globalThis.kelRoom;
    const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
    const joined = (a, b) => {
      const all = new Uint8Array(a.length + b.length);
      all.set(a);
      all.set(b, a.length);
      return all;
    };
    let secret = bytes(`kelvaranthos room ${plain}`);
    for (let round = 0; round < 16384; ++round) {
      secret = room.sha512(secret);
    }
    const write = room.sha512(joined(bytes('write'), secret)).slice(0, 32);
    const hex = [...room.sha512(write).slice(0, 16)]
      .map((byte) => byte.toString(16).padStart(2, '0')).join('');
    const key = room.sha512(joined(bytes('key'), secret)).slice(0, 32);
    const base64url = (all) => btoa(String.fromCharCode(...all)).replace(/\+/g, '-')
      .replace(/\//g, '_').replace(/=+$/, '');
    // Each for the server's gate: the room's write key, a space, the sealed line.
    const sealed = texts.map((text) => {
      const nonce = room.randomBytes(24);
      return `${base64url(write)} ${base64url(joined(nonce, room.seal(key, nonce, bytes(text))))}`;
    });
    return { subject: `kelvaranthos.room.${hex[0]}.${hex}.keys`, sealed };
  }, code.replace('-', ''), lines);
}

// Publishes into the room through the page's connection to the server: each line as one who
// holds the code seals it (taken), and as a stranger without the code writes it (refused).
async function publishFrom(page, code, lines) {
  const { subject, sealed } = await sealedFor(page, code, lines);
  const publish = (line) => page.evaluate((to, text) =>
    globalThis.kelRoom.publish(to, Uint8Array.from(text, (c) => c.charCodeAt(0)), -1), subject, line);
  for (const line of sealed) {
    assert.equal(await publish(line), 0);
  }
  for (const line of lines) {
    assert.equal(await publish(line), 2);
  }
}

// Plays the golden game in the room: each line is typed by the page whose turn it is.
// `during(index, page)` may act before line `index` is typed into `page`.
async function playRoom(pages, lines, during = async () => {}) {
  const bells = new Map(pages.map((page) => [page, 0]));
  let previous = null;
  for (let index = 0; index < lines.length; ++index) {
    const turn = await waitForTurn(pages, index);
    if (turn.length === 1 && turn[0] !== previous) {
      bells.set(turn[0], bells.get(turn[0]) + 1);
    }
    previous = turn.length === 1 ? turn[0] : null;
    for (const page of turn) {
      await during(index, page);
      await typeKeys(page, parseKeyFile(lines[index] + '\n'));
    }
  }
  return bells;
}

async function assertGolden(page, native, from = 0) {
  await waitForScreens(page, native.length - from);
  const screens = await pageScreens(page);
  assert.deepEqual(screens.map((screen) => screen.hash),
      native.slice(from).map((screen) => screen.hash));
  assert.deepEqual(screens.map((screen) => screen.beeps),
      native.slice(from).map((screen) => screen.beeps));
  assert.deepEqual(page.errors, []);
}

test('a room made on one page and joined on another plays the golden game, each typing its own seat', async () => {
  const keysText = goldenKeys('game_two_players');
  const native = nativeScreens(keysText);
  const lines = keyLines(keysText);
  assert.equal(native.length, lines.length + 1);
  const { maker, code } = await makeRoom();
  const joiner = await joinRoom(code);
  const pages = [maker, joiner];
  const bells = await playRoom(pages, lines);
  for (const page of pages) {
    await assertGolden(page, native);
    const rung = await page.evaluate(() => globalThis.kelvaranthosTest.turnBells);
    assert.equal(rung, bells.get(page), 'the bell rings each time the seat\'s turn comes');
  }
  assert.match((await roomBar(joiner)).who, /^In the room: Ann, Bob \(you\)$/);
  assert.match((await roomBar(maker)).who, /^In the room: Ann \(you\), Bob$/);
  await Promise.all(pages.map((page) => page.browserContext().close()));
});

test('users that expire mid-game are renewed: two pages play the golden game on a server whose users last 6 s', async () => {
  const keysText = goldenKeys('game_two_players');
  const native = nativeScreens(keysText);
  const lines = keyLines(keysText);
  const shared = server;
  server = await startRoomServer({ userSeconds: 6 });
  try {
    const began = Date.now();
    const { maker, code } = await makeRoom();
    const joiner = await joinRoom(code);
    const pages = [maker, joiner];
    // Halfway, the game waits until the users minted at the start have expired twice.
    await playRoom(pages, lines, async (index) => {
      if (index === Math.floor(lines.length / 2)) {
        await sleep(Math.max(0, 14000 - (Date.now() - began)));
      }
    });
    for (const page of pages) {
      await assertGolden(page, native);
    }
    await Promise.all(pages.map((page) => page.browserContext().close()));
  } finally {
    await server.close();
    server = shared;
  }
});

test('a page reloaded mid-game takes its seat again at the current prompt; the server restarted and forged lines change nothing', async () => {
  const keysText = goldenKeys('game_two_players');
  const native = nativeScreens(keysText);
  const lines = keyLines(keysText);
  const { maker, code } = await makeRoom();
  const joiner = await joinRoom(code);
  const restartAt = 60;
  const reloadAt = 101;
  const forgeAt = 150;
  let reloaded = null;
  const waitingBars = [];
  await playRoom([maker, joiner], lines, async (index, page) => {
    if (index === restartAt) {
      // The rooms are in the server's file store; the pages connect again by themselves.
      await server.restart();
    }
    if (index === forgeAt) {
      // At the joiner's prompt or the maker's, from the other page: lines for the seat
      // whose turn it is, none of them signed by its owner.
      const seat = page === maker ? 1 : 2;
      const other = page === maker ? joiner : maker;
      await publishFrom(other, code, forgedLines(code, seat, index, '9Z'));
      await sleep(300);
      waitingBars.push(await roomBar(other));
    }
    if (index >= reloadAt && reloaded === null && page === joiner) {
      await page.reload();
      await waitForScreens(page, 1);
      const bar = await roomBar(page);
      assert.equal(bar.turn, 'Your turn');
      assert.equal(bar.line, index);
      const [first] = await pageScreens(page);
      assert.equal(first.hash, native[index].hash, 'the current prompt, drawn after the quiet catch-up');
      // The lines this browser checked before the reload are kept: of the room's hundreds of
      // signed lines, only those that came since are checked again.
      const checked = await page.evaluate(() => globalThis.kelvaranthosTest.signaturesChecked || 0);
      assert.ok(checked < 20, `${checked} signatures checked again after the reload`);
      reloaded = index;
    }
  });
  assert.notEqual(reloaded, null);
  await assertGolden(maker, native);
  await assertGolden(joiner, native, reloaded);
  assert.match(waitingBars[0].turn, /^Waiting for (Ann|Bob)$/);
  await maker.browserContext().close();
  await joiner.browserContext().close();
});

// How the page's own help line and its Continue read at the end of a game or a room.
function endOfGameBar(page) {
  return page.evaluate(() => ({
    help: document.getElementById('help').innerText,
    again: !document.getElementById('again').hidden && !document.getElementById('game-over').hidden,
    continue: document.getElementById('continue').hidden ? '' : document.getElementById('continue').textContent,
  }));
}

test('Esc, or the phone\'s Break, leaves the room: the bar says so, and Rejoin (C or its button) takes the same seat again at the prompt left', async () => {
  const keysText = goldenKeys('game_two_players');
  const native = nativeScreens(keysText);
  const lines = keyLines(keysText);
  const { maker, code } = await makeRoom();
  const joiner = await joinRoom(code);
  const leaveAt = 8;
  const upTo = 14;
  const ways = [
    // The page whose turn it is leaves with Esc and comes back with C; the other, waiting,
    // with the phone's Break button and the bar's Rejoin.
    { leave: (page) => page.keyboard.press('Escape'), rejoin: (page) => page.keyboard.press('KeyC') },
    { leave: (page) => page.$eval('#break', (button) => button.click()),
      rejoin: (page) => page.click('#continue') },
  ];
  await playRoom([maker, joiner], lines.slice(0, upTo), async (index, page) => {
    if (index !== leaveAt) {
      return;
    }
    const other = page === maker ? joiner : maker;
    for (const [n, leaving] of [page, other].entries()) {
      const before = await roomBar(leaving);
      await ways[n].leave(leaving);
      await until('the bar says the room was left', async () => (await roomBar(leaving)).turn === `You left room ${code}`);
      const end = await endOfGameBar(leaving);
      assert.match(end.help, /^You left the room .*P: play here .*C: rejoin/);
      assert.doesNotMatch(end.help, /game is over|broken off/);
      assert.deepEqual([end.again, end.continue], [true, 'Rejoin']);
      await Promise.all([leaving.waitForNavigation(), ways[n].rejoin(leaving)]);
      await waitForScreens(leaving, 1);
      const back = await roomBar(leaving);
      assert.deepEqual([back.who, back.turn, back.line], [before.who, before.turn, index],
          'the same seat, at the prompt it left');
      assert.equal((await pageScreens(leaving))[0].hash, native[index].hash);
    }
  });
  await waitForTurn([maker, joiner], upTo);
  for (const page of [maker, joiner]) {
    const screens = await pageScreens(page);
    assert.deepEqual(screens.map((screen) => screen.hash), native.slice(leaveAt, upTo + 1).map((screen) => screen.hash));
    assert.deepEqual(page.errors, []);
  }
  await maker.browserContext().close();
  await joiner.browserContext().close();
});

test('Play online makes a room from the bar, and a friend joins by typing its code into the panel', async () => {
  const openPanel = async (page) => {
    await page.click('#play-online');
    // The first press fetches the online client, which then opens the panel.
    await page.waitForFunction(() => !document.getElementById('online').hidden, { polling: 50 });
    await page.$eval('#online-server', (box, address) => { box.value = address; }, server.webSocket);
  };
  const maker = await openGame(session, null, { context: await player() });
  await openPanel(maker);
  await Promise.all([maker.waitForNavigation(), maker.click('#online-make')]);
  await until('the room is made', async () => (await roomBar(maker)).code !== '');
  const { code } = await roomBar(maker);
  const link = await maker.$eval('#room-link', (anchor) => anchor.href);
  assert.equal(new URL(link).searchParams.get('room'), code);
  assert.equal(new URL(link).searchParams.get('server'), server.webSocket);

  const friend = await openGame(session, null, { context: await player() });
  await openPanel(friend);
  await friend.click('#online-code');
  // The keys typed into the panel are the box's, not the game's.
  await friend.keyboard.type(code.toLowerCase().replace('-', ' '));
  assert.equal(await friend.$eval('#online-code', (box) => box.value), code.toLowerCase().replace('-', ' '));
  await Promise.all([friend.waitForNavigation(), friend.keyboard.press('Enter')]);
  await until('the friend takes seat 2', async () => (await roomBar(friend)).who === 'In the room: seat 1, seat 2 (you)');
  assert.equal((await roomBar(friend)).turn, 'Waiting for seat 1');
  await until('the maker sees the friend', async () => (await roomBar(maker)).who === 'In the room: seat 1 (you), seat 2');
  assert.equal((await roomBar(maker)).turn, 'Your turn');
  await maker.browserContext().close();
  await friend.browserContext().close();
});

test('a room that cannot be followed or reached is said so in the bar, with a retry where one may help, and nothing is typed', async () => {
  // A room made by another version of the game: its first line, put there through a page's
  // connection to the server.
  const { maker } = await makeRoom();
  const older = 'RW4T7-47R6F';
  const { subject, sealed } = await sealedFor(maker, older, ['ROOM 0.9.0']);
  const made = await maker.evaluate((to, line) => globalThis.kelRoom.publish(to,
      new TextEncoder().encode(line), 0), subject, sealed[0]);
  assert.equal(made, 0);
  await maker.browserContext().close();
  const cases = [
    [`room=${older}`, 'The room plays version 0.9.0 of the game and this program is version 1.0.0: it cannot follow the room.'],
    ['room=ACE34-MNPRT', 'The room has no beginning: it has expired, or it was never made.'],
    ['room=kelvaranthos.room.*', '"kelvaranthos.room.*" is not a room\'s code (like ACE34-MNPRT): it holds L, V, O, S, . and *, which are not among a code\'s symbols (3 4 6 7 9 A C E F G H K M N P R T W X Y).'],
  ];
  for (const [query, problem] of cases) {
    const page = await session.browser.newPage();
    await page.goto(`${session.url}?${query}&server=${encodeURIComponent(server.webSocket)}`);
    await page.waitForFunction(() => document.getElementById('room-problem').textContent !== '',
        { timeout: 30000 });
    assert.equal((await roomBar(page)).problem, problem);
    // Not the end of a game: the page plays here, and trying again would find the same.
    await page.waitForFunction(() => !document.getElementById('game-over').hidden, { polling: 50 });
    const end = await endOfGameBar(page);
    assert.match(end.help, /^The room could not be entered .*P: play here/);
    assert.doesNotMatch(end.help, /game is over|C: /);
    assert.deepEqual([end.again, end.continue], [true, '']);
    await page.close();
  }
  // A server that does not answer: the reason is never empty, and C tries again.
  const page = await session.browser.newPage();
  const unreachable = `${session.url}?room=ACE34-MNPRT&server=${encodeURIComponent('ws://127.0.0.1:9')}`;
  await page.goto(unreachable);
  const told = async () => {
    await page.waitForFunction(() => document.getElementById('room-problem').textContent !== '' &&
        !document.getElementById('game-over').hidden, { timeout: 30000, polling: 50 });
    assert.match((await roomBar(page)).problem, /^The room cannot be reached: cannot reach the server at ws:\/\/127\.0\.0\.1:9: [^.]/);
    const end = await endOfGameBar(page);
    assert.match(end.help, /^The room could not be entered .*P: play here .*C: try again/);
    assert.deepEqual([end.again, end.continue], [true, 'Try again']);
  };
  await told();
  await page.focus('#game');
  await Promise.all([page.waitForNavigation(), page.keyboard.press('KeyC')]);
  assert.equal(page.url(), unreachable);
  await told();
  await page.close();
});

test('a server whose store is full is said so in the bar as the native program says it, and the line waits', async () => {
  const small = await startRoomServer({ storeBytes: 256 * 1024 });
  try {
    const maker = await openGame(session, undefined,
        { context: await player(), query: `?make&server=${encodeURIComponent(small.webSocket)}` });
    const { code } = await roomBar(maker);
    assert.match(code, /^[34679ACEFGHKMNPRTWXY]{5}-[34679ACEFGHKMNPRTWXY]{5}$/);
    // Junk rooms of a code of one's own, through the gate as anyone may write one, until the
    // store takes no more, of long lines and then of short ones: the page reads that answer as
    // a full store, not a failure.
    const batches = await Promise.all([['ACE34MNPRT', 500], ['CE34MNPRTA', 500], ['E34MNPRTAC', 10]]
      .map(([junk, length]) => sealedFor(maker, junk,
        Array.from({ length: 400 }, (_, i) => `junk ${i} ${'J'.repeat(length)}`))));
    const answers = await maker.evaluate(async (written) => {
      const taken = [];
      for (const { subject, sealed } of written) {
        let answer = 0;
        let count = 0;
        for (const line of sealed) {
          answer = await globalThis.kelRoom.publish(subject,
              Uint8Array.from(line, (c) => c.charCodeAt(0)), -1);
          if (answer !== 0) {
            break;
          }
          ++count;
        }
        taken.push([count, answer]);
      }
      return taken;
    }, batches);
    assert.ok(answers[0][0] > 10, `the store took too little junk: ${JSON.stringify(answers)}`);
    assert.deepEqual(answers.map(([, answer]) => answer), [3, 3, 3],
        `the store never said it was full: ${JSON.stringify(answers)}`);
    // The maker's own line finds no room: the bar says why it waits.
    const lines = keyLines(goldenKeys('game_two_players'));
    await waitForTurn([maker], 0);
    await typeKeys(maker, parseKeyFile(lines[0] + '\n'));
    await maker.waitForFunction(() => /store is full/.test(document.getElementById('room-problem').textContent),
        { timeout: 30000, polling: 50 });
    const bar = await roomBar(maker);
    assert.equal(bar.problem, 'the server\'s store is full: your line waits until it has room again');
    assert.deepEqual([bar.line, bar.turn], [0, 'Your turn'], 'the line waits at its prompt');
    await maker.browserContext().close();
  } finally {
    await small.close();
  }
});

// The native program in the terminal, in windows of a private tmux server, 80 x 27: the
// game's 25 rows and the room's two status lines.
const NativeProgram = process.env.KEL_NATIVE_PROGRAM || path.join(Root, 'build/test/app/kelvaranthos');

function terminals() {
  const work = mkdtempSync(path.join(tmpdir(), 'kel-room-terminals-'));
  const socket = `kel-online-${process.pid}`;
  const tmux = (...args) => execFileSync('tmux', ['-L', socket, ...args], { encoding: 'utf8' });
  let started = false;
  return {
    work,
    start(name, args) {
      mkdirSync(path.join(work, name));
      const command = `XDG_STATE_HOME='${path.join(work, name)}' TERM=xterm '${NativeProgram}' ` +
          `--text --mute ${args} 2>'${path.join(work, name + '.err')}'`;
      if (started) {
        tmux('new-window', '-d', '-t', 'kel:', '-n', name, command);
      } else {
        tmux('-f', '/dev/null', 'new-session', '-d', '-s', 'kel', '-n', name, '-x', '80', '-y', '27', command);
        tmux('set-option', '-g', 'remain-on-exit', 'on');
        started = true;
      }
      tmux('resize-window', '-t', `kel:${name}`, '-x', '80', '-y', '27');
    },
    rows(name) {
      return tmux('capture-pane', '-t', `kel:${name}`, '-p').split('\n').map((row) => row.trimEnd());
    },
    said(name) {
      return readFileSync(path.join(work, name + '.err'), 'latin1');
    },
    type(name, line) {
      if (line !== '') {
        tmux('send-keys', '-t', `kel:${name}`, '-l', '--', line);
      }
      tmux('send-keys', '-t', `kel:${name}`, 'Enter');
    },
    close() {
      if (started) {
        tmux('kill-server');
      }
      rmSync(work, { recursive: true, force: true });
    },
  };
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
    await sleep(25);
  }
}

test('two terminals and a page play the golden game of three in one room', async () => {
  const keysText = goldenKeys('game_three_players');
  const native = nativeScreens(keysText);
  const lines = keyLines(keysText);
  const terminal = terminals();
  try {
    terminal.start('a', `--online ${server.native}`);
    const code = await until('the terminal makes a room', () =>
      (/^Room ([A-Z0-9]{5}-[A-Z0-9]{5}), seat 1\./m.exec(terminal.said('a')) || [])[1]);
    const page = await joinRoom(code);
    await until('the page takes seat 2', async () => /Bob|seat 2 \(you\)/.test((await roomBar(page)).who));
    terminal.start('c', `--join ${code}@${server.native}`);
    await until('the terminal takes seat 3', () => /seat 3\./.test(terminal.said('c')));
    const status = (name) => terminal.rows(name)[25] || '';
    for (let index = 0; index < lines.length; ++index) {
      // Both terminals show the golden screen of the prompt; then its seat types the line.
      const expected = native[index].rows.map((row) => row.trimEnd());
      for (const name of ['a', 'c']) {
        await until(`terminal ${name} shows screen ${index}:\n${expected.join('\n')}\n` +
            `but shows:\n${terminal.rows(name).join('\n')}`,
        () => JSON.stringify(terminal.rows(name).slice(0, 25)) === JSON.stringify(expected));
      }
      const owners = await until(`a seat's turn for line ${index}`, async () => {
        const bar = await roomBar(page);
        assert.equal(bar.problem, '');
        if (bar.line === index && bar.turn === 'The game is over') {
          return ['a', page, 'c'];
        }
        const found = ['a', 'c'].filter((name) => status(name).endsWith(': your turn'));
        if (bar.line === index && bar.turn === 'Your turn') {
          found.push(page);
        }
        return found.length === 1 ? found : null;
      });
      for (const owner of owners) {
        if (owner === page) {
          await typeKeys(page, parseKeyFile(lines[index] + '\n'));
        } else {
          terminal.type(owner, lines[index]);
        }
      }
    }
    await assertGolden(page, native);
    await page.browserContext().close();
  } finally {
    terminal.close();
  }
});

// A cluster of three: each player on a server of its own (the others after it in his list).
// The server that leads the rooms' stream is killed (SIGKILL) mid-game, later the page's own;
// each comes back after some seconds, once the game has gone on without it.
test('on a cluster, two terminals and a page play through the loss of the leader and of the page\'s server', async () => {
  const keysText = goldenKeys('game_three_players');
  const native = nativeScreens(keysText);
  const lines = keyLines(keysText);
  const cluster = await startRoomCluster(3);
  const terminal = terminals();
  try {
    terminal.start('a', `--online ${cluster.natives(0)}`);
    const code = await until('the terminal makes a room', () =>
      (/^Room ([A-Z0-9]{5}-[A-Z0-9]{5}), seat 1\./m.exec(terminal.said('a')) || [])[1]);
    const page = await openGame(session, undefined, {
      context: await player(),
      query: `?room=${encodeURIComponent(code)}&server=${encodeURIComponent(cluster.webSockets(1))}`,
    });
    await until('the page takes seat 2', async () => /Bob|seat 2 \(you\)/.test((await roomBar(page)).who));
    // Friends at terminals are told every server, each at its WebSocket's port minus one.
    assert.equal(await page.$eval('#room-command', (command) => command.textContent),
        `kelvaranthos --join ${code}@${cluster.natives(1)}`);
    terminal.start('c', `--join ${code}@${cluster.natives(2)}`);
    await until('the terminal takes seat 3', () => /seat 3\./.test(terminal.said('c')));
    const status = (name) => terminal.rows(name)[25] || '';
    let down = -1;
    let downAt = 0;
    const killed = [];
    let killedFirst = -1;
    for (let index = 0; index < lines.length; ++index) {
      const expected = native[index].rows.map((row) => row.trimEnd());
      for (const name of ['a', 'c']) {
        await until(`terminal ${name} shows screen ${index}:\n${expected.join('\n')}\n` +
            `but shows:\n${terminal.rows(name).join('\n')}`,
        () => JSON.stringify(terminal.rows(name).slice(0, 25)) === JSON.stringify(expected));
      }
      if (down >= 0 && Date.now() - downAt >= 6000) {
        await cluster.start(down);
        down = -1;
      }
      if (down < 0 && ((killed.length === 0 && index >= 60) || (killed.length === 1 && index >= 150))) {
        // The second: the page's server, its first unless that was lost already (then the next).
        down = killed.length === 0 ? cluster.leader(code) : (killedFirst === 1 ? 2 : 1);
        killedFirst = killed.length === 0 ? down : killedFirst;
        assert.ok(down >= 0, 'no server leads the stream');
        await cluster.kill(down, 'SIGKILL');
        downAt = Date.now();
        killed.push(`server ${down} at line ${index}`);
      }
      const owners = await until(`a seat's turn for line ${index} (${killed.join(', ')})`, async () => {
        const bar = await roomBar(page);
        assert.equal(bar.problem, '');
        if (bar.line === index && bar.turn === 'The game is over') {
          return ['a', page, 'c'];
        }
        const found = ['a', 'c'].filter((name) => status(name).endsWith(': your turn'));
        if (bar.line === index && bar.turn === 'Your turn') {
          found.push(page);
        }
        return found.length === 1 ? found : null;
      }).catch(async (error) => {
        throw new Error(`${error.message}; the page's bar: ${JSON.stringify(await roomBar(page))}; ` +
            `the terminals: ${status('a')} / ${status('c')}`);
      });
      for (const owner of owners) {
        if (owner === page) {
          await typeKeys(page, parseKeyFile(lines[index] + '\n'));
        } else {
          terminal.type(owner, lines[index]);
        }
      }
    }
    assert.equal(killed.length, 2, `servers killed: ${killed.join(', ')}`);
    await assertGolden(page, native);
    await page.browserContext().close();
  } finally {
    terminal.close();
    await cluster.close();
  }
});
