// A list's scroll position, kept per key in the window's scroll memory: saved on scroll, on
// deactivation, unmount and key change; restored on mount, activation and key change once
// the list can scroll that far.
import { nextTick, onActivated, onDeactivated, onMounted, onUnmounted, watch, type Ref } from 'vue';
import { listScrollMemoryCache } from '../services/pageCaches';

const MAX_FRAMES = 30;
const TOLERANCE_PX = 2;

export function useListScrollMemory(key: Ref<string>, element: Ref<HTMLElement | null>) {
  let restoring = 0;

  function saveScrollPosition(k = key.value) {
    const el = element.value;
    // A list moved out of the document (a kept-alive page that left) reads 0.
    if (el && k && el.isConnected) listScrollMemoryCache.set(k, el.scrollTop);
  }

  async function restoreScrollPosition() {
    const n = ++restoring;
    const k = key.value;
    await nextTick();
    const target = Number(listScrollMemoryCache.get(k) ?? 0) || 0;
    for (let frame = 0; frame < MAX_FRAMES; frame++) {
      await new Promise((r) => requestAnimationFrame(r));
      if (n !== restoring) return;
      const el = element.value;
      if (!el) continue;
      if (target > 0 && (el.clientHeight === 0 || el.scrollHeight <= el.clientHeight)) continue;
      // A list already there is left alone: a scroll event would show its scroll bar.
      if (Math.abs(el.scrollTop - target) <= TOLERANCE_PX) return;
      el.scrollTop = target;
      el.dispatchEvent(new Event('scroll'));
      if (Math.abs(el.scrollTop - target) <= TOLERANCE_PX) return;
    }
  }

  const onScroll = () => saveScrollPosition();
  let bound: HTMLElement | null = null;
  function bind(el: HTMLElement | null) {
    bound?.removeEventListener('scroll', onScroll);
    bound = el;
    el?.addEventListener('scroll', onScroll, { passive: true });
  }

  watch(element, (el) => bind(el));
  watch(key, (next, previous) => {
    if (previous) saveScrollPosition(previous);
    void restoreScrollPosition();
  });
  onMounted(() => {
    bind(element.value);
    void restoreScrollPosition();
  });
  onActivated(() => void restoreScrollPosition());
  onDeactivated(() => saveScrollPosition());
  onUnmounted(() => {
    saveScrollPosition();
    bind(null);
  });

  return { saveScrollPosition, restoreScrollPosition };
}
