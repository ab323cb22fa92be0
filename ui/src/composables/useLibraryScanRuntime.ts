// Library start (cached songs, then a silent scan when the page is idle) and library scans:
// any number of requests made during a scan cause exactly one more scan.
import { invokeCommand, invokeListCommand } from '../services/invoke';
import { clearLibrarySongPathCaches } from '../services/songPathViews';
import { dropStartupFirstSongs, takeStartupSongs } from '../services/startupSongs';
import { browserWhenIdle } from '../services/coverCache';
import { showToast } from './useToast';
import {
  beginScanSession,
  finalizedProgress,
  foldScanRequest,
  normalizeScanRequest,
  startingProgress,
  type ScanRequest,
} from '../logic/scanRequests';
import type { useLibraryStore } from '../stores/library';
import type { LibraryScanBatchRuntime } from './useLibraryScanBatch';
import type { AlbumCatalogEntry, ArtistCatalogEntry, LibraryScanProgress, LibrarySong } from '../types/library';

export interface ScanRuntimeDeps {
  library: ReturnType<typeof useLibraryStore>;
  batch: LibraryScanBatchRuntime;
  fetchLibraryFolders: () => Promise<void>;
  fetchFolderTree: () => Promise<void>;
  whenIdle?: (fn: () => void, timeoutMs: number, fallbackMs: number) => () => void;
}

export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  return e === undefined || e === null ? '' : String(e);
}

