import { describe, expect, it } from 'vitest';
import { TtlLruCache } from '../src/services/ttlLruCache';
import { cacheKey, createCachedLoader } from '../src/services/cachedLoader';

function clock(start = 1000) {
  const c = { t: start, now: () => c.t };
  return c;
}

describe('TtlLruCache', () => {
  it('keeps nothing with 0 entries and counts every store as an eviction', () => {
    const cache = new TtlLruCache<string, number>(0, 1000);
    cache.set('a', 1);
    cache.set('b', 2);
    expect(cache.get('a')).toBeUndefined();
    expect(cache.stats()).toMatchObject({ size: 0, evictions: 2, misses: 1, hits: 0 });
  });

  it('answers an entry in its last second without extending it', () => {
    const c = clock();
    const cache = new TtlLruCache<string, number>(10, 300_000, c.now);
    cache.set('a', 1);
    c.t += 299_000;
    expect(cache.get('a')).toBe(1);
    c.t += 1000;
    expect(cache.get('a')).toBeUndefined();
    expect(cache.stats()).toMatchObject({ hits: 1, misses: 1, expired: 1 });
  });

  it('evicts the least recently read entry', () => {
    const cache = new TtlLruCache<string, number>(2, 1000);
    cache.set('a', 1);
    cache.set('b', 2);
    cache.get('a');
    cache.set('c', 3);
    expect([...cache.snapshot().keys()]).toEqual(['a', 'c']);
    expect(cache.has('b')).toBe(false);
  });

  it('has neither reorders nor keeps an expired entry', () => {
    const c = clock();
    const cache = new TtlLruCache<string, number>(2, 100, c.now);
    cache.set('a', 1);
    cache.set('b', 2);
    expect(cache.has('a')).toBe(true);
    cache.set('c', 3);
    expect([...cache.snapshot().keys()]).toEqual(['b', 'c']);
    c.t += 100;
    expect(cache.has('b')).toBe(false);
    expect(cache.stats().expired).toBe(2);
  });

  it('takes negative limits as 0', () => {
    expect(new TtlLruCache(-3, -5).stats()).toMatchObject({ maxEntries: 0, ttlMs: 0 });
  });
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('cached view loader', () => {
  it('shares one call between equal loads and answers later loads from the cache', async () => {
    const loader = createCachedLoader<string[]>(96, 300_000);
    let calls = 0;
    const d = deferred<string[]>();
    const fetch = () => {
      calls++;
      return d.promise;
    };
    const a = loader.load('k', fetch);
    const b = loader.load('k', fetch);
    d.resolve(['/a.mp3']);
    expect(await a).toEqual(['/a.mp3']);
    expect(await b).toBe(await a);
    expect(await loader.load('k', fetch)).toEqual(['/a.mp3']);
    expect(calls).toBe(1);
    expect(loader.version.value).toBe(1);
  });

  it('stores no failure, so the next load asks again', async () => {
    const loader = createCachedLoader<string[]>(96, 300_000);
    await expect(loader.load('k', () => Promise.reject('db locked'))).rejects.toBe('db locked');
    expect(await loader.load('k', async () => ['/b.mp3'])).toEqual(['/b.mp3']);
    expect(loader.version.value).toBe(1);
  });

  it('keeps nothing of a load that began before a clear', async () => {
    const loader = createCachedLoader<string[]>(96, 300_000);
    const old = deferred<string[]>();
    const before = loader.load('k', () => old.promise);
    loader.clear();
    expect(loader.version.value).toBe(1);
    const after = loader.load('k', async () => ['/new.mp3']);
    old.resolve(['/old.mp3']);
    expect(await before).toEqual(['/old.mp3']);
    expect(await after).toEqual(['/new.mp3']);
    expect(loader.version.value).toBe(2);
    expect(await loader.load('k', async () => ['/other.mp3'])).toEqual(['/new.mp3']);
  });

  it('keys parts so that they never run together', () => {
    expect(cacheKey('ab', 'c')).not.toBe(cacheKey('a', 'bc'));
    expect(cacheKey(null, 'x')).toBe(cacheKey('', 'x'));
  });
});
