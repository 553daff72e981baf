// node bench/web-visit-bytes.mjs
// The bytes a visit moves, as the server sends them (compressed, headers included), counted at
// the server so that the service worker's install fetches are in: a first visit that plays at
// this keyboard (up to its first prompt and the worker's cache filled), and a first visit that
// opens a room's link (the page's files only: the room's server is not run here).
import { serve } from '../scripts/lib/serve.mjs';
import { startBrowser } from '../tests/web/lib/browser.mjs';
import { WebRoot } from '../tests/web/lib/native.mjs';

const session = await startBrowser();
const { server, url } = await serve(WebRoot, 0);
let sent = 0;
server.on('connection', (socket) => socket.on('close', () => { sent += socket.bytesWritten; }));
const open = new Set();
server.on('connection', (socket) => { open.add(socket); socket.on('close', () => open.delete(socket)); });

async function visit(query, needsOnline) {
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url + query);
  await page.waitForFunction(() => performance.getEntriesByName('kelvaranthos-first-wait').length > 0,
      { polling: 50, timeout: 60000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(async () => {
    const names = await caches.keys();
    return names.length === 1 && (await (await caches.open(names[0])).keys())
        .some((request) => request.url.endsWith('/kelvaranthos.wasm'));
  }, { polling: 100, timeout: 60000 });
  if (needsOnline) {
    await page.waitForFunction(() => 'kelRoom' in globalThis, { polling: 50 });
  }
  await context.close();
  await new Promise((resolve) => setTimeout(resolve, 300));
  for (const socket of open) {
    socket.destroy();
  }
  await new Promise((resolve) => setTimeout(resolve, 100));
  const bytes = sent;
  sent = 0;
  return bytes;
}

try {
  const first = await visit('', false);
  const room = await visit('?room=ACE34-MNPRT&server=ws://127.0.0.1:9', true);
  console.log(`first visit, playing at this keyboard: ${first} bytes (${(first / 1024).toFixed(1)} KB; target 100 KB)`);
  console.log(`first visit by a room's link:          ${room} bytes (${(room / 1024).toFixed(1)} KB)`);
} finally {
  server.close();
  await session.close();
}
