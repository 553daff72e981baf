// The page as a host serves it: compressed with validators, installable (manifest, icons), kept
// by its service worker for a visit with no network, taking a new build at the next load, and
// saying so in words when its script or its WebAssembly does not load.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { serve } from '../../scripts/lib/serve.mjs';
import { openGame, startBrowser } from './lib/browser.mjs';
import { nativeScreens, WebRoot } from './lib/native.mjs';
import { readPng } from './lib/png.mjs';

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    request(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject).end();
  });
}

// A copy of build/web/ served on a port of its own: its own origin, so its own worker and cache.
async function servedCopy(change = () => {}) {
  const folder = mkdtempSync(path.join(tmpdir(), 'kel-web-'));
  cpSync(WebRoot, folder, { recursive: true });
  change(folder);
  const { server, url } = await serve(folder, 0);
  return {
    folder,
    url,
    stop() {
      server.close();
      server.closeAllConnections();
    },
    remove() {
      this.stop();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

test('the server sends each file Brotli- or gzip-compressed with validators, and 304 when it is unchanged', async () => {
  for (const file of ['index.html', 'kelvaranthos.js', 'kelvaranthos.wasm', 'style.css', 'icon-512.png', 'service-worker.js']) {
    const plain = readFileSync(path.join(WebRoot, file));
    // What Chromium asks of http://127.0.0.1 gets Brotli; a client without br gets gzip.
    const squeezed = await get(session.url + file, { 'Accept-Encoding': 'gzip, deflate, br, zstd' });
    assert.equal(squeezed.status, 200, file);
    assert.equal(squeezed.headers['content-encoding'], 'br', file);
    assert.equal(squeezed.headers.vary, 'Accept-Encoding', file);
    assert.deepEqual(brotliDecompressSync(squeezed.body), plain, file);
    const packed = await get(session.url + file, { 'Accept-Encoding': 'gzip, deflate, br;q=0' });
    assert.equal(packed.status, 200, file);
    assert.equal(packed.headers['content-encoding'], 'gzip', file);
    assert.ok(squeezed.body.length < packed.body.length, `${file}: br ${squeezed.body.length}, gzip ${packed.body.length}`);
    assert.ok(packed.body.length < plain.length, `${file}: ${packed.body.length} of ${plain.length} bytes`);
    assert.deepEqual(gunzipSync(packed.body), plain, file);
    const { etag } = packed.headers;
    const lastModified = packed.headers['last-modified'];
    assert.ok(etag && lastModified, file);
    assert.notEqual(squeezed.headers.etag, etag, `${file}: the two bodies share a validator`);

    for (const validator of [{ 'If-None-Match': etag }, { 'If-Modified-Since': lastModified }]) {
      const again = await get(session.url + file, { 'Accept-Encoding': 'gzip', ...validator });
      assert.equal(again.status, 304, `${file} with ${Object.keys(validator)[0]}`);
      assert.equal(again.body.length, 0);
    }
    // A client that takes no gzip gets the file itself, under a validator of its own.
    const bare = await get(session.url + file, { 'Accept-Encoding': 'gzip;q=0', 'If-None-Match': etag });
    assert.equal(bare.status, 200, file);
    assert.equal(bare.headers['content-encoding'], undefined);
    assert.deepEqual(bare.body, plain);
  }
});

test('the manifest names the game, standalone, with its icons at the sizes it says, a maskable one kept inside the mask', async () => {
  const manifest = JSON.parse(readFileSync(path.join(WebRoot, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'Kelvaranthos');
  assert.equal(manifest.display, 'standalone');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
  const sizes = new Set();
  for (const icon of manifest.icons.filter((entry) => entry.type === 'image/png')) {
    const picture = readPng(readFileSync(path.join(WebRoot, icon.src)));
    assert.equal(`${picture.width}x${picture.height}`, icon.sizes, icon.src);
    sizes.add(icon.sizes + (icon.purpose === 'maskable' ? ' maskable' : ''));
    if (icon.purpose === 'maskable') {
      // A launcher may keep only the circle of 40 % of the side around the centre.
      const centre = picture.width / 2;
      let ink = 0;
      for (let y = 0; y < picture.height; ++y) {
        for (let x = 0; x < picture.width; ++x) {
          if (picture.rgb(x, y) !== 0) {
            ++ink;
            assert.ok(Math.hypot(x + 0.5 - centre, y + 0.5 - centre) <= 0.4 * picture.width, `${icon.src}: (${x}, ${y})`);
          }
        }
      }
      assert.ok(ink > 0, `${icon.src} shows the picture`);
    }
  }
  for (const wanted of ['192x192', '512x512', '512x512 maskable']) {
    assert.ok(sizes.has(wanted), wanted);
  }
  const page = await session.browser.newPage();
  await page.goto(session.url);
  const links = await page.$$eval('link[rel~="icon"], link[rel="manifest"]', (all) => all.map((link) => link.href));
  for (const link of links) {
    assert.equal((await get(link)).status, 200, link);
  }
  assert.ok(links.some((link) => link.endsWith('icon.svg')), 'the favicon is the game\'s icon');
  await page.close();
});

test('after one visit the page loads and plays with no network, and a second visit downloads nothing', async () => {
  const native = nativeScreens('\\-\n');
  const copy = await servedCopy();
  const page = await openGame(session, native.map((screen) => screen.hash), { url: copy.url });
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The second visit, controlled by the worker: what it fetched, and from where.
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  const fetched = new Map();
  client.on('Network.responseReceived', ({ requestId, response }) => fetched.set(requestId, { url: response.url, status: response.status, fromWorker: response.fromServiceWorker, bytes: 0 }));
  client.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    if (fetched.has(requestId)) {
      fetched.get(requestId).bytes = encodedDataLength;
    }
  });
  await page.reload();
  await page.waitForFunction(() => globalThis.kelvaranthosTest.screens.length >= 1, { timeout: 20000 });
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
  const downloaded = [...fetched.values()].filter((answer) => !answer.fromWorker && answer.status !== 304);
  assert.deepEqual(downloaded, [], 'downloaded again on the second visit');
  assert.ok([...fetched.values()].some((answer) => answer.url.endsWith('kelvaranthos.wasm') && answer.fromWorker));

  copy.stop();
  await page.setOfflineMode(true);
  await page.reload();
  await page.waitForFunction(() => globalThis.kelvaranthosTest.screens.length >= 1, { timeout: 20000 });
  assert.equal((await page.evaluate(() => globalThis.kelvaranthosTest.screens))[0].hash, native[0].hash);
  assert.deepEqual(page.errors, []);
  await page.setOfflineMode(false);
  await page.close();
  copy.remove();
});

test('a new build published says an update is ready and is the one played from the next load', async () => {
  const copy = await servedCopy();
  const page = await openGame(session, null, { url: copy.url });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForFunction(() => globalThis.kelvaranthosTest.screens.length >= 1, { timeout: 20000 });
  assert.equal(await page.$eval('#notice', (notice) => notice.hidden), true);

  // The new build: another page and another worker (its cache named by the build).
  const marker = '<!-- the new build -->';
  writeFileSync(path.join(copy.folder, 'index.html'), readFileSync(path.join(copy.folder, 'index.html'), 'utf8') + marker);
  rmSync(path.join(copy.folder, 'index.html.gz'));
  rmSync(path.join(copy.folder, 'index.html.br'));
  const worker = path.join(copy.folder, 'service-worker.js');
  writeFileSync(worker, readFileSync(worker, 'utf8').replace(/kelvaranthos-[0-9a-f]+/, 'kelvaranthos-0123456789abcdef'));
  rmSync(worker + '.gz');
  rmSync(worker + '.br');

  await page.reload();
  await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: 20000 });
  assert.match(await page.$eval('#notice', (notice) => notice.textContent), /update is ready/);
  assert.equal((await page.content()).includes(marker), false, 'this load is still the old build');
  await page.waitForFunction(() => navigator.serviceWorker.controller &&
      navigator.serviceWorker.controller.scriptURL && caches.has('kelvaranthos-0123456789abcdef'), { timeout: 20000 });
  await page.reload();
  await page.waitForFunction(() => globalThis.kelvaranthosTest.screens.length >= 1, { timeout: 20000 });
  assert.equal((await page.content()).includes(marker), true, 'the next load is the new build');
  assert.deepEqual(await page.evaluate(() => caches.keys()), ['kelvaranthos-0123456789abcdef']);
  await page.close();
  copy.remove();
});

test('a page whose script or WebAssembly does not load says so in words', async () => {
  for (const [missing, words] of [
    ['kelvaranthos.js', /kelvaranthos\.js did not load/],
    ['kelvaranthos.wasm', /kelvaranthos\.wasm did not load/],
  ]) {
    const copy = await servedCopy((folder) => {
      rmSync(path.join(folder, missing));
      rmSync(path.join(folder, missing + '.gz'));
      rmSync(path.join(folder, missing + '.br'));
    });
    const page = await session.browser.newPage();
    await page.goto(copy.url);
    await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 20000 });
    assert.match(await page.$eval('#message', (message) => message.textContent), words);
    assert.equal(await page.$eval('#message', (message) => message.getClientRects().length > 0), true);
    await page.close();
    copy.remove();
  }
});
