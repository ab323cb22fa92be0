// The playback controller: the current song, the play queue and the play-next list, the
// three play modes with the shuffle history, the page clock, seeks with request numbers,
// the listen account and its record_play, volume, and the restore of the last song.
import { usePlaybackStore } from '../stores/playback';
import { useLibraryStore } from '../stores/library';
import { useUiStore } from '../stores/ui';
import { useCollectionsStore } from '../stores/collections';
import { playerApi } from '../services/api';
import { showToast } from './useToast';
import { browserTimers, createPlaybackClock, type Timers } from './usePlaybackClock';
import {
  nextIndex,
  nextPlayMode,
  prevIndex,
  pushLimited,
  queueForPlay,
  randomIndex,
  walkList,
  type QueueOptions,
} from '../logic/playQueue';
import {
  acknowledgedSeekTime,
  clampSeekTarget,
  formatDuration,
  fractionAcross,
  ListenAccount,
  mutedVolume,
  parseVolume,
  recordPlayPayload,
  songTitle,
} from '../logic/playbackNumbers';
import { ALL_FAILED_TEXT, currentPlayEnd, currentPlayFailure, everyFailed, failedToastText } from '../logic/trackEvents';
import { decodeSongList, type SavedSongList } from '../logic/storedSongList';
import type { CoverCache } from '../services/coverCache';
import type { LibrarySong } from '../types/library';

export interface PlaySongOptions extends QueueOptions {
  updateShuffleHistory?: boolean;
  clearShuffleFuture?: boolean;
}

export interface StoredPlaybackState {
  // Saved lists: library songs by id, others by path (see storedSongList).
  playlistPaths?: SavedSongList;
  queuePaths?: SavedSongList;
  lastSongPath?: string | null;
  legacyPlaylist?: LibrarySong[];
  legacyQueue?: LibrarySong[];
  legacySong?: LibrarySong;
}

export interface PlaybackDomainDeps {
  currentViewSongs: () => readonly LibrarySong[];
  // True while the view shows only its first rows; afterCurrentViewWhole runs fn once it has all.
  currentViewPartial?: () => boolean;
  afterCurrentViewWhole?: (fn: () => void) => void;
  covers: CoverCache;
  loadLibrarySongsFromCache: () => Promise<void>;
  toAssetUrl?: (filePath: string) => string;
  viewMode?: () => string;
  addToHistory?: (song: LibrarySong) => unknown;
  removeFromHistory?: (paths: readonly string[]) => unknown;
  loadLyrics?: () => unknown;
  setAlwaysOnTop?: (on: boolean) => Promise<unknown>;
  timers?: Timers;
  random?: () => number;
}

const UNKNOWN_ARTIST = 'Unknown Artist';
const UNKNOWN_ALBUM = 'Unknown Album';
// The parser's placeholders for tags a file lacks: the media controls get the defaults.
const ARTIST_PLACEHOLDER = '未知歌手';
const ALBUM_PLACEHOLDER = '未知专辑';
const tagText = (text: string | undefined, placeholder: string) => (text && text !== placeholder ? text : '');
const PLAY_AT_RESUME_MS = 150;

