// The page's cover cache: thumbnails (64, 300 s) and full covers (4, 120 s) as asset URLs,
// a 10 s memory of failures, shared requests, generations that void stale answers, a
// priority and an idle-time queue for thumbnails, a one-at-a-time queue for full covers.
import { reactive } from 'vue';
import { TtlLruCache } from './ttlLruCache';

export type CoverKind = 'thumbnail' | 'full';

interface KindState {
  max: number;
  ttlMs: number;
  command: string;
  urls: Map<string, string>; // reactive
  files: Map<string, { filePath: string; expiresAt: number }>; // recency order, oldest first
  generation: number;
}

export interface CoverCacheDeps {
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  toAssetUrl: (filePath: string) => string;
  now?: () => number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  // Runs fn at an idle moment of the page (at the latest after timeoutMs); answers a cancel.
  whenIdle?: (fn: () => void, timeoutMs: number, fallbackMs: number) => () => void;
}

export const THUMB_PRIORITY_LIMIT = 4;
// A placeholder pulses once its load has run this long. A quicker load would pulse for a
// frame or two, too little to see, and each pulse is a compositor layer made and dropped:
// a grid scrolled past its cards starts hundreds of loads a second.
export const PULSE_AFTER_MS = 150;
export const HIDDEN_THUMB_LIMIT = 12;

export function browserWhenIdle(fn: () => void, timeoutMs: number, fallbackMs: number): () => void {
  const w = globalThis as { requestIdleCallback?: typeof requestIdleCallback; cancelIdleCallback?: typeof cancelIdleCallback };
  if (typeof w.requestIdleCallback === 'function') {
    const id = w.requestIdleCallback(() => fn(), { timeout: timeoutMs });
    return () => w.cancelIdleCallback?.(id);
  }
  const id = setTimeout(fn, fallbackMs);
  return () => clearTimeout(id);
}

