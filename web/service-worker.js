// Keeps the page's files in a cache named by the build, so that after one visit the game
// loads and plays with no network. A new build is a new worker (its name and list below
// differ) that fills its own cache beside the old one; the page tells it to take over once
// the page has all it needs, and the next load is the new build's.
// The two constants are filled in when build/web/ is put together (scripts/lib/web-page.mjs).
const Build = 'kelvaranthos-@BUILD@';
const Files = ['@FILES@'];
// Kept once a page has asked for them, not fetched at the install: the online client and the
// build of the game that has rooms, which only a page that plays in a room loads, and the PNG
// icons, which a browser asks for to install the page as an app (and then keeps) or for a tab
// where it takes no SVG; the tab's SVG icon is fetched at the install with the page.
const WhenAsked = ['online.js', 'kelvaranthos-rooms.js', 'kelvaranthos-rooms.wasm',
  ...Files.filter((file) => file.endsWith('.png'))];
// The page is kept at the address it is opened by, which the browser has just fetched: asked
// for again there, it comes back "not modified" instead of a second time whole.
const keptAs = (file) => (file === 'index.html' ? './' : file);

self.addEventListener('install', (event) => {
  // Past the browser's own cache: a file it kept from the build before must not get in.
  event.waitUntil(caches.open(Build).then((cache) => cache.addAll(Files
      .filter((file) => !WhenAsked.includes(file))
      .map((file) => new Request(keptAs(file), { cache: 'no-cache' })))));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') {
    self.skipWaiting();
  }
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
      .filter((name) => name.startsWith('kelvaranthos-') && name !== Build)
      .map((name) => caches.delete(name)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const scope = new URL(self.registration.scope);
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) {
    return;
  }
  const file = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!Files.includes(file)) {
    return;
  }
  event.respondWith(caches.open(Build).then((cache) => cache.match(keptAs(file)).then((kept) => kept ||
      fetch(request).then((response) => {
        // Only a whole answer is kept: a page that failed to get one asks again next time.
        if (response.ok && WhenAsked.includes(file)) {
          return cache.put(keptAs(file), response.clone()).then(() => response, () => response);
        }
        return response;
      }))));
});
