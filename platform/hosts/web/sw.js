// The page's service worker: keeps every file of one version of the page in
// one cache, named after the program (the build writes it) and all of the
// files (kvx-issue web writes the version and the list), so the program
// opens without a network after one visit and never mixes files of two
// versions. A new version is fetched whole while the old one still serves;
// the page switches to it before the program starts (page.js).
'use strict';

const kPrefix = '@PROGRAM@-';
const kVersion = kPrefix + '@VERSION@';
const kFiles = ['./', '@FILES@'];

self.addEventListener('install', (e) => {
  // The browser's copies from the visit are asked after (the server answers
  // 304 for an unchanged one), so the first visit does not load them twice.
  e.waitUntil(caches.open(kVersion).then((c) => c.addAll(kFiles)));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(kPrefix) && n !== kVersion)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', (e) => {
  if (e.data === 'take over') self.skipWaiting();
});

self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET') return;
  const url = new URL(e.request.url);
  if (url.origin !== location.origin) return;
  e.respondWith(caches.open(kVersion)
    .then((c) => c.match(e.request, {ignoreSearch: true}))
    .then((hit) => hit || fetch(e.request)));
});
