// A least-recently-used map whose entries also expire; every front-end cache uses it.

interface Entry<V> {
  value: V;
  expiresAt: number;
}

export interface TtlLruCacheStats {
  size: number;
  hits: number;
  misses: number;
  evictions: number;
  expired: number;
  maxEntries: number;
  ttlMs: number;
}

export class TtlLruCache<K, V> {
  readonly maxEntries: number;
  readonly ttlMs: number;
  hits = 0;
  misses = 0;
  evictions = 0;
  expired = 0;
  // Map order is recency order, oldest first.
  private entries = new Map<K, Entry<V>>();
  private readonly now: () => number;

  constructor(maxEntries: number, ttlMs: number, now: () => number = Date.now) {
    this.maxEntries = Math.max(0, maxEntries);
    this.ttlMs = Math.max(0, ttlMs);
    this.now = now;
  }

  get(key: K): V | undefined {
    const e = this.entries.get(key);
    if (!e) {
      this.misses++;
      return undefined;
    }
    if (e.expiresAt <= this.now()) {
      this.entries.delete(key);
      this.expired++;
      this.misses++;
      return undefined;
    }
    this.entries.delete(key);
    this.entries.set(key, e);
    this.hits++;
    return e.value;
  }

  set(key: K, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, { value, expiresAt: this.now() + this.ttlMs });
    this.prune();
  }

  has(key: K): boolean {
    const e = this.entries.get(key);
    if (!e) return false;
    if (e.expiresAt <= this.now()) {
      this.entries.delete(key);
      this.expired++;
      return false;
    }
    return true;
  }

  delete(key: K): boolean {
    return this.entries.delete(key);
  }

  clear(): void {
    this.entries.clear();
  }

  prune(): void {
    const now = this.now();
    for (const [k, e] of this.entries) {
      if (e.expiresAt <= now) {
        this.entries.delete(k);
        this.expired++;
      }
    }
    while (this.entries.size > this.maxEntries) {
      const oldest = this.entries.keys().next().value as K;
      this.entries.delete(oldest);
      this.evictions++;
    }
  }

  size(): number {
    this.prune();
    return this.entries.size;
  }

  snapshot(): Map<K, V> {
    this.prune();
    return new Map([...this.entries].map(([k, e]) => [k, e.value]));
  }

  stats(): TtlLruCacheStats {
    this.prune();
    return {
      size: this.entries.size,
      hits: this.hits,
      misses: this.misses,
      evictions: this.evictions,
      expired: this.expired,
      maxEntries: this.maxEntries,
      ttlMs: this.ttlMs,
    };
  }
}
