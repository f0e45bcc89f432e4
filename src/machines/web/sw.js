// Keeps the page's few files, so that it opens without a network. The network comes first, so
// that a new version arrives as soon as there is one; the kept files answer when it fails.
"use strict";

const KEPT = "stundenring-page";
const FILES = ["./", "index.html", "page.js", "places.js", "stundenring.js",
               "manifest.webmanifest", "stundenring.svg"];

self.addEventListener("install", event => {
    event.waitUntil(caches.open(KEPT).then(cache => cache.addAll(FILES)).then(() =>
        self.skipWaiting()));
});

self.addEventListener("activate", event => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", event => {
    if (event.request.method !== "GET") return;
    event.respondWith(fetch(event.request).then(response => {
        if (response.ok) {
            const copy = response.clone();
            caches.open(KEPT).then(cache => cache.put(event.request, copy));
        }
        return response;
    }).catch(() => caches.match(event.request, {ignoreSearch: true}).then(kept =>
        kept || Promise.reject(new Error("offline")))));
});
