// The scanner's batch events merged into the library every 120 ms, and the re-pointing of the
// player's song references at the library's records.
import { ScanBatchBuffer } from '../logic/scanBatch';
import type { useLibraryStore } from '../stores/library';
import type { usePlaybackStore } from '../stores/playback';
import type { LibraryScanBatch, LibrarySong } from '../types/library';

export const SCAN_BATCH_FLUSH_MS = 120;

export interface ScanBatchDeps {
  library: ReturnType<typeof useLibraryStore>;
  playback: ReturnType<typeof usePlaybackStore>;
}

export function createLibraryScanBatch({ library, playback }: ScanBatchDeps) {
  const buffer = new ScanBatchBuffer();
  // Batches received so far: a scan during which none came changed nothing.
  let received = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  function refreshStateSongReferences(songs: readonly LibrarySong[]): void {
    // The given songs are looked up only for paths outside the library, which are few: the
    // lookup of them is built on first need.
    let given: Map<string, LibrarySong> | null = null;
    const givenSong = (path: string) => {
      if (!given) {
        given = new Map();
        for (const s of songs) if (s && typeof s.path === 'string' && !given.has(s.path)) given.set(s.path, s);
      }
      return given.get(path);
    };
    const inLibrary = library.canonicalPathSet;
    const lookup = (path: string) => (inLibrary.has(path) ? library.songLookup.get(path) : givenSong(path));
    // The player's own lists also keep songs that live outside the library (a dropped file).
    const playerLookup = (path: string) => lookup(path) ?? playback.standaloneSongs.get(path);
    const resolved = (paths: readonly string[], find: (p: string) => LibrarySong | undefined) =>
      paths.map(find).filter((s): s is LibrarySong => !!s);

    // A source list that is the library itself re-points to itself.
    if (library.sourceSongPaths !== library.canonicalSongPaths) {
      library.setSourceSongs(resolved(library.sourceSongPaths, lookup));
    }
    playback.setPlayQueue(resolved(playback.playQueuePaths, playerLookup));
    playback.setTempQueue(resolved(playback.tempQueuePaths, playerLookup));
    const current = playback.currentSongPath;
    playback.setCurrentSong(current ? (playerLookup(current) ?? null) : null);
  }

  function flushBufferedLibraryScanBatch(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (buffer.isEmpty) {
      buffer.clear();
      return;
    }
    const started = performance.now();
    const waiting = buffer.waitingSongs();
    library.applySongChanges(waiting, buffer.deletedPaths());
    refreshStateSongReferences(waiting);
    buffer.clear();
    performance.measure('tavro:scan-batch-flush', { start: started });
  }

  function applyLibraryScanBatch(payload: LibraryScanBatch): void {
    received++;
    buffer.add(payload);
    if (timer === null) timer = setTimeout(flushBufferedLibraryScanBatch, SCAN_BATCH_FLUSH_MS);
  }

  function dispose(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    buffer.clear();
  }

  return {
    applyLibraryScanBatch,
    flushBufferedLibraryScanBatch,
    refreshStateSongReferences,
    batchesReceived: () => received,
    dispose,
  };
}

export type LibraryScanBatchRuntime = ReturnType<typeof createLibraryScanBatch>;