export function createPlaybackDomain(deps: PlaybackDomainDeps) {
  const playback = usePlaybackStore();
  const library = useLibraryStore();
  const ui = useUiStore();
  const collections = useCollectionsStore();
  const timers = deps.timers ?? browserTimers;
  const toAssetUrl = deps.toAssetUrl ?? ((p: string) => p);
  const covers = deps.covers;

  let playNumber = 0;
  let seekNumber = 0;
  let seekPending = false;
  let shuffleHistory: string[] = [];
  let shuffleFuture: string[] = [];
  const account = new ListenAccount();
  // Songs that failed to play since a song last sounded to its end or the user chose one:
  // moving on passes them over, and once all have failed playback stops.
  const failedPaths = new Set<string>();
  let movingOnFromFailure = false;

  const clock = createPlaybackClock({
    playback,
    timers,
    progress: () => playerApi.getPlaybackProgress(),
    isSeekPending: () => seekPending,
    onTrackEnd: () => endOfTrack(),
  });
  playback.setPositionReader(clock.position);

  function resetShuffleState(): void {
    shuffleHistory = [];
    shuffleFuture = [];
  }

  // Closes the listen of the current song: ten seconds or more are reported.
  function flushPlaySession(): void {
    const song = playback.currentSong;
    if (!song) return;
    const payload = recordPlayPayload(song, account.listened(clock.position(), Number(song.duration) || 0));
    account.reset();
    if (payload) playerApi.recordPlay(payload).catch((e) => console.error('record_play failed:', e));
  }

  const metadataOf = (song: LibrarySong) => ({
    title: songTitle(song),
    artist: tagText(song.artist, ARTIST_PLACEHOLDER) || UNKNOWN_ARTIST,
    album: tagText(song.album, ALBUM_PLACEHOLDER) || UNKNOWN_ALBUM,
    duration: Math.max(0, Math.floor(Number(song.duration) || 0)),
  });

  // The neighbours of a song in the queue, wrapping around.
  function queueNeighbours(path: string): string[] {
    const q = playback.playQueuePaths;
    const at = q.indexOf(path);
    if (at < 0 || q.length < 2) return [];
    return [q[(at - 1 + q.length) % q.length], q[(at + 1) % q.length]];
  }

  // Step 5 of a play: what the cover cache has now, and the loads that follow. Resolves
  // the thumbnail URL and file path once both are in.
  function startCoverLoads(song: LibrarySong, isLatest: () => boolean): Promise<{ url: string; file: string }> {
    const path = song.path;
    const pageOpen = ui.showPlayerDetail;
    const nextUp = playback.tempQueuePaths[0];
    const kept = [...new Set([path, nextUp, ...queueNeighbours(path)].filter((p): p is string => !!p))].slice(0, 4);
    if (pageOpen) covers.retainFullCoverPaths(kept);

    covers.primeCoverPath(path, song.cover_thumb_path);
    const thumb = covers.peekCoverUrl(path) || (song.cover_thumb_path ? toAssetUrl(song.cover_thumb_path) : '');
    const full = covers.getFullCoverUrl(path);
    if (thumb) {
      playback.currentCover = thumb;
      playback.currentCoverPath = path;
    }
    playback.currentCoverFull = full || thumb || '';

    const priority = [path, nextUp, ...queueNeighbours(path)].filter((p): p is string => !!p);
    if (playback.playMode === 2) {
      const pool = playback.playQueuePaths.length ? playback.playQueuePaths : deps.currentViewSongs().map((s) => s.path);
      priority.push(...pool.filter((p) => !priority.includes(p)).slice(0, 5));
    }
    covers.preloadPriorityCovers(priority);

    const loads = Promise.all([covers.loadCover(path), covers.loadCoverPath(path)]).then(([url, file]) => {
      if (isLatest()) {
        if (url) {
          playback.currentCover = url;
          playback.currentCoverPath = path;
        } else if (playback.currentCoverPath !== path) {
          playback.currentCoverPath = '';
        }
        if (!playback.currentCoverFull) playback.currentCoverFull = url;
      }
      return { url, file };
    });
    if (pageOpen && !full) {
      void covers.loadFullCover(path).then((url) => {
        if (url && isLatest()) playback.currentCoverFull = url;
      });
    }
    if (pageOpen) covers.preloadFullCovers(kept.filter((p) => p !== path));
    return loads;
  }

  // A play asked for while the view shows only its first rows waits for the whole list, so
  // that the queue is the view's and not those rows; the last one asked is the one played.
  let playAfterView: { song: LibrarySong; options: PlaySongOptions } | null = null;

  function playSong(song: LibrarySong, options: PlaySongOptions = {}): number {
    if (!options.preserveQueue && deps.afterCurrentViewWhole && deps.currentViewPartial?.()) {
      const waiting = !!playAfterView;
      playAfterView = { song, options };
      if (!waiting) {
        deps.afterCurrentViewWhole(() => {
          const p = playAfterView;
          playAfterView = null;
          if (p) playSong(playback.resolve(p.song.path) ?? p.song, p.options);
        });
      }
      return playNumber;
    }
    playAfterView = null;
    const { updateShuffleHistory = true, clearShuffleFuture = true } = options;
    const n = ++playNumber;
    const previous = playback.currentSong;
    flushPlaySession();
    if (!movingOnFromFailure) failedPaths.clear();
    if (playback.playMode === 2 && updateShuffleHistory && previous && previous.path !== song.path) {
      shuffleHistory = pushLimited(shuffleHistory, previous.path);
      if (clearShuffleFuture) shuffleFuture = [];
    }
    const viewSongs = deps.currentViewSongs();
    const known = new Map<string, LibrarySong>();
    for (const s of [...playback.playQueue, ...playback.tempQueue, ...viewSongs, song]) known.set(s.path, s);
    if (previous) known.set(previous.path, previous);
    playback.setCurrentSong(song);
    if (!options.preserveQueue) {
      const paths = queueForPlay(
        playback.playQueuePaths,
        song.path,
        previous?.path ?? null,
        viewSongs.map((s) => s.path),
        options,
      );
      playback.setPlayQueue(paths.map((p) => known.get(p) ?? playback.resolve(p)).filter((s): s is LibrarySong => !!s));
    }

    const isLatest = () => n === playNumber && playback.currentSongPath === song.path;
    const coverLoads = startCoverLoads(song, isLatest);
    playback.isPlaying = true;
    playback.isSongLoaded = false;
    clock.stop();
    clock.anchor(0);
    account.reset();
    void deps.addToHistory?.(song);

    const meta = metadataOf(song);
    const cover = covers.peekCoverPath(song.path) || song.cover_thumb_path || '';
    playerApi.playAudio({ path: song.path, cover, ...meta, playId: n }).then(
      () => {
        if (!isLatest()) return;
        playback.isSongLoaded = true;
        // A pause pressed while the song was loading holds.
        if (playback.isPlaying) {
          account.start(clock.position());
          clock.start();
        }
        void deps.loadLyrics?.();
        void coverLoads.then(({ url, file }) => {
          if (!isLatest()) return;
          playback.currentCover = url;
          if (!playback.currentCoverFull) playback.currentCoverFull = url;
          playerApi
            .updatePlaybackMetadata({ ...meta, cover: file, isPlaying: playback.isPlaying })
            .catch(() => undefined);
        });
      },
      () => {
        if (!isLatest()) return;
        playback.isPlaying = false;
        playback.isSongLoaded = false;
        account.stop(clock.position());
        clock.stop();
      },
    );
    return n;
  }

  // The current song has sounded to its end (the back end's word).
  function handlePlaybackEnded(payload: unknown): void {
    const song = playback.currentSong;
    if (!song || !playback.isPlaying) return;
    if (!currentPlayEnd(payload, playNumber, playback.currentSongPath)) return;
    clock.anchor(Number(song.duration) || clock.position());
    endOfTrack();
  }

  // The current song cannot be played: only what sounded counts, and playback moves on as
  // next does, in every mode, passing over the songs that failed before.
  function handlePlaybackFailed(payload: unknown): void {
    const song = playback.currentSong;
    const failure = song ? currentPlayFailure(payload, playNumber, playback.currentSongPath) : null;
    if (!song || !failure) return;
    clock.stop();
    clock.anchor(failure.position);
    account.stop(failure.position);
    // Paused (a seek that found the file gone): the toast only; playing again tries anew.
    if (!playback.isPlaying) {
      playback.isSongLoaded = false;
      showToast(failedToastText(songTitle(song)), 'error');
      return;
    }
    failedPaths.add(song.path);
    const walk = walkList(playback.playQueue, library.sourceSongs).map((s) => s.path);
    if (everyFailed(walk, playback.tempQueuePaths, failedPaths)) {
      // The answer of this play changes nothing any more.
      ++playNumber;
      playback.isPlaying = false;
      playback.isSongLoaded = false;
      failedPaths.clear();
      showToast(ALL_FAILED_TEXT, 'error');
      return;
    }
    showToast(failedToastText(songTitle(song)), 'error');
    movingOnFromFailure = true;
    try {
      moveOn(failedPaths);
    } finally {
      movingOnFromFailure = false;
    }
  }

  function pauseSong(): void {
    account.stop(clock.position());
    playback.isPlaying = false;
    playerApi.pauseAudio().catch((e) => console.error('pause_audio failed:', e));
    clock.stop();
  }

  function togglePlay(): void {
    const song = playback.currentSong;
    if (!song) return;
    if (playback.isPlaying) {
      pauseSong();
      return;
    }
    if (playback.isSongLoaded) {
      playerApi.resumeAudio().catch((e) => console.error('resume_audio failed:', e));
      account.start(clock.position());
      playback.isPlaying = true;
      clock.start();
      return;
    }
    playSong(song);
  }

  async function seekTo(seconds: number): Promise<void> {
    const song = playback.currentSong;
    if (!song) return;
    const playing = playback.isPlaying;
    const target = clampSeekTarget(seconds, Number(song.duration) || 0);
    if (playing) account.restart(clock.position(), target);
    seekPending = true;
    clock.stop();
    const id = ++seekNumber;
    clock.anchor(target);
    try {
      await playerApi.seekAudio({ time: target, isPlaying: playing, requestId: id });
    } catch (e) {
      seekPending = false;
      if (playback.isPlaying) clock.start();
      throw e;
    }
    // A later seek or play owns the clock now.
    if (id !== seekNumber || playback.currentSongPath !== song.path) return;
    clock.anchor(target);
    if (playback.isPlaying) clock.start();
  }

  function handleSeekCompleted(payload: unknown): void {
    const time = acknowledgedSeekTime(payload, seekNumber);
    if (time === null) return;
    seekPending = false;
    clock.anchor(time);
  }

  async function playAt(seconds: number): Promise<void> {
    await seekTo(seconds);
    if (playback.isPlaying) return;
    timers.setTimeout(() => {
      if (!playback.isPlaying) togglePlay();
    }, PLAY_AT_RESUME_MS);
  }

  function handleSeek(event: MouseEvent): Promise<void> {
    const song = playback.currentSong;
    const box = (event.currentTarget as Element | null)?.getBoundingClientRect();
    if (!song || !box) return Promise.resolve();
    return seekTo(fractionAcross(event.clientX, box.left, box.width) * (Number(song.duration) || 0));
  }

  const stepSeek = (delta: number) => seekTo(clock.position() + delta);

  // The first song with the path in the walk list, queue, play-next list, source list,
  // library, current song.
  function resolvePath(path: string, walk: readonly LibrarySong[]): LibrarySong | null {
    for (const list of [walk, playback.playQueue, playback.tempQueue, library.sourceSongs]) {
      const s = list.find((x) => x.path === path);
      if (s) return s;
    }
    return library.songLookup.get(path) ?? (playback.currentSong?.path === path ? playback.currentSong : null);
  }

  function playRandom(walk: readonly LibrarySong[], skip?: ReadonlySet<string>): void {
    const at = randomIndex(
      walk.map((s) => s.path),
      playback.currentSongPath,
      deps.random,
      skip,
    );
    if (at >= 0) playSong(walk[at]);
  }

  function nextSong(): void {
    moveOn(new Set());
  }

  // Next, passing over the songs in `skip` (those that failed to play).
  function moveOn(skip: ReadonlySet<string>): void {
    let temp = playback.tempQueue;
    while (temp.length && skip.has(temp[0].path)) temp = temp.slice(1);
    const [nextUp, ...rest] = temp;
    if (temp.length !== playback.tempQueue.length) playback.setTempQueue(temp);
    if (nextUp) {
      playback.setTempQueue(rest);
      playSong(nextUp);
      return;
    }
    const walk = walkList(playback.playQueue, library.sourceSongs);
    if (walk.length === 0) return;
    if (playback.playMode === 2) {
      let path = shuffleFuture.pop();
      while (path && skip.has(path)) path = shuffleFuture.pop();
      const song = path ? resolvePath(path, walk) : null;
      if (song) {
        if (playback.currentSongPath) shuffleHistory = pushLimited(shuffleHistory, playback.currentSongPath);
        playSong(song, { updateShuffleHistory: false });
      } else {
        playRandom(walk, skip);
      }
      return;
    }
    const at = nextIndex(
      walk.map((s) => s.path),
      playback.currentSongPath,
      skip,
    );
    if (at >= 0) playSong(walk[at]);
  }

  function prevSong(): void {
    const walk = walkList(playback.playQueue, library.sourceSongs);
    if (walk.length === 0) return;
    if (playback.playMode === 2) {
      const path = shuffleHistory.pop();
      const song = path ? resolvePath(path, walk) : null;
      if (song) {
        if (playback.currentSongPath) shuffleFuture = pushLimited(shuffleFuture, playback.currentSongPath);
        playSong(song, { updateShuffleHistory: false });
      } else {
        playRandom(walk);
      }
      return;
    }
    playSong(walk[prevIndex(walk.map((s) => s.path), playback.currentSongPath)]);
  }

  function endOfTrack(): void {
    const song = playback.currentSong;
    if (playback.playMode === 1 && song) playSong(song);
    else nextSong();
  }

  function setVolume(volume: number): void {
    playback.volume = volume;
    playerApi.setVolume(volume / 100).catch((e) => console.error('set_volume failed:', e));
  }

  function handleVolume(event: Event): void {
    const v = parseVolume((event.target as HTMLInputElement | null)?.value);
    if (v !== null) setVolume(v);
  }

  const toggleMute = () => setVolume(mutedVolume(playback.volume));

  function toggleMode(): void {
    playback.playMode = nextPlayMode(playback.playMode);
    resetShuffleState();
  }

  function clearQueue(): void {
    playback.setPlayQueue([]);
    playback.setTempQueue([]);
    resetShuffleState();
    if (playback.isPlaying) {
      playerApi.pauseAudio().catch((e) => console.error('pause_audio failed:', e));
      playback.isPlaying = false;
    }
    clock.stop();
    account.reset();
    playback.setCurrentSong(null);
  }

  function addSongToQueue(song: LibrarySong): void {
    playback.setPlayQueue([...playback.playQueue, song]);
    showToast('已添加到播放队列', 'success');
  }

  function addSongsToQueue(songs: readonly LibrarySong[]): void {
    if (!songs.length) return;
    playback.setPlayQueue([...playback.playQueue, ...songs]);
    showToast('已添加 ' + songs.length + ' 首歌曲到播放队列', 'success');
  }

  function removeSongFromQueue(song: LibrarySong): void {
    playback.setPlayQueue(playback.playQueue.filter((s) => s.path !== song.path));
    playback.setTempQueue(playback.tempQueue.filter((s) => s.path !== song.path));
  }

  function playNext(song: LibrarySong): void {
    playback.setTempQueue([song, ...playback.tempQueue]);
  }

  // Removes the song from the list the current view shows; the database is untouched.
  function removeSongFromList(song: LibrarySong): void {
    const view = deps.viewMode?.() ?? 'all';
    if (view === 'all') {
      library.setCanonicalSongs(library.canonicalSongs.filter((s) => s.path !== song.path));
      library.setSourceSongs(library.sourceSongs.filter((s) => s.path !== song.path));
    } else if (view === 'favorites') {
      collections.removeFavoritePaths([song.path]);
    } else if (view === 'recent') {
      void deps.removeFromHistory?.([song.path]);
    }
  }

  async function toggleAlwaysOnTop(on: boolean): Promise<void> {
    try {
      await deps.setAlwaysOnTop?.(on);
    } catch (e) {
      console.error('Failed to set always on top:', e);
    }
  }

  // Stops playback's own state when the current song went away.
  function stopCurrentSong(): void {
    if (playback.isPlaying) playerApi.pauseAudio().catch(() => undefined);
    clock.stop();
    account.reset();
    playback.isPlaying = false;
    playback.isSongLoaded = false;
    playback.setCurrentSong(null);
    playback.currentTime = 0;
    playback.currentCover = '';
    playback.currentCoverFull = '';
  }

  // The stored source list, queue and song come back, unless a song was played while the
  // library loaded (a file opened at launch): what that play set holds. True when restored.
  async function restorePathBackedState(stored: StoredPlaybackState): Promise<boolean> {
    const plays = playNumber;
    const fallback = [...(stored.legacyPlaylist ?? []), ...(stored.legacyQueue ?? [])];
    if (stored.legacySong) fallback.push(stored.legacySong);
    if (library.canonicalSongPaths.length === 0) await deps.loadLibrarySongsFromCache();
    if (playNumber !== plays) return false;
    const pathOfId = library.pathOfSongId();
    const sourcePaths = decodeSongList(stored.playlistPaths, pathOfId) ?? stored.legacyPlaylist?.map((s) => s.path);
    const queuePaths = decodeSongList(stored.queuePaths, pathOfId) ?? stored.legacyQueue?.map((s) => s.path);
    const lastPath = stored.lastSongPath || stored.legacySong?.path || null;
    if (sourcePaths) library.setSourceSongs(library.resolveSongsByPaths(sourcePaths, fallback));
    if (queuePaths) playback.setPlayQueue(library.resolveSongsByPaths(queuePaths, fallback));
    if (!lastPath) return true;
    const fromFallback = fallback.find((s) => s.path === lastPath);
    const song = library.getSongByPath(lastPath, fromFallback) ?? stored.legacySong ?? null;
    playback.setCurrentSong(song);
    if (!song) return true;
    void covers.loadCover(song.path).then((cover) => {
      if (playback.currentSongPath !== song.path) return;
      playback.currentCover = cover;
      playback.currentCoverPath = cover ? song.path : '';
      playback.currentCoverFull = cover;
    });
    covers.retainFullCoverPaths([]);
    playback.isSongLoaded = false;
    return true;
  }

  function stopPlaybackRuntime(): void {
    clock.stop();
  }

  return {
    playSong,
    pauseSong,
    togglePlay,
    nextSong,
    prevSong,
    seekTo,
    playAt,
    handleSeek,
    stepSeek,
    setVolume,
    handleVolume,
    toggleMute,
    toggleMode,
    clearQueue,
    addSongToQueue,
    addSongsToQueue,
    removeSongFromQueue,
    playNext,
    togglePlaylist: () => (ui.showPlaylist = !ui.showPlaylist),
    toggleMiniPlaylist: () => (ui.showMiniPlaylist = !ui.showMiniPlaylist),
    closeMiniPlaylist: () => (ui.showMiniPlaylist = false),
    removeSongFromList,
    formatDuration,
    toggleAlwaysOnTop,
    flushPlaySession,
    handleSeekCompleted,
    handlePlaybackEnded,
    handlePlaybackFailed,
    stopCurrentSong,
    stopPlaybackRuntime,
    resetShuffleState,
    restorePathBackedState,
    shuffleState: () => ({ history: [...shuffleHistory], future: [...shuffleFuture] }),
    isSeekPending: () => seekPending,
    setClockMarks: clock.setMarks,
    position: clock.position,
  };
}

export type PlaybackDomain = ReturnType<typeof createPlaybackDomain>;
