import { describe, expect, it } from 'vitest';
import { PULSE_AFTER_MS, createCoverCache } from '../src/services/coverCache';
import { settle } from './fakeBackEnd';

interface Pending {
  command: string;
  path: string;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

function harness() {
  const clock = { t: 0 };
  const pending: Pending[] = [];
  const idle: (() => void)[] = [];
  const cache = createCoverCache({
    invoke: (command, args) =>
      new Promise((resolve, reject) => pending.push({ command, path: args.path as string, resolve, reject })),
    toAssetUrl: (f) => `asset:${f}`,
    now: () => clock.t,
    setTimer: () => 0,
    clearTimer: () => undefined,
    whenIdle: (fn) => {
      idle.push(fn);
      return () => idle.splice(idle.indexOf(fn), 1);
    },
  });
  const answer = async (path: string, value: unknown, fail = false) => {
    const at = pending.findIndex((p) => p.path === path);
    const [p] = pending.splice(at, 1);
    if (fail) p.reject(value);
    else p.resolve(value);
    await settle();
  };
  return { cache, clock, pending, idle, answer };
}

describe('cover cache', () => {
  it('paths dropped from the queues are not loaded; the loads already running finish', async () => {
    const { cache, pending, answer } = harness();
    const paths = Array.from({ length: 10 }, (_, i) => `/s${i}.mp3`);
    cache.preloadPriorityCovers(paths);
    expect(pending.map((p) => p.path)).toEqual(paths.slice(0, 4));
    cache.dropQueuedCovers(paths.slice(0, 8));
    for (const p of paths.slice(0, 4)) await answer(p, `/c${p}.jpg`);
    expect(pending.map((p) => p.path)).toEqual(['/s8.mp3', '/s9.mp3']);
    expect(cache.peekCoverUrl('/s0.mp3')).toBe('asset:/c/s0.mp3.jpg');
  });

  it('asks again for a song without a cover, but not for 10 s after a failure', async () => {
    const { cache, clock, pending, answer } = harness();
    const none = cache.loadCover('/a.mp3');
    await answer('/a.mp3', '');
    expect(await none).toBe('');
    void cache.loadCover('/a.mp3');
    expect(pending).toHaveLength(1);
    await answer('/a.mp3', null, true);
    expect(await cache.loadCover('/a.mp3')).toBe('');
    expect(pending).toHaveLength(0);
    clock.t += 10_000;
    void cache.loadCover('/a.mp3');
    expect(pending).toHaveLength(1);
  });

  it('shares a load in flight and answers later loads from the cache', async () => {
    const { cache, pending, answer } = harness();
    const a = cache.loadCover('/a.mp3');
    const b = cache.loadCover('/a.mp3');
    expect(pending).toHaveLength(1);
    await answer('/a.mp3', '/covers/a.jpg');
    expect(await a).toBe('asset:/covers/a.jpg');
    expect(await b).toBe('asset:/covers/a.jpg');
    expect(await cache.loadCover('/a.mp3')).toBe('asset:/covers/a.jpg');
    expect(cache.peekCoverPath('/a.mp3')).toBe('/covers/a.jpg');
    expect(pending).toHaveLength(0);
  });

  it('keeps the 12 most recently used thumbnails when the window is hidden', async () => {
    const { cache, clock } = harness();
    for (let i = 0; i < 30; i++) {
      clock.t += 1;
      cache.primeCoverPath(`/s${i}.mp3`, `/covers/${i}.jpg`);
    }
    cache.touchCoverPaths(['/s0.mp3']);
    cache.onWindowHidden();
    const kept = [...cache.coverCache.keys()];
    expect(kept).toHaveLength(12);
    expect(kept).toContain('/s0.mp3');
    expect(kept).not.toContain('/s18.mp3');
    expect(kept).toContain('/s29.mp3');
  });

  it('drops a cover its TTL after its last use (thumbnails 300 s, full covers 120 s), on the clock alone', async () => {
    const clock = { t: 0 };
    const timers: { at: number; fn: () => void }[] = [];
    const cache = createCoverCache({
      invoke: async (_command, args) => `/c${args.path as string}.jpg`,
      toAssetUrl: (f) => `asset:${f}`,
      now: () => clock.t,
      setTimer: (fn, ms) => {
        const timer = { at: clock.t + ms, fn };
        timers.push(timer);
        return timer;
      },
      clearTimer: (h) => void timers.splice(timers.indexOf(h as (typeof timers)[number]), 1),
    });
    // Runs the timers due until `t`, each at its time.
    const advanceTo = (t: number) => {
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        if (!timers.length || timers[0].at > t) break;
        const [next] = timers.splice(0, 1);
        clock.t = next.at;
        next.fn();
      }
      clock.t = t;
    };
    cache.primeCoverPath('/a.mp3', '/covers/a.jpg');
    advanceTo(100_000);
    cache.primeCoverPath('/b.mp3', '/covers/b.jpg');
    await cache.loadFullCover('/b.mp3');
    advanceTo(200_000);
    // Used again: its 300 s start anew.
    cache.touchCoverPaths(['/a.mp3']);
    const cases: [number, string[], string[]][] = [
      [219_999, ['/a.mp3', '/b.mp3'], ['/b.mp3']],
      [220_000, ['/a.mp3', '/b.mp3'], []],
      [399_999, ['/a.mp3', '/b.mp3'], []],
      [400_000, ['/a.mp3'], []],
      [500_000, [], []],
    ];
    for (const [t, thumbnails, full] of cases) {
      advanceTo(t);
      expect([[...cache.coverCache.keys()], [...cache.fullCoverCache.keys()]], `at ${t} ms`).toEqual([thumbnails, full]);
    }
    expect(timers).toHaveLength(0);
  });

  it('stores nothing of a full cover load whose path retention dropped', async () => {
    const { cache, answer } = harness();
    const full = cache.loadFullCover('/a.mp3');
    cache.retainFullCoverPaths(['/b.mp3']);
    await answer('/a.mp3', '/covers/a-full.jpg');
    expect(await full).toBe('');
    expect(cache.getFullCoverUrl('/a.mp3')).toBe('');
  });

  it('loads a path preloaded for the background and then with priority once, from the priority queue', async () => {
    const { cache, pending, idle } = harness();
    cache.preloadCovers(['/a.mp3']);
    expect(idle).toHaveLength(1);
    cache.preloadPriorityCovers(['/a.mp3']);
    expect(pending.map((p) => p.path)).toEqual(['/a.mp3']);
    expect(idle).toHaveLength(0);
  });

  it('runs at most 4 priority thumbnail loads at once and one background load when none runs', async () => {
    const { cache, pending, idle, answer } = harness();
    cache.preloadPriorityCovers(['/1', '/2', '/3', '/4', '/5', '/6']);
    expect(pending.map((p) => p.path)).toEqual(['/1', '/2', '/3', '/4']);
    await answer('/1', '/c/1.jpg');
    expect(pending.map((p) => p.path)).toEqual(['/2', '/3', '/4', '/5']);
    cache.preloadCovers(['/b1', '/b2']);
    for (const p of ['/2', '/3', '/4', '/5', '/6']) await answer(p, '');
    expect(pending).toHaveLength(0);
    idle.shift()!();
    expect(pending.map((p) => p.path)).toEqual(['/b1']);
    await answer('/b1', '');
    idle.shift()!();
    expect(pending.map((p) => p.path)).toEqual(['/b2']);
  });

  it('loads full covers one at a time', async () => {
    const { cache, pending, answer } = harness();
    cache.preloadFullCovers(['/a', '/b', '/a', '']);
    expect(pending.map((p) => p.path)).toEqual(['/a']);
    await answer('/a', '/c/a.jpg');
    expect(pending.map((p) => p.path)).toEqual(['/b']);
    expect(cache.getFullCoverUrl('/a')).toBe('asset:/c/a.jpg');
  });

  it('voids the answers of loads begun before a clear', async () => {
    const { cache, answer } = harness();
    const a = cache.loadCover('/a.mp3');
    cache.clearCoverCaches();
    await answer('/a.mp3', '/covers/a.jpg');
    expect(await a).toBe('');
    expect(cache.peekCoverUrl('/a.mp3')).toBe('');
  });

  it('a placeholder pulses only while its load runs past the pulse delay', async () => {
    const pending: Pending[] = [];
    const timers = new Map<number, () => void>();
    let next = 0;
    const cache = createCoverCache({
      invoke: (command, args) =>
        new Promise((resolve, reject) => pending.push({ command, path: args.path as string, resolve, reject })),
      toAssetUrl: (f) => `asset:${f}`,
      // The pulse timers only (the cache's expiry timer is not run here).
      setTimer: (fn, ms) => {
        next++;
        if (ms === PULSE_AFTER_MS) timers.set(next, fn);
        return next;
      },
      clearTimer: (h) => timers.delete(h as number),
      whenIdle: () => () => undefined,
    });
    const fire = () => {
      const due = [...timers.values()];
      timers.clear();
      for (const fn of due) fn();
    };
    const answer = async (path: string) => {
      pending.splice(pending.findIndex((p) => p.path === path), 1)[0].resolve(`/c${path}.jpg`);
      await settle();
    };
    void cache.loadCover('/quick.mp3');
    void cache.loadCover('/slow.mp3');
    expect(cache.isCoverLoading('/quick.mp3')).toBe(true);
    expect(cache.isCoverPulsing('/slow.mp3')).toBe(false);
    await answer('/quick.mp3');
    fire();
    expect(cache.isCoverPulsing('/quick.mp3')).toBe(false);
    expect(cache.isCoverPulsing('/slow.mp3')).toBe(true);
    expect([...cache.pulsingSet]).toEqual(['thumbnail:/slow.mp3']);
    await answer('/slow.mp3');
    expect(cache.isCoverPulsing('/slow.mp3')).toBe(false);
    // A clear ends the pulses of the loads it voids.
    void cache.loadCover('/late.mp3');
    fire();
    expect(cache.isCoverPulsing('/late.mp3')).toBe(true);
    cache.clearCoverCaches();
    expect(cache.pulsingSet.size).toBe(0);
    expect(timers.size).toBe(0);
  });
});