export function createCoverCache(deps: CoverCacheDeps) {
  const now = deps.now ?? Date.now;
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  const whenIdle = deps.whenIdle ?? browserWhenIdle;

  const kinds: Record<CoverKind, KindState> = {
    thumbnail: { max: 64, ttlMs: 300_000, command: 'get_song_cover_thumbnail', urls: reactive(new Map()), files: new Map(), generation: 0 },
    full: { max: 4, ttlMs: 120_000, command: 'get_song_cover', urls: reactive(new Map()), files: new Map(), generation: 0 },
  };
  const failures = new TtlLruCache<string, true>(256, 10_000, now);
  const inFlight = new Map<string, Promise<string>>();
  const loadingSet = reactive(new Set<string>());
  // The keys of loads in flight for PULSE_AFTER_MS or longer, with the timers of the others.
  const pulsingSet = reactive(new Set<string>());
  const pulseTimers = new Map<string, unknown>();
  const cancelled = new Set<string>();

  const priorityQueue: string[] = [];
  const backgroundQueue: string[] = [];
  const membership = new Map<string, 'priority' | 'background'>();
  let thumbLoads = 0;
  let cancelIdle: (() => void) | null = null;

  const fullQueue: string[] = [];
  let fullLoads = 0;
  let fullEpoch = 0;
  let expiryTimer: unknown = null;
  let expiryAt = Number.POSITIVE_INFINITY;

  const keyOf = (kind: CoverKind, path: string) => `${kind}:${path}`;

  function dropEntry(k: KindState, path: string) {
    k.files.delete(path);
    k.urls.delete(path);
  }

  // Each kind's entries stand oldest first and live its TTL from their last use, so the first
  // entry expires first. A scrolling list trims several times a frame: a timer already due by
  // the earliest expiry stays, as entries only ever expire later.
  function resetExpiryTimer() {
    let earliest = Number.POSITIVE_INFINITY;
    for (const k of Object.values(kinds)) {
      const first = k.files.values().next().value;
      if (first) earliest = Math.min(earliest, first.expiresAt);
    }
    if (expiryTimer !== null && expiryAt <= earliest) return;
    if (expiryTimer !== null) clearTimer(expiryTimer);
    expiryTimer = null;
    if (earliest === Number.POSITIVE_INFINITY) return;
    expiryAt = earliest;
    expiryTimer = setTimer(() => {
      expiryTimer = null;
      trim('thumbnail');
      trim('full');
    }, Math.max(0, earliest - now()));
  }

  function trim(kind: CoverKind, limit = kinds[kind].max) {
    const k = kinds[kind];
    const t = now();
    for (const [path, e] of k.files) {
      if (e.expiresAt > t) break;
      dropEntry(k, path);
    }
    while (k.files.size > limit) dropEntry(k, k.files.keys().next().value as string);
    resetExpiryTimer();
  }

  function store(kind: CoverKind, path: string, filePath: string) {
    const k = kinds[kind];
    k.files.delete(path);
    k.files.set(path, { filePath, expiresAt: now() + k.ttlMs });
    k.urls.set(path, deps.toAssetUrl(filePath));
    trim(kind);
  }

  function peekCoverUrl(path: string, kind: CoverKind = 'thumbnail'): string {
    trim(kind);
    return kinds[kind].urls.get(path) ?? '';
  }

  function peekCoverPath(path: string, kind: CoverKind = 'thumbnail'): string {
    trim(kind);
    return kinds[kind].files.get(path)?.filePath ?? '';
  }

  function touchCoverPaths(paths: readonly string[], kind: CoverKind = 'thumbnail') {
    const k = kinds[kind];
    for (const path of paths) {
      const e = k.files.get(path);
      if (!e) continue;
      k.files.delete(path);
      if (!e.filePath) {
        k.urls.delete(path);
        continue;
      }
      k.files.set(path, { filePath: e.filePath, expiresAt: now() + k.ttlMs });
    }
    trim(kind);
  }

  function isCoverLoading(path: string, kind: CoverKind = 'thumbnail') {
    return loadingSet.has(keyOf(kind, path));
  }

  // Whether the placeholder of a loading cover pulses.
  function isCoverPulsing(path: string, kind: CoverKind = 'thumbnail') {
    return pulsingSet.has(keyOf(kind, path));
  }

  function startPulse(key: string) {
    pulseTimers.set(
      key,
      setTimer(() => {
        pulseTimers.delete(key);
        if (loadingSet.has(key)) pulsingSet.add(key);
      }, PULSE_AFTER_MS),
    );
  }

  function stopPulse(key: string) {
    const timer = pulseTimers.get(key);
    if (timer !== undefined) clearTimer(timer);
    pulseTimers.delete(key);
    pulsingSet.delete(key);
  }

  function stopPulses() {
    for (const timer of pulseTimers.values()) clearTimer(timer);
    pulseTimers.clear();
    pulsingSet.clear();
  }

  // One load of a kind: the file path, or '' for no cover, a failure or a voided answer.
  function loadFile(path: string, kind: CoverKind): Promise<string> {
    const key = keyOf(kind, path);
    if (failures.has(key)) return Promise.resolve('');
    const pending = inFlight.get(key);
    if (pending) return pending;
    const k = kinds[kind];
    const generation = k.generation;
    loadingSet.add(key);
    startPulse(key);
    const finish = () => {
      loadingSet.delete(key);
      stopPulse(key);
      if (inFlight.get(key) === call) inFlight.delete(key);
      cancelled.delete(key);
    };
    const call: Promise<string> = deps.invoke(k.command, { path }).then(
      (answer) => {
        const voided = generation !== k.generation || cancelled.has(key);
        finish();
        if (voided) return '';
        failures.delete(key);
        const filePath = typeof answer === 'string' ? answer : '';
        if (filePath) store(kind, path, filePath);
        return filePath;
      },
      () => {
        const voided = generation !== k.generation || cancelled.has(key);
        finish();
        if (!voided) failures.set(key, true);
        return '';
      },
    );
    inFlight.set(key, call);
    return call;
  }

  async function loadKind(path: string, kind: CoverKind): Promise<string> {
    if (!path) return '';
    const cached = peekCoverUrl(path, kind);
    if (cached) {
      touchCoverPaths([path], kind);
      return cached;
    }
    const filePath = await loadFile(path, kind);
    return filePath ? deps.toAssetUrl(filePath) : '';
  }

  const loadCover = (path: string) => loadKind(path, 'thumbnail');
  const loadFullCover = (path: string) => loadKind(path, 'full');
  const getFullCoverUrl = (path: string) => peekCoverUrl(path, 'full');

  async function loadCoverPath(path: string): Promise<string> {
    if (!path) return '';
    const cached = peekCoverPath(path, 'thumbnail');
    if (cached) return cached;
    return loadFile(path, 'thumbnail');
  }

  function primeCoverPath(path: string, filePath: string | null | undefined) {
    if (!path || !filePath || kinds.thumbnail.files.has(path)) return;
    store('thumbnail', path, filePath);
  }

  // Thumbnail queues.
  function startThumbLoad(path: string) {
    thumbLoads++;
    void loadFile(path, 'thumbnail').finally(() => {
      thumbLoads--;
      servePriority();
      scheduleIdle();
    });
  }

  function servePriority() {
    if (cancelIdle) {
      cancelIdle();
      cancelIdle = null;
    }
    while (thumbLoads < THUMB_PRIORITY_LIMIT && priorityQueue.length) {
      const path = priorityQueue.shift()!;
      if (membership.get(path) !== 'priority') continue;
      membership.delete(path);
      if (kinds.thumbnail.files.has(path) || inFlight.has(keyOf('thumbnail', path))) continue;
      startThumbLoad(path);
    }
  }

  function scheduleIdle() {
    if (cancelIdle || priorityQueue.length || backgroundQueue.length === 0 || thumbLoads > 0) return;
    cancelIdle = whenIdle(idleRun, 300, 160);
  }

  function idleRun() {
    cancelIdle = null;
    if (priorityQueue.length) {
      servePriority();
      return;
    }
    while (thumbLoads === 0 && backgroundQueue.length) {
      const path = backgroundQueue.shift()!;
      if (membership.get(path) !== 'background') continue;
      membership.delete(path);
      if (kinds.thumbnail.files.has(path) || inFlight.has(keyOf('thumbnail', path))) continue;
      startThumbLoad(path);
    }
    if (backgroundQueue.length) scheduleIdle();
  }

  function preloadCovers(paths: readonly string[], priority: 'background' | 'priority' = 'background') {
    // One trim for the whole list: what it keeps is what is cached for each path.
    trim('thumbnail');
    const cached = kinds.thumbnail.files;
    for (const path of paths) {
      if (!path || cached.has(path) || inFlight.has(keyOf('thumbnail', path))) continue;
      const member = membership.get(path);
      if (member === 'priority') continue;
      if (priority === 'priority') {
        membership.set(path, 'priority');
        priorityQueue.push(path);
      } else if (!member) {
        membership.set(path, 'background');
        backgroundQueue.push(path);
      }
    }
    if (priority === 'priority') servePriority();
    else scheduleIdle();
  }

  const preloadPriorityCovers = (paths: readonly string[]) => preloadCovers(paths, 'priority');

  // Paths no longer wanted leave the queues; their loads that already run go on.
  function dropQueuedCovers(paths: readonly string[]) {
    let dropped = false;
    for (const path of paths) dropped = membership.delete(path) || dropped;
    if (!dropped) return;
    for (const queue of [priorityQueue, backgroundQueue]) {
      const kept = queue.filter((p) => membership.has(p));
      queue.splice(0, queue.length, ...kept);
    }
  }

  // Full covers, one at a time.
  function serveFull() {
    while (fullLoads < 1 && fullQueue.length) {
      const path = fullQueue.shift()!;
      const epoch = fullEpoch;
      fullLoads++;
      void loadFile(path, 'full').finally(() => {
        if (epoch !== fullEpoch) return;
        fullLoads--;
        serveFull();
      });
    }
  }

  function preloadFullCovers(paths: readonly string[]) {
    for (const path of new Set(paths)) {
      const key = keyOf('full', path);
      if (!path || kinds.full.files.has(path) || inFlight.has(key) || fullQueue.includes(path) || failures.has(key)) continue;
      fullQueue.push(path);
    }
    serveFull();
  }

  function retainFullCoverPaths(paths: readonly string[]) {
    const keep = new Set(paths.filter((p) => p));
    const k = kinds.full;
    for (const path of [...k.files.keys()]) if (!keep.has(path)) dropEntry(k, path);
    for (const key of [...inFlight.keys()]) {
      if (!key.startsWith('full:')) continue;
      if (keep.has(key.slice(5))) continue;
      cancelled.add(key);
      inFlight.delete(key);
    }
    for (let i = fullQueue.length - 1; i >= 0; i--) if (!keep.has(fullQueue[i])) fullQueue.splice(i, 1);
    trim('full', Math.max(1, keep.size));
  }

  function clearQueues() {
    priorityQueue.length = 0;
    backgroundQueue.length = 0;
    membership.clear();
    fullQueue.length = 0;
    if (cancelIdle) cancelIdle();
    cancelIdle = null;
  }

  function clearCoverCaches() {
    for (const k of Object.values(kinds)) {
      k.generation++;
      k.files.clear();
      k.urls.clear();
    }
    inFlight.clear();
    loadingSet.clear();
    stopPulses();
    failures.clear();
    cancelled.clear();
    clearQueues();
    fullLoads = 0;
    fullEpoch++;
    if (expiryTimer !== null) clearTimer(expiryTimer);
    expiryTimer = null;
  }

  // The window became hidden: keep a few thumbnails, no full covers, nothing queued.
  function onWindowHidden() {
    kinds.thumbnail.generation++;
    kinds.full.generation++;
    trim('thumbnail', HIDDEN_THUMB_LIMIT);
    for (const path of [...kinds.full.files.keys()]) dropEntry(kinds.full, path);
    clearQueues();
    failures.prune();
  }

  return {
    coverCache: kinds.thumbnail.urls,
    fullCoverCache: kinds.full.urls,
    loadingSet,
    pulsingSet,
    peekCoverUrl,
    peekCoverPath,
    getFullCoverUrl,
    touchCoverPaths,
    isCoverLoading,
    isCoverPulsing,
    loadCover,
    loadFullCover,
    loadCoverPath,
    primeCoverPath,
    preloadCovers,
    preloadPriorityCovers,
    dropQueuedCovers,
    preloadFullCovers,
    retainFullCoverPaths,
    clearCoverCaches,
    onWindowHidden,
  };
}

export type CoverCache = ReturnType<typeof createCoverCache>;
