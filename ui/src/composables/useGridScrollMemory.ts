// A grid's scroll position per memory key across page changes, kept in the shared scroll
// memory cache.
import { nextTick, onActivated, onDeactivated, onMounted, onUnmounted, watch, type Ref } from 'vue';
import { listScrollMemoryCache } from '../services/pageCaches';

export function useGridScrollMemory(container: Ref<HTMLElement | null>, key: Ref<string>) {
  const save = (k = key.value) => {
    if (container.value) listScrollMemoryCache.set(k, container.value.scrollTop);
  };
  async function restore() {
    await nextTick();
    const top = listScrollMemoryCache.get(key.value);
    if (container.value) container.value.scrollTop = typeof top === 'number' ? top : 0;
  }
  let frame = 0;
  const onScroll = () => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      save();
    });
  };
  watch(key, (_next, previous) => {
    save(previous);
    void restore();
  });
  onMounted(() => {
    container.value?.addEventListener('scroll', onScroll, { passive: true });
    void restore();
  });
  onActivated(() => void restore());
  onDeactivated(() => save());
  onUnmounted(() => {
    cancelAnimationFrame(frame);
    container.value?.removeEventListener('scroll', onScroll);
  });
  return { save, restore };
}
