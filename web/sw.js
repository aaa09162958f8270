// The site kept for flying offline: every file is fetched from the network when it
// answers (so a new version shows at once) and from the cache when it does not.
const CACHE = 'corvanta-site';
const SITE = ['./', 'index.html', 'corvanta.css', 'page.js', 'pacer.js', 'keys.js',
  'console-view.js', 'flight-link.js', 'gamepad.js', 'pcx.js', 'sharp.js', 'corvanta.js', 'corvanta.wasm',
  'manifest.webmanifest', 'icons/corvanta-32.png', 'icons/corvanta-48.png',
  'icons/corvanta-128.png', 'icons/corvanta-256.png', 'lib/noble-hashes/sha2.js',
  'lib/noble-hashes/_md.js', 'lib/noble-hashes/_u64.js', 'lib/noble-hashes/utils.js'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SITE)).then(() =>
    self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok) cache.put(request, response.clone());
      return response;
    } catch (error) {
      // A link's query (?seed=...) names a flight, not another file.
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
