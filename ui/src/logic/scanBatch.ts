// The scanner's batch events, folded until the next flush: deletions and upserts by path.
import type { LibraryScanBatch, LibrarySong } from '../types/library';

export class ScanBatchBuffer {
  private deleted = new Set<string>();
  private upserts = new Map<string, LibrarySong>();

  add(payload: LibraryScanBatch | null | undefined): void {
    for (const path of payload?.deleted_paths ?? []) {
      if (typeof path !== 'string') continue;
      this.deleted.add(path);
      this.upserts.delete(path);
    }
    for (const song of payload?.songs ?? []) {
      if (!song || typeof song.path !== 'string' || !song.path) continue;
      this.deleted.delete(song.path);
      this.upserts.set(song.path, song);
    }
  }

  get isEmpty(): boolean {
    return this.deleted.size === 0 && this.upserts.size === 0;
  }

  waitingSongs(): LibrarySong[] {
    return [...this.upserts.values()];
  }

  // The library after the waiting changes: deleted paths dropped, upserts replacing their
  // song in place, then the upserts of new paths in arrival order.
  merge(current: readonly LibrarySong[]): LibrarySong[] {
    const out: LibrarySong[] = [];
    const seen = new Set<string>();
    for (const song of current) {
      if (this.deleted.has(song.path)) continue;
      seen.add(song.path);
      out.push(this.upserts.get(song.path) ?? song);
    }
    for (const [path, song] of this.upserts) if (!seen.has(path)) out.push(song);
    return out;
  }

  clear(): void {
    this.deleted.clear();
    this.upserts.clear();
  }
}
