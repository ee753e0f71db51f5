// vorth-sw.js: the page's service worker: keeps the files of one build so that, after one visit, the page
// opens and plays without a network. A new build comes with a new worker (its version below differs),
// which fetches that build's files whole before it takes over and forgets the old ones. It lives beside
// the page and works for whatever folder of a site it is served from.
'use strict';
const version = '@VORTH_WEB_VERSION@';
const files = [@VORTH_WEB_FILES@];
// The cache names carry the worker's scope: another copy of the page under another folder of the same
// site keeps its own.
const prefix = 'vorth ' + self.registration.scope + ' ';
const cacheName = prefix + version;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // Past the browser's HTTP cache: the files of the build being installed, not older ones.
    await cache.addAll(files.map((file) => new Request(file, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(prefix) && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    // The page with a query (?keys=FILE) is the same page; anything else (a key script) comes from the site.
    return (await cache.match(request, { ignoreSearch: true })) || fetch(request);
  })());
});
