// A cache in front of one kind of back-end list: live entries answer at once, equal requests
// in flight share one call, and a clear makes every list reload (the version counter).
import { ref, type Ref } from 'vue';
import { TtlLruCache } from './ttlLruCache';

export interface CachedLoader<V> {
  load(key: string, fetch: () => Promise<V>): Promise<V>;
  clear(): void;
  readonly version: Ref<number>;
  readonly cache: TtlLruCache<string, V>;
}

// Parts of a key joined by a character that occurs in no path or name.
export function cacheKey(...parts: unknown[]): string {
  return parts.map((p) => (p === null || p === undefined ? '' : String(p))).join('\u001f');
}

export function createCachedLoader<V>(maxEntries: number, ttlMs: number, now: () => number = Date.now): CachedLoader<V> {
  const cache = new TtlLruCache<string, V>(maxEntries, ttlMs, now);
  const inFlight = new Map<string, Promise<V>>();
  const version = ref(0);
  // A load that began before the latest clear answers its caller but stores nothing: its
  // answer may describe the library as it was before a rescan.
  let generation = 0;

  function load(key: string, fetch: () => Promise<V>): Promise<V> {
    if (cache.has(key)) return Promise.resolve(cache.get(key) as V);
    const pending = inFlight.get(key);
    if (pending) return pending;
    const startedIn = generation;
    const call = fetch().then(
      (value) => {
        if (startedIn !== generation) return value;
        inFlight.delete(key);
        cache.set(key, value);
        version.value++;
        return value;
      },
      (error: unknown) => {
        if (startedIn === generation) inFlight.delete(key);
        throw error;
      },
    );
    inFlight.set(key, call);
    return call;
  }

  function clear(): void {
    generation++;
    cache.clear();
    inFlight.clear();
    version.value++;
  }

  return { load, clear, version, cache };
}
