// Keeps the page's few files, so that it opens without a network. The network comes first, and
// is asked each time whether a kept file is still current (a server that says nothing about
// caching would otherwise let the browser keep an old file for hours), so that a new version
// arrives with the next load; the kept files answer when the network fails.
"use strict";

const KEPT = "stundenring-page";
const FILES = ["./", "index.html", "page.js", "places.js", "stundenring.js",
               "manifest.webmanifest", "stundenring.svg", "icon-192.png", "icon-512.png",
               "icon-maskable-512.png", "apple-touch-icon.png"];

// One copy of each file, whatever its address asks after the name (the build's content hash,
// the test page's start time).
const kept = url => {
    const address = new URL(url);
    address.search = "";
    return address.href;
};

self.addEventListener("install", event => {
    event.waitUntil(caches.open(KEPT).then(cache => cache.addAll(
        FILES.map(file => new Request(file, {cache: "no-cache"})))).then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", event => {
    if (event.request.method !== "GET") return;
    event.respondWith(fetch(event.request, {cache: "no-cache"}).then(response => {
        if (response.ok) {
            const copy = response.clone();
            caches.open(KEPT).then(cache => cache.put(kept(event.request.url), copy));
        }
        return response;
    }).catch(() => caches.match(kept(event.request.url)).then(found =>
        found || Promise.reject(new Error("offline")))));
});
