// The cover of a Home header: looked up in the header's own cache, then in the thumbnail
// cache, else loaded; a newer request discards an older answer.
import { ref, watch } from 'vue';
import type { TtlLruCache } from '../services/ttlLruCache';
import { useCoverCache } from './useCoverCache';

export function useHeaderCover(key: () => string, path: () => string, cache: TtlLruCache<string, unknown>) {
  const covers = useCoverCache();
  const url = ref('');
  const loading = ref(false);
  let request = 0;
  watch(
    [key, path],
    async ([k, p]) => {
      const n = ++request;
      loading.value = false;
      const held = (cache.get(k) as string | undefined) || (p ? covers.peekCoverUrl(p) : '');
      if (held || !p) {
        url.value = held || '';
        if (held) cache.set(k, held);
        return;
      }
      url.value = '';
      loading.value = true;
      const loaded = await covers.loadCover(p);
      if (n !== request) return;
      loading.value = false;
      url.value = loaded;
      if (loaded) cache.set(k, loaded);
    },
    { immediate: true },
  );
  return { url, loading };
}
