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

  deletedPaths(): ReadonlySet<string> {
    return this.deleted;
  }

  waitingSongs(): LibrarySong[] {
    return [...this.upserts.values()];
  }

  clear(): void {
    this.deleted.clear();
    this.upserts.clear();
  }
}
