// Covers of a grid's rendered cards: a local map of the wanted paths' URLs, touched in the
// cover cache and preloaded with priority; a watcher that preloads a card's cover as it comes
// near (200 px); and up to 72 covers around the visible area remembered for the next visit.
import { computed, onMounted, onUnmounted, watch, type Ref } from 'vue';
import type { TtlLruCache } from '../services/ttlLruCache';
import { useCoverCache } from './useCoverCache';

export const REMEMBERED_COVERS = 72;

export function useGridCovers(
  container: Ref<HTMLElement | null>,
  wantedPaths: Ref<string[]>,
  memory: { cache: TtlLruCache<string, unknown>; key: string; putUrls: boolean },
) {
  const covers = useCoverCache();
  // URLs remembered from the last visit, until the cache knows the path itself.
  const rememberedUrls = new Map<string, string>();

  // What the last visit remembered goes first.
  const remembered = memory.cache.get(memory.key) as { path: string; url: string }[] | undefined;
  if (remembered?.length) {
    covers.preloadPriorityCovers(remembered.map((r) => r.path));
    if (memory.putUrls) for (const r of remembered) if (r.url) rememberedUrls.set(r.path, r.url);
  }

  // The wanted paths' URLs: known ones at once, the others as the cache's queue loads them
  // (a bounded number at a time, so a fast scroll does not flood the back end).
  const urls = computed(() => {
    const map = new Map<string, string>();
    for (const p of wantedPaths.value) {
      if (!p) continue;
      const url = covers.coverCache.get(p) || rememberedUrls.get(p);
      if (url) map.set(p, url);
    }
    return map;
  });

  watch(
    wantedPaths,
    (paths, before) => {
      const list = paths.filter(Boolean);
      // Cards scrolled out of the drawn rows no longer wait for their covers.
      if (before?.length) {
        const now = new Set(list);
        const left = before.filter((p) => p && !now.has(p));
        if (left.length) covers.dropQueuedCovers(left);
      }
      covers.touchCoverPaths(list);
      covers.preloadPriorityCovers(list);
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
      out.push({ path, url: urls.value.get(path) ?? covers.peekCoverUrl(path) });
      if (out.length >= REMEMBERED_COVERS) break;
    }
    memory.cache.set(memory.key, out);
  }

  onMounted(watchCards);
  onUnmounted(() => observer?.disconnect());
  return { urls, isLoading: (p: string) => covers.isCoverPulsing(p), watchCards, rememberAround };
}
