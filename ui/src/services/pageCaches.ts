// The caches shared by the pages, created once per window. They are pruned whenever the page
// becomes hidden; the settings page's cache clearing empties them all.
import { TtlLruCache } from './ttlLruCache';

const MINUTE = 60_000;

export const albumHeaderCache = new TtlLruCache<string, unknown>(32, 10 * MINUTE);
export const artistHeaderCache = new TtlLruCache<string, unknown>(32, 10 * MINUTE);
export const sidebarPlaylistCoverCache = new TtlLruCache<string, unknown>(80, 24 * 60 * MINUTE);
export const listScrollMemoryCache = new TtlLruCache<string, unknown>(30, 30 * MINUTE);
export const songTableCoverCache = new TtlLruCache<string, unknown>(12, 10 * MINUTE);
export const artistPageCoverCache = new TtlLruCache<string, unknown>(1, 10 * MINUTE);
export const albumPageCoverCache = new TtlLruCache<string, unknown>(1, 10 * MINUTE);

const all = [
  albumHeaderCache,
  artistHeaderCache,
  sidebarPlaylistCoverCache,
  listScrollMemoryCache,
  songTableCoverCache,
  artistPageCoverCache,
  albumPageCoverCache,
];

export function prunePageCaches(): void {
  for (const c of all) c.prune();
}

export function clearPageCaches(): void {
  for (const c of all) c.clear();
}

if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') prunePageCaches();
  });
}
