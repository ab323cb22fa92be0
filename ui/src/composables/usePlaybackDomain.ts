// The part of the playback controller the library and the start restore need: which song is
// current, the queue it plays from, the shuffle history, and the restore of the last song.
import { usePlaybackStore } from '../stores/playback';
import { useLibraryStore } from '../stores/library';
import { queueForPlay, pushLimited, type QueueOptions } from '../logic/playQueue';
import type { CoverCache } from '../services/coverCache';
import type { LibrarySong } from '../types/library';

export interface PlaySongOptions extends QueueOptions {
  updateShuffleHistory?: boolean;
  clearShuffleFuture?: boolean;
}

export interface StoredPlaybackState {
  playlistPaths?: string[];
  queuePaths?: string[];
  lastSongPath?: string | null;
  legacyPlaylist?: LibrarySong[];
  legacyQueue?: LibrarySong[];
  legacySong?: LibrarySong;
}

export interface PlaybackDomainDeps {
  currentViewSongs: () => readonly LibrarySong[];
  covers: CoverCache;
  loadLibrarySongsFromCache: () => Promise<void>;
}

export function createPlaybackDomain(deps: PlaybackDomainDeps) {
  const playback = usePlaybackStore();
  const library = useLibraryStore();
  let playNumber = 0;
  let shuffleHistory: string[] = [];
  let shuffleFuture: string[] = [];

  function resetShuffleState(): void {
    shuffleHistory = [];
    shuffleFuture = [];
  }

  function playSong(song: LibrarySong, options: PlaySongOptions = {}): number {
    const { updateShuffleHistory = true, clearShuffleFuture = true } = options;
    playNumber++;
    const previous = playback.currentSong;
    if (playback.playMode === 2 && updateShuffleHistory && previous && previous.path !== song.path) {
      shuffleHistory = pushLimited(shuffleHistory, previous.path);
      if (clearShuffleFuture) shuffleFuture = [];
    }
    const viewSongs = deps.currentViewSongs();
    const known = new Map<string, LibrarySong>();
    for (const s of [...playback.playQueue, ...viewSongs, song]) known.set(s.path, s);
    if (previous) known.set(previous.path, previous);
    playback.setCurrentSong(song);
    const paths = queueForPlay(
      playback.playQueuePaths,
      song.path,
      previous?.path ?? null,
      viewSongs.map((s) => s.path),
      options,
    );
    if (!options.preserveQueue) {
      playback.setPlayQueue(paths.map((p) => known.get(p) ?? playback.resolve(p)).filter((s): s is LibrarySong => !!s));
    }
    return playNumber;
  }

  async function restorePathBackedState(stored: StoredPlaybackState): Promise<void> {
    const fallback = [...(stored.legacyPlaylist ?? []), ...(stored.legacyQueue ?? [])];
    if (stored.legacySong) fallback.push(stored.legacySong);
    if (library.canonicalSongPaths.length === 0) await deps.loadLibrarySongsFromCache();
    const sourcePaths = stored.playlistPaths ?? stored.legacyPlaylist?.map((s) => s.path);
    const queuePaths = stored.queuePaths ?? stored.legacyQueue?.map((s) => s.path);
    const lastPath = stored.lastSongPath || stored.legacySong?.path || null;
    if (sourcePaths) library.setSourceSongs(library.resolveSongsByPaths(sourcePaths, fallback));
    if (queuePaths) playback.setPlayQueue(library.resolveSongsByPaths(queuePaths, fallback));
    if (!lastPath) return;
    const fromFallback = fallback.find((s) => s.path === lastPath);
    const song = library.getSongByPath(lastPath, fromFallback) ?? stored.legacySong ?? null;
    playback.setCurrentSong(song);
    if (!song) return;
    void deps.covers.loadCover(song.path).then((cover) => {
      if (playback.currentSongPath !== song.path) return;
      playback.currentCover = cover;
      playback.currentCoverPath = cover ? song.path : '';
      playback.currentCoverFull = cover;
    });
    deps.covers.retainFullCoverPaths([]);
    playback.isSongLoaded = false;
  }

  return {
    playSong,
    resetShuffleState,
    restorePathBackedState,
    shuffleState: () => ({ history: [...shuffleHistory], future: [...shuffleFuture] }),
  };
}

export type PlaybackDomain = ReturnType<typeof createPlaybackDomain>;
