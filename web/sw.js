// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the page playable offline once it has loaded: every file of the page is stored at
// install, and a request the network cannot answer is answered from that store. The network
// is asked first, so that a new build is seen as soon as it is served.
const STORE = 'vorn-page-v1';
const MEN = ['P', 'H', 'B', 'R', 'Q', 'K'];
const FILES = ['./', 'index.html', 'app.js', 'style.css', 'vorn.js', 'engine-worker.js',
  ...MEN.flatMap((m) => [`pieces/w${m}.svg`, `pieces/b${m}.svg`])];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(STORE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(req).then((res) => {
      if (res.ok) {
        const copy = res.clone();
        caches.open(STORE).then((c) => c.put(req, copy));
      }
      return res;
    }, () => caches.match(req, { ignoreSearch: true }).then((hit) => hit || Response.error())),
  );
});
