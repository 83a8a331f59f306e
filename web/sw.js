// Keeps one whole build of the game (page, program, data, manifest, icons) so a second visit plays
// with the network off. web/package.py writes the build's version and file list in below: a new build
// has another version, so the browser sees a changed worker, caches the new build beside the old one,
// and the old cache is deleted once the new worker takes over.
"use strict";

const VERSION = "@BUILD_VERSION@";
const FILES = ["@BUILD_FILES@"];
const PREFIX = "boatrace-";
const CACHE = PREFIX + VERSION;
const PAGE = "index.html";

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Each file checked with the server: the HTTP cache may hold a file of the build before. A file
    // the page has just fetched and the server confirms unchanged is not downloaded a second time.
    await cache.addAll(FILES.map((file) => new Request(file, { cache: "no-cache" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(cachedOrFetched(request, url));
});

// The page reads its options from the query (?bot&races=1), so every query of the page, and the
// folder itself, is the one cached page; the other files are asked for without a query.
async function cachedOrFetched(request, url) {
  const scope = new URL(self.registration.scope);
  const isPage = request.mode === "navigate" && (url.pathname === scope.pathname || url.pathname === scope.pathname + PAGE);
  const cache = await caches.open(CACHE);
  const cached = isPage ? await cache.match(PAGE) : await cache.match(request, { ignoreSearch: true });
  return cached || fetch(request);
}
