// node bench/web-room-rejoin.mjs [RUNS]
// The time a page takes to get back to its prompt when it is reloaded at the last move of a
// four players' game in an online room: four pages (a browser context each) play the golden
// four-player game on a room server of the bench's own, each typing its own seat's lines, up
// to the last line; then the page whose turn it is is reloaded RUNS times, and the time from
// the reload to its bar saying "Your turn" at that line is measured, with the room's lines it
// has checked kept in its storage, and once without them (a browser that never saw the room).
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { openGame, startBrowser, waitForScreens } from '../tests/web/lib/browser.mjs';
import { parseKeyFile, typeKeys } from '../tests/web/lib/keys.mjs';
import { Golden } from '../tests/web/lib/native.mjs';
import { startRoomServer } from '../tests/web/lib/nats.mjs';

const runs = Number(process.argv[2] || 5);
const lines = readFileSync(path.join(Golden, 'game_four_players.keys'), 'latin1').split('\n');
if (lines.at(-1) === '') {
  lines.pop();
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function roomBar(page) {
  return page.evaluate(() => ({
    code: document.getElementById('room-code').textContent,
    turn: document.getElementById('room-turn').textContent,
    problem: document.getElementById('room-problem').textContent,
    line: Number(document.getElementById('room-status').dataset.lines),
  }));
}

async function turnOf(pages, index) {
  const deadline = Date.now() + 120000;
  for (;;) {
    for (const page of pages) {
      const bar = await roomBar(page);
      if (bar.problem) {
        throw new Error(`a page cannot follow the room: ${bar.problem}`);
      }
      if (bar.line === index && (bar.turn === 'Your turn' || bar.turn === 'The game is over')) {
        return page;
      }
    }
    if (Date.now() > deadline) {
      throw new Error(`no page's turn for line ${index}`);
    }
    await sleep(10);
  }
}

// From the reload to the bar at the prompt of line `index`, in milliseconds.
async function rejoin(page, index) {
  const started = Date.now();
  await page.reload();
  await waitForScreens(page, 1);
  await turnOf([page], index);
  return Date.now() - started;
}

const server = await startRoomServer();
const session = await startBrowser();
try {
  const contexts = [];
  const open = async (query) => {
    const context = await session.browser.createBrowserContext();
    contexts.push(context);
    return openGame(session, null,
        { context, query: `${query}&server=${encodeURIComponent(server.webSocket)}` });
  };
  const maker = await open('?make');
  const { code } = await roomBar(maker);
  const pages = [maker];
  for (let seat = 2; seat <= 4; ++seat) {
    pages.push(await open(`?room=${encodeURIComponent(code)}`));
  }
  const last = lines.length - 1;
  for (let index = 0; index < last; ++index) {
    await typeKeys(await turnOf(pages, index), parseKeyFile(lines[index] + '\n'));
  }
  const page = await turnOf(pages, last);
  const kept = [];
  for (let run = 0; run < runs; ++run) {
    kept.push(await rejoin(page, last));
  }
  const signed = await page.evaluate(() => localStorage.getItem(
    Object.keys(localStorage).find((name) => name.startsWith('kelvaranthos checked ')) || '')
    ?.split(' ').length || 0);
  await page.evaluate(() => {
    for (const name of Object.keys(localStorage)) {
      if (name.startsWith('kelvaranthos checked ')) {
        localStorage.removeItem(name);
      }
    }
  });
  const anew = await rejoin(page, last);
  kept.sort((a, b) => a - b);
  console.log(`page reloaded at the last move (line ${last}) of the golden four players' game, ` +
      `${signed} signed lines in the room:`);
  console.log(`  with the lines it checked kept: ${kept[Math.floor(runs / 2)]} ms (median; fastest ` +
      `${kept[0]}, slowest ${kept.at(-1)}; ${runs} runs; target 2000 ms)`);
  console.log(`  checking every line again:     ${anew} ms (one run)`);
  await Promise.all(contexts.map((context) => context.close()));
} finally {
  await session.close();
  await server.close();
}