export function createLibraryScanRuntime(deps: ScanRuntimeDeps) {
  const { library, batch } = deps;
  const whenIdle = deps.whenIdle ?? browserWhenIdle;
  let running: Promise<void> | null = null;
  let waiting: ScanRequest | null = null;
  let followUp: Promise<void> | null = null;
  let cancelScheduled: (() => void) | null = null;
  let bootstrapped = false;
  let songsLoaded = false;
  let disposed = false;

  function beginScanRecord(request: ScanRequest) {
    library.setLibraryScanSession(
      beginScanSession(library.libraryScanSession, request, {
        now: Date.now(),
        hasLibraryFolders: library.libraryFolders.length > 0,
        hasLibrarySongs: library.canonicalSongPaths.length > 0,
        progress: library.libraryScanProgress,
      }),
    );
  }

  function finalizeLibraryScanProgress(songs: { length: number }, failed: boolean, message?: string | null) {
    library.setLibraryScanProgress(
      finalizedProgress(
        library.libraryScanProgress,
        library.libraryScanSession,
        library.libraryFolders.length,
        songs.length,
        failed,
        message,
      ),
    );
  }

  // A load asked for while one is on its way shares it: the answer would be the same.
  let cacheLoad: Promise<void> | null = null;
  function loadLibrarySongsFromCache(): Promise<void> {
    if (!cacheLoad) cacheLoad = loadCachedSongs().finally(() => (cacheLoad = null));
    return cacheLoad;
  }

  async function loadCachedSongs(): Promise<void> {
    batch.flushBufferedLibraryScanBatch();
    try {
      const answer = await (takeStartupSongs() ?? invokeListCommand<LibrarySong[]>('get_library_songs_cached', {}, null));
      // None was held, so the host cannot have answered that it is unchanged.
      if (!answer) throw new Error('no song list came');
      const songs = answer.value;
      library.setLibraryAndSource(songs, true);
      performance.mark('tavro:library-songs-applied', { detail: { count: library.canonicalSongPaths.length } });
      if (library.canonicalSongPaths.length === 0) dropStartupFirstSongs();
      // The page's first list: the views it asked for meanwhile answered from the same
      // database, and are kept (the first rows need not wait for them a second time).
      if (songsLoaded) clearLibrarySongPathCaches();
      songsLoaded = true;
      batch.refreshStateSongReferences(songs);
      library.setListVersion(answer.version);
      await deps.fetchFolderTree();
    } catch (e) {
      dropStartupFirstSongs();
      console.error('Failed to load cached library songs:', e);
    }
  }

  async function loadLibraryCatalogsFromCache(): Promise<void> {
    try {
      const [artists, albums] = await Promise.all([
        invokeCommand<ArtistCatalogEntry[]>('get_library_artist_catalog'),
        invokeCommand<AlbumCatalogEntry[]>('get_library_album_catalog'),
      ]);
      library.setArtistCatalog(artists);
      library.setAlbumCatalog(albums);
    } catch (e) {
      console.error('Failed to load cached library catalogs:', e);
    }
  }

  function scheduleBackgroundScan() {
    if (running || cancelScheduled || library.libraryFolders.length === 0 || disposed) return;
    const request: ScanRequest = { trigger: 'bootstrap', visibility: 'silent', sourcePath: '' };
    beginScanRecord(request);
    library.setLibraryScanProgress(startingProgress('', library.libraryFolders.length));
    cancelScheduled = whenIdle(
      () => {
        cancelScheduled = null;
        void scanLibrary(request);
      },
      400,
      220,
    );
  }

  async function bootstrapLibrary(): Promise<void> {
    if (bootstrapped) return;
    bootstrapped = true;
    await Promise.all([loadLibrarySongsFromCache(), loadLibraryCatalogsFromCache(), deps.fetchLibraryFolders()]);
    scheduleBackgroundScan();
  }

  async function runScan(request: ScanRequest): Promise<void> {
    if (library.libraryFolders.length === 0) {
      batch.flushBufferedLibraryScanBatch();
      library.setLibraryAndSource([]);
      library.setLibraryHierarchy([]);
      library.setArtistCatalog([]);
      library.setAlbumCatalog([]);
      clearLibrarySongPathCaches();
      batch.refreshStateSongReferences([]);
      library.setLibraryScanSession(null);
      library.setLibraryScanProgress(null);
      library.setLastLibraryScanError(null);
      return;
    }
    beginScanRecord(request);
    library.setLibraryScanProgress(startingProgress(request.sourcePath, library.libraryFolders.length));
    library.setLastLibraryScanError(null);
    try {
      batch.flushBufferedLibraryScanBatch();
      const batchesBefore = batch.batchesReceived();
      const answer = await invokeListCommand<LibrarySong[]>('scan_library', {}, library.heldListVersion());
      if (!answer) {
        // The library is still the one the page holds: no list came, and the folders, tree and
        // catalogs, read from the same library, are as they were.
        library.useLibraryAsSource();
        if (!library.libraryScanProgress?.done) finalizeLibraryScanProgress(library.canonicalSongPaths, false);
        return;
      }
      const songs = answer.value;
      // A scan that wrote nothing sent no batch: its answer is the library the page holds,
      // and a second pass over every song (and every view built on them) is spared.
      if (batch.batchesReceived() === batchesBefore && songs.length === library.canonicalSongPaths.length) {
        library.useLibraryAsSource();
      } else {
        library.setLibraryAndSource(songs, true);
        clearLibrarySongPathCaches();
        batch.refreshStateSongReferences(songs);
        library.setListVersion(answer.version);
      }
      await Promise.all([deps.fetchLibraryFolders(), deps.fetchFolderTree(), loadLibraryCatalogsFromCache()]);
      if (!library.libraryScanProgress?.done) finalizeLibraryScanProgress(songs, false);
    } catch (e) {
      console.error('Library scan failed:', e);
      const message = errorText(e);
      library.setLastLibraryScanError(message);
      finalizeLibraryScanProgress(library.canonicalSongPaths, true, message || '扫描音乐库时出现问题');
      if (library.libraryScanSession?.visibility === 'silent') {
        showToast('Background library scan failed. Please retry in library settings.', 'error');
      }
    }
  }

  async function startScan(request: ScanRequest): Promise<void> {
    const run = runScan(request);
    running = run;
    try {
      await run;
    } finally {
      if (running === run) running = null;
    }
  }

  function scanLibrary(request: Partial<ScanRequest> = {}): Promise<void> {
    const r = normalizeScanRequest(request);
    if (running) {
      beginScanRecord(r);
      waiting = foldScanRequest(waiting, r);
      if (!followUp) {
        const current = running;
        followUp = (async () => {
          await current.catch(() => undefined);
          while (waiting) {
            const next = waiting;
            waiting = null;
            await startScan(next);
          }
        })().finally(() => {
          followUp = null;
        });
      }
      return followUp;
    }
    if (cancelScheduled) {
      cancelScheduled();
      cancelScheduled = null;
    }
    return startScan(r);
  }

  function onScanProgress(payload: LibraryScanProgress) {
    const progress = { ...payload, message: payload?.message ?? null };
    library.setLibraryScanProgress(progress);
    if (progress.failed) library.setLastLibraryScanError(progress.message || 'Library scan failed');
    if (progress.done) batch.flushBufferedLibraryScanBatch();
  }

  function dispose() {
    disposed = true;
    if (cancelScheduled) cancelScheduled();
    cancelScheduled = null;
    batch.dispose();
  }

  return {
    bootstrapLibrary,
    scanLibrary,
    loadLibrarySongsFromCache,
    loadLibraryCatalogsFromCache,
    finalizeLibraryScanProgress,
    onScanProgress,
    isScanRunning: () => running !== null,
    dispose,
  };
}

export type LibraryScanRuntime = ReturnType<typeof createLibraryScanRuntime>;
