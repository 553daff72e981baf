// How the page loads: the online client and the game's build with rooms only for a room, kept
// by the service worker once fetched, and every file that fails to load (404, empty, cut short, a dropped connection, a
// script that throws) said in a sentence on the page, the game playing on where only the
// online client failed.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openGame, startBrowser, waitForScreens } from './lib/browser.mjs';
import { WebRoot } from './lib/native.mjs';

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

const named = (file) => (url) => new URL(url).pathname.endsWith('/' + file);
// The files the page's worker keeps in its cache, once it has some.
const keptFiles = (page) => page.evaluate(async () => {
  const names = await caches.keys();
  return names.length === 0 ? [] : (await (await caches.open(names[0])).keys()).map((request) =>
    new URL(request.url).pathname.split('/').pop());
});
async function until(check, what) {
  for (const start = Date.now(); !(await check());) {
    assert.ok(Date.now() - start < 20000, what);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('a first visit fetches no online client and no build with rooms, not even for the worker; Play online fetches the client and the worker keeps it', async () => {
  const page = await openGame(session);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await until(async () => (await keptFiles(page)).includes('kelvaranthos.wasm'), 'the worker keeps the page');
  const kept = await keptFiles(page);
  for (const file of ['online.js', 'kelvaranthos-rooms.js', 'kelvaranthos-rooms.wasm']) {
    assert.equal(kept.includes(file), false, file);
    assert.equal(page.requests.some(named(file)), false, file);
  }
  assert.equal(page.requests.some(named('kelvaranthos.wasm')), true);
  assert.equal(await page.evaluate(() => 'kelRoom' in globalThis), false);

  // A room is made or joined by loading the page at its address, which the worker answers.
  await page.reload();
  await waitForScreens(page, 1, 20000);
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
  await page.click('#play-online');
  await page.waitForFunction(() => !document.getElementById('online').hidden, { polling: 100 });
  assert.equal(page.requests.filter(named('online.js')).length, 1);
  assert.equal(await page.evaluate(() => 'kelRoom' in globalThis), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'online-code');
  await until(async () => (await keptFiles(page)).includes('online.js'), 'the worker keeps online.js');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Each way a file can fail, answered in place of the server's file.
const Cut = (file) => readFileSync(path.join(WebRoot, file)).subarray(0, 3000);
const Failures = [
  ['404', (request) => request.respond({ status: 404, contentType: 'text/plain', body: 'not found' })],
  ['empty', (request, file) => request.respond({ status: 200, contentType: type(file), body: '' })],
  ['cut short', (request, file) => request.respond({ status: 200, contentType: type(file), body: Cut(file) })],
  ['a dropped connection', (request) => request.abort('connectionreset')],
  ['a script that throws', (request, file) => request.respond({ status: 200, contentType: type(file),
    body: 'throw new Error("broken build");' })],
];
function type(file) {
  return file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript';
}

async function failing(file, answer, query) {
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  page.once('close', () => context.close().catch(() => {}));
  await page.setRequestInterception(true);
  page.on('request', (request) => (named(file)(request.url()) ? answer(request, file) : request.continue()));
  await page.evaluateOnNewDocument(() => {
    globalThis.kelvaranthosTest = { screens: [], beeps: 0, tones: [], screen() { this.screens.push({}); } };
  });
  await page.goto(session.url + query);
  return page;
}

test('every way the game\'s scripts and modules fail to load is said on the page, with rooms or without', async () => {
  // The build with rooms is the one a room's address loads.
  const room = '?room=ACE34-MNPRT&server=ws://127.0.0.1:9';
  for (const [file, query] of [['kelvaranthos.js', ''], ['kelvaranthos.wasm', ''], ['kelvaranthos-rooms.wasm', room]]) {
    for (const [how, answer] of Failures) {
      if (file.endsWith('.wasm') && how === 'a script that throws') {
        continue;
      }
      const page = await failing(file, answer, query);
      await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 20000, polling: 100 })
          .catch(() => assert.fail(`${file}, ${how}: the page says nothing`));
      const words = await page.$eval('#message', (message) => message.textContent);
      assert.match(words, new RegExp(`could not start: ${file.replace('.', '\\.')}`), `${file}, ${how}: ${words}`);
      assert.equal(await page.$eval('#message', (message) => message.getClientRects().length > 0), true);
      await page.close();
    }
  }
});

test('every way online.js or the build with rooms fails to load is said in the bar, and the game plays at this keyboard', async () => {
  for (const file of ['online.js', 'kelvaranthos-rooms.js']) {
    for (const [how, answer] of Failures) {
      const page = await failing(file, answer, '?room=ACE34-MNPRT&server=ws://127.0.0.1:9');
      await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: 20000, polling: 100 })
          .catch(() => assert.fail(`${file}, ${how}: the page says nothing`));
      assert.match(await page.$eval('#notice', (notice) => notice.textContent),
          new RegExp(`Online rooms cannot be used: ${file.replace('.', '\\.')} .*plays here at this keyboard`), `${file}, ${how}`);
      await waitForScreens(page, 1, 20000);
      assert.equal(await page.$eval('#message', (message) => message.hidden), true, `${file}, ${how}`);
      await page.close();
    }
  }
});
