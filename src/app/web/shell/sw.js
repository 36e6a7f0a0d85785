// The page's service worker: a second visit starts without the network, and an update is
// picked up at the next start.
//
// Two caches. The page's (its HTML, code, packed art and fonts, manifest and icons) is named
// after the build it holds: a new build's worker (scripts/web.sh writes PAGE_VERSION into this
// file, so its bytes change with the build) fills a cache of its own when it installs, takes over
// (at once, or when the old build's last tab closes) and deletes the old one; the visit that found it goes on with the files it already
// runs, and the next start gets the new build. The music's (the stems the game fetched, as it
// played) is named after the stems' own contents, so it survives builds that did not change them.
//
// Every request of this origin is answered from these caches first, then from the network;
// stems fetched from the network are added to the music's cache. The page also posts the stems
// it fetched before this worker controlled it (its first visit), which are added from the
// browser's HTTP cache.
"use strict";
const PAGE_VERSION = "@PAGE_VERSION@";
const MUSIC_VERSION = "@MUSIC_VERSION@";
const PAGE_CACHE = "beatsweep-page-" + PAGE_VERSION;
const MUSIC_CACHE = "beatsweep-music-" + MUSIC_VERSION;
const PAGE_FILES = ["./", "beatsweep.js", "beatsweep.wasm", "beatsweep.data", "sizes.json",
                    "logo.svg", "icon.svg", "icon-192.png", "icon-512.png",
                    "icon-maskable-512.png", "manifest.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    // The first install takes what the page just downloaded from the HTTP cache (no second
    // download on a phone's connection); an update asks the server for every file again.
    const first = !(await caches.keys()).some((k) => k.startsWith("beatsweep-page-"));
    const cache = await caches.open(PAGE_CACHE);
    await cache.addAll(PAGE_FILES.map((f) => new Request(f, { cache: first ? "force-cache" : "no-cache" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith("beatsweep-") && key !== PAGE_CACHE && key !== MUSIC_CACHE)
        await caches.delete(key);
    }
    await self.clients.claim();
  })());
});

const isMusic = (url) => /\/stems\/[^/]+\.opus$/.test(url.pathname);

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    if (isMusic(url)) {
      const music = await caches.open(MUSIC_CACHE);
      const kept = await music.match(request);
      if (kept) return kept;
      const response = await fetch(request);
      if (response.ok) await music.put(request, response.clone());
      return response;
    }
    // The page's address carries the game's flags (?trace): the one HTML answers them all.
    const page = await caches.open(PAGE_CACHE);
    const kept = request.mode === "navigate" ? await page.match("./")
                                             : await page.match(request, { ignoreSearch: true });
    return kept || fetch(request);
  })());
});

// {music: [urls]}: stems the page fetched before this worker controlled it. "take-over": a new
// build's worker still waiting (its install's skipWaiting did not take: Chromium keeps a worker
// waiting while the old one has events in hand) is asked by the page to take over.
self.addEventListener("message", (event) => {
  if (event.data === "take-over") {
    event.waitUntil(self.skipWaiting());
    return;
  }
  const urls = event.data && Array.isArray(event.data.music) ? event.data.music : [];
  event.waitUntil((async () => {
    const music = await caches.open(MUSIC_CACHE);
    for (const u of urls) {
      const url = new URL(u, self.location.href);
      if (url.origin !== self.location.origin || !isMusic(url) || (await music.match(url.href))) continue;
      try {
        const response = await fetch(new Request(url.href, { cache: "force-cache" }));
        if (response.ok) await music.put(url.href, response);
      } catch (e) {
        // Offline just now: the next visit that plays it fetches it again.
      }
    }
  })());
});
