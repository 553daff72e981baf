// The bar under the screen from the keyboard alone and for a screen reader: a way in and out,
// controls that take their own keys, labelled selects that say why they grey out, and what it
// says at each stage of a game (the first number's hint, a Break, the pace of a game watched).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { openGame, startBrowser, waitForScreens } from './lib/browser.mjs';

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

const keysRead = (page) => page.evaluate(() => localStorage.getItem('kelvaranthos/unfinished.keys') || '');
const focused = (page) => page.evaluate(() => document.activeElement.id ||
    document.activeElement.tagName.toLowerCase());
const shown = (page, id) => page.$eval('#' + id, (element) => element.getClientRects().length > 0);

test('Shift+Tab takes the keyboard to the bar, whose controls take their own Enter and Space, and Esc back to the game', async () => {
  const page = await openGame(session);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(page), 'summary', 'the first control of the bar');
  await page.keyboard.press('Space'); // the kept games open, and close again
  assert.equal(await page.$eval('#journal', (details) => details.open), true);
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#journal', (details) => details.open), false);
  while (await focused(page) !== 'play-online') {
    await page.keyboard.press('Tab');
  }
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('online').hidden, { polling: 100 });
  await page.focus('#pace');
  await page.keyboard.press('Escape');
  assert.equal(await focused(page), 'game');
  assert.equal(await page.$eval('#game-over', (over) => over.hidden), true, 'Esc in the bar is no Break');
  assert.equal(await keysRead(page), '', 'the game got none of the bar\'s keys');
  await page.keyboard.type('123\n');
  await page.waitForFunction(() => localStorage.getItem('kelvaranthos/unfinished.keys') === '123\n', { polling: 50 });
  assert.match(await page.$eval('#help', (help) => help.innerText), /Shift\+Tab: the bar, Esc: back/);
  await page.close();
});

test('the seats\' selects are labelled, and say why they grey out once the names are asked; the first screen hints at the seed', async () => {
  const page = await openGame(session);
  const labels = await page.evaluate(() => ['computer', 'level', 'pace'].map((id) =>
    document.getElementById(id).labels[0].textContent.trim().split(/\s+/)[0]));
  assert.deepEqual(labels, ['Computer', 'Level', 'Pace']);
  assert.equal(await shown(page, 'seed-hint'), true);
  assert.match(await page.$eval('#seed-hint', (hint) => hint.textContent), /seeds the galaxy/);
  assert.equal(await shown(page, 'seats-fixed'), false);
  await page.keyboard.type('1\n2\nn\n');
  await page.waitForFunction(() => document.getElementById('level').disabled, { polling: 50, timeout: 20000 });
  assert.equal(await shown(page, 'seats-fixed'), true);
  const described = await page.$eval('#level', (select) =>
    document.getElementById(select.getAttribute('aria-describedby')).textContent);
  assert.match(described, /kept for this game once the names are asked/);
  assert.equal(await shown(page, 'seed-hint'), false);
  await page.close();
});

test('after a Break the bar says the game was broken off, not that it is over', async () => {
  const page = await openGame(session);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('game-over').hidden, { polling: 50 });
  const help = await page.$eval('#help', (element) => element.innerText);
  assert.doesNotMatch(help, /game is over/);
  assert.match(help, /broken off/);
  await page.close();
});

test('a game watched plays back at the pace chosen in the bar', async () => {
  const page = await openGame(session);
  await page.select('#pace', 'fast');
  await Promise.all([page.waitForNavigation(), page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(['1\n2\nn\nAnn\nBob\n'], 'game.keys'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  })]);
  await page.waitForFunction(() => /^Watching game\.keys/.test(document.getElementById('journal-notice').textContent),
      { polling: 50 });
  assert.equal(await page.$eval('#pace', (pace) => pace.value), 'fast');
  await page.close();
});

test('the text view says aloud the lines the game writes, not the prompt\'s row again at each key, and echoes the keys typed', async () => {
  const page = await openGame(session);
  assert.equal(await page.$eval('#text', (text) => text.getAttribute('aria-live')), null);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.waitForFunction(() => !document.getElementById('text').hidden, { polling: 50 });
  const said = () => page.$$eval('#said p', (lines) => lines.map((line) => line.textContent));
  await page.waitForFunction(() => document.querySelectorAll('#said p').length > 0, { polling: 50 });
  const first = await said();
  assert.ok(first.some((line) => /3 digit number/.test(line)), first.join('|'));
  const echoed = () => page.$$eval('#echo span', (entries) => entries.map((entry) => entry.textContent));
  assert.deepEqual(await echoed(), []);
  const echoes = (text) => page.waitForFunction((wanted) => document.getElementById('echo').textContent === wanted,
      { polling: 50, timeout: 5000 }, text).catch(async () => assert.fail(`echoed ${JSON.stringify(await echoed())}`));
  await page.keyboard.type('112');
  await echoes('112');
  // A text field echoes the key rubbed out by Backspace.
  await page.keyboard.press('Backspace');
  await echoes('1122');
  assert.equal((await echoed()).at(-1), '2');
  await page.keyboard.type('3');
  await echoes('11223');
  await sleep(300);
  assert.deepEqual(await said(), first, 'typing on the prompt\'s row says nothing more');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => document.querySelectorAll('#said p').length > n, { polling: 50 }, first.length);
  const next = (await said()).slice(first.length);
  const rows = await page.$eval('#text', (text) => text.textContent.split('\n').map((row) => row.trimEnd()));
  assert.ok(next.every((line) => rows.includes(line)), next.join('|'));
  assert.equal(next.some((line) => /3 digit number/.test(line)), false, next.join('|'));
  await page.close();
});
