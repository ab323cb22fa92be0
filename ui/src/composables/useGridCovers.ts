// Covers of a grid's rendered cards: a local map of the wanted paths' URLs, touched in the
// cover cache and preloaded with priority; a watcher that preloads a card's cover as it comes
// near (200 px); and up to 72 covers around the visible area remembered for the next visit.
import { onMounted, onUnmounted, reactive, watch, type Ref } from 'vue';
import type { TtlLruCache } from '../services/ttlLruCache';
import { useCoverCache } from './useCoverCache';

export const REMEMBERED_COVERS = 72;

export function useGridCovers(
  container: Ref<HTMLElement | null>,
  wantedPaths: Ref<string[]>,
  memory: { cache: TtlLruCache<string, unknown>; key: string; putUrls: boolean },
) {
  const covers = useCoverCache();
  const urls = reactive(new Map<string, string>());
  let wanted = new Set<string>();

  // What the last visit remembered goes first.
  const remembered = memory.cache.get(memory.key) as { path: string; url: string }[] | undefined;
  if (remembered?.length) {
    covers.preloadPriorityCovers(remembered.map((r) => r.path));
    if (memory.putUrls) for (const r of remembered) if (r.url) urls.set(r.path, r.url);
  }

  watch(
    wantedPaths,
    (paths) => {
      wanted = new Set(paths.filter(Boolean));
      for (const k of [...urls.keys()]) if (!wanted.has(k)) urls.delete(k);
      const list = [...wanted];
      covers.touchCoverPaths(list);
      const missing: string[] = [];
      for (const p of list) {
        const known = covers.peekCoverUrl(p);
        if (known) urls.set(p, known);
        else missing.push(p);
      }
      covers.preloadPriorityCovers(list);
      for (const p of missing) {
        void covers.loadCover(p).then((url) => {
          if (url && wanted.has(p)) urls.set(p, url);
        });
      }
    },
    { immediate: true },
  );

  let observer: IntersectionObserver | null = null;
  function watchCards() {
    observer?.disconnect();
    const root = container.value;
    if (!root || typeof IntersectionObserver === 'undefined') return;
    observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          if (!e.isIntersecting) continue;
          const path = (e.target as HTMLElement).dataset.coverPath;
          if (path) covers.preloadPriorityCovers([path]);
          observer?.unobserve(e.target);
        }
      },
      { root, rootMargin: '200px 0px' },
    );
    for (const el of root.querySelectorAll<HTMLElement>('[data-cover-path]')) observer.observe(el);
  }

  // On leaving: the covers of cards within one container height of the visible area.
  function rememberAround() {
    const root = container.value;
    if (!root) return;
    const box = root.getBoundingClientRect();
    const out: { path: string; url: string }[] = [];
    for (const el of root.querySelectorAll<HTMLElement>('[data-cover-path]')) {
      const r = el.getBoundingClientRect();
      if (r.bottom < box.top - box.height || r.top > box.bottom + box.height) continue;
      const path = el.dataset.coverPath!;
      out.push({ path, url: urls.get(path) ?? covers.peekCoverUrl(path) });
      if (out.length >= REMEMBERED_COVERS) break;
    }
    memory.cache.set(memory.key, out);
  }

  onMounted(watchCards);
  onUnmounted(() => observer?.disconnect());
  return { urls, isLoading: (p: string) => covers.isCoverLoading(p), watchCards, rememberAround };
}
