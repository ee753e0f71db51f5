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

// The data package's SHA-256, as the build made it: a package cut short or changed on its way is never kept.
const dataDigest = '@VORTH_WEB_DATA_DIGEST@';

const hex = (buffer) => Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // Checked with the site, so that they are the files of the build being installed, not older ones; a
    // file the page has just fetched comes from the browser's HTTP cache, not again over the network. All
    // of them whole, or none: a failed install leaves the build kept before.
    const responses = await Promise.all(files.map(async (file) => {
      const request = new Request(file, { cache: 'no-cache' });
      const response = await fetch(request);
      if (!response.ok) throw new Error(`${file}: ${response.status} ${response.statusText}`);
      if (file === 'vorth.data') {
        const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
        if (digest !== dataDigest) throw new Error('vorth.data is not the one of this build (damaged on its way?)');
      }
      return [request, response];
    }));
    const cache = await caches.open(cacheName);
    await Promise.all(responses.map(([request, response]) => cache.put(request, response)));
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
    // The page with a query (?keys=FILE) is the same page, and the folder is its index.html; anything else
    // (a key script) comes from the site.
    const folder = new URL(request.url).pathname.endsWith('/');
    return (await cache.match(folder ? 'index.html' : request, { ignoreSearch: true })) || fetch(request);
  })());
});
