// The sidebar's playlist covers: the cover of each playlist's first song, cached 24 hours
// (80 playlists), refreshed at an idle moment when the playlists change.
import { ref, watch } from 'vue';
import { TtlLruCache } from '../services/ttlLruCache';
import { browserWhenIdle, type CoverCache } from '../services/coverCache';
import type { Playlist } from '../types/library';

export function usePlaylistCovers(playlists: () => readonly Playlist[], covers: CoverCache) {
  const cache = new TtlLruCache<string, string>(80, 24 * 3600 * 1000);
  const pathOf = new Map<string, string>();
  const fetching = new Set<string>();
  // The first song a fetch found no cover for: draws do not ask again.
  const noCover = new Map<string, string>();
  const version = ref(0);
  let cancel: (() => void) | null = null;

  async function fetchCover(id: string, path: string): Promise<boolean> {
    fetching.add(id);
    try {
      const url = await covers.loadCover(path);
      if (url) {
        cache.set(id, url);
        pathOf.set(id, path);
        noCover.delete(id);
      } else {
        noCover.set(id, path);
        cache.delete(id);
        pathOf.delete(id);
      }
    } catch {
      cache.delete(id);
      pathOf.delete(id);
    } finally {
      fetching.delete(id);
    }
    return true;
  }

  async function refresh(): Promise<void> {
    let changed = false;
    const work: Promise<boolean>[] = [];
    for (const p of playlists()) {
      const first = p.songPaths[0];
      if (!first) {
        if (cache.has(p.id) || pathOf.has(p.id)) changed = true;
        cache.delete(p.id);
        pathOf.delete(p.id);
        continue;
      }
      if (pathOf.get(p.id) === first && cache.has(p.id)) continue;
      work.push(fetchCover(p.id, first));
    }
    if ((await Promise.all(work)).length) changed = true;
    if (changed) version.value++;
  }

  function schedule(): void {
    cancel?.();
    cancel = browserWhenIdle(
      () => {
        cancel = null;
        void refresh();
      },
      500,
      180,
    );
  }

  watch(() => playlists().map((p) => [p.id, p.songPaths[0] ?? '', p.songPaths.length].join('\u0000')).join('\u0001'), schedule, {
    immediate: true,
  });

  // A row's cover: the cached one, else a fetch starts.
  function getPlaylistCover(p: Playlist): string {
    const hit = cache.get(p.id);
    if (hit) return hit;
    const first = p.songPaths[0];
    if (first && !fetching.has(p.id) && noCover.get(p.id) !== first) {
      void fetchCover(p.id, first).then(() => {
        if (cache.has(p.id)) version.value++;
      });
    }
    return '';
  }

  return { version, getPlaylistCover, dispose: () => cancel?.() };
}
