// The player state in the page's storage: the settings and collections 200 ms after their
// last change; volume, mode and sort modes at once; the play state (queue, source list,
// current song and its position, see storedPlayState) 200 ms after a change of its lists or
// song and at once when playback stops: the lists when they changed, else the song and
// position alone. The play state is first written once the start restore has put the stored
// one back: a write before it would keep a state half restored.
import { watch } from 'vue';
import { useLibraryStore } from '../stores/library';
import { usePlaybackStore } from '../stores/playback';
import { useCollectionsStore } from '../stores/collections';
import { useSettingsStore } from '../stores/settings';
import { encodeSongList } from '../logic/storedSongList';
import { sameList } from '../logic/songRecords';
import {
  OLDER_PLAY_STATE_KEYS,
  PLAY_POSITION_KEY,
  PLAY_STATE_KEY,
  playPositionText,
  playStateText,
  queueWindows,
} from '../logic/storedPlayState';

export const PERSIST_DEBOUNCE_MS = 200;

// A failed write (a full storage) loses that key only, and is no fatal error of the page.
function put(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (e) {
    console.error(`Failed to save ${key}:`, e);
  }
}

interface PlayStateParts {
  list: readonly string[] | null;
  queue: readonly string[];
  library: readonly string[];
  song: string | null;
  time: number | undefined;
}

const sameLists = (a: PlayStateParts, b: PlayStateParts) => a.list === b.list && a.queue === b.queue && a.library === b.library;
const sameParts = (a: PlayStateParts, b: PlayStateParts) => sameLists(a, b) && a.song === b.song && a.time === b.time;

export function createPersistedState() {
  const library = useLibraryStore();
  const playback = usePlaybackStore();
  const collections = useCollectionsStore();
  const settings = useSettingsStore();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let playTimer: ReturnType<typeof setTimeout> | null = null;
  let restored = false;
  let olderKeysLeft = true;
  // The stored lists: their parts, their save number, whether they were written whole.
  let lists: { parts: PlayStateParts; save: number; whole: boolean } | null = null;
  // The parts of the last write (of the lists or the position): they are not written again.
  let written: PlayStateParts | null = null;
  let lastSave = 0;
  const stops: (() => void)[] = [];

  const encoded = (list: readonly string[]) => JSON.stringify(encodeSongList(list, library.songIdOf));

  function removeOlderKeys(): void {
    if (!olderKeysLeft) return;
    olderKeysLeft = false;
    for (const key of OLDER_PLAY_STATE_KEYS) localStorage.removeItem(key);
  }

  function writePlayState(): void {
    if (playTimer !== null) clearTimeout(playTimer);
    playTimer = null;
    if (!restored) return;
    const lib = library.canonicalSongPaths;
    const source = library.sourceSongPaths;
    const song = playback.currentSongPath;
    const parts: PlayStateParts = {
      list: sameList(source, lib) ? null : source,
      queue: playback.playQueuePaths,
      library: lib,
      song,
      time: song ? playback.currentTime : undefined,
    };
    if (written && sameParts(written, parts)) return;
    written = parts;
    // The lists as stored are whole and current: the song and position go with their save. A
    // position that does not fit leaves the stored one, of an earlier moment of that save.
    if (lists?.whole && sameLists(lists.parts, parts)) {
      put(PLAY_POSITION_KEY, playPositionText(lists.save, song, parts.time));
      return;
    }
    // Save numbers of another run of the page differ: a position left by it names none of these.
    const save = (lastSave = Math.max(lastSave + 1, Date.now()));
    const whole = writeLists(save, parts);
    if (whole !== null) lists = { parts, save, whole };
  }

  // Writes the lists with the song and position: whole when they fit, else as much as fits
  // (see below). Answers whether the whole went, or null when nothing did.
  function writeLists(save: number, parts: PlayStateParts): boolean | null {
    let failure: unknown = null;
    const attempt = (text: string) => {
      try {
        localStorage.setItem(PLAY_STATE_KEY, text);
        return true;
      } catch (e) {
        failure ??= e;
        return false;
      }
    };
    const { queue, song, time } = parts;
    const queueText = encoded(queue);
    const full = playStateText(save, { list: parts.list ? encoded(parts.list) : undefined, queue: queueText, song, time });
    if (attempt(full)) {
      removeOlderKeys();
      return true;
    }
    // What an older version left takes room, and this save stands in for it.
    if (olderKeysLeft) {
      removeOlderKeys();
      if (attempt(full)) return true;
    }
    console.error(`Failed to save ${PLAY_STATE_KEY}:`, failure);
    // As much as fits, still of this one moment: the library as the source list, then less and
    // less of the queue around the current song. Nothing that fits keeps the stored state.
    if (parts.list && attempt(playStateText(save, { queue: queueText, song, time }))) {
      console.error('Saved the play state with the library as its source list');
      return false;
    }
    const at = song ? queue.indexOf(song) : -1;
    for (const [start, end] of queueWindows(queue.length, at)) {
      if (attempt(playStateText(save, { queue: encoded(queue.slice(start, end)), song, time }))) {
        console.error(`Saved the play state with ${end - start} of the ${queue.length} queued songs`);
        return false;
      }
    }
    return null;
  }

  function schedulePlayState(): void {
    if (playTimer !== null) clearTimeout(playTimer);
    playTimer = setTimeout(writePlayState, PERSIST_DEBOUNCE_MS);
  }

  function writePersistedState(): void {
    put('player_watched_folders', JSON.stringify(library.watchedFolders));
    put('player_favorites', JSON.stringify(collections.favoritePaths));
    put('player_custom_playlists', JSON.stringify(collections.playlists));
    put('player_settings', JSON.stringify(settings.settings));
    put('player_artist_custom_order', JSON.stringify(library.artistCustomOrder));
    put('player_album_custom_order', JSON.stringify(library.albumCustomOrder));
    put('player_folder_custom_order', JSON.stringify(library.folderCustomOrder));
    put('player_local_custom_order', JSON.stringify(library.localCustomOrder));
  }

  function schedulePersistedState(): void {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      writePersistedState();
    }, PERSIST_DEBOUNCE_MS);
  }

  function flushPersistedState(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    writePersistedState();
    writePlayState();
  }

  // The position now, with the rest of the play state.
  function writeLastTime(): void {
    writePlayState();
  }

  // The start restore has put the stored state back: from now on the page's own is saved.
  function restoreDone(): void {
    if (restored) return;
    restored = true;
    schedulePlayState();
  }

  function install(): void {
    stops.push(
      watch(() => library.sourceSongPaths, schedulePlayState),
      watch(() => playback.playQueuePaths, schedulePlayState),
      watch(() => playback.currentSongPath, schedulePlayState, { flush: 'sync' }),
      watch(() => library.watchedFolders, schedulePersistedState, { deep: true }),
      watch(() => collections.favoritePaths, schedulePersistedState, { deep: true }),
      watch(() => collections.playlists, schedulePersistedState, { deep: true }),
      watch(() => settings.settings, schedulePersistedState, { deep: true }),
      watch(() => library.artistCustomOrder, schedulePersistedState, { deep: true }),
      watch(() => library.albumCustomOrder, schedulePersistedState, { deep: true }),
      watch(() => library.folderCustomOrder, schedulePersistedState, { deep: true }),
      watch(() => library.localCustomOrder, schedulePersistedState, { deep: true }),
      watch(() => playback.volume, (v) => put('player_volume', String(v)), { flush: 'sync' }),
      watch(() => playback.playMode, (v) => put('player_mode', String(v)), { flush: 'sync' }),
      watch(() => library.artistSortMode, (v) => put('player_artist_sort_mode', v), { flush: 'sync' }),
      watch(() => library.albumSortMode, (v) => put('player_album_sort_mode', v), { flush: 'sync' }),
      watch(() => library.albumDetailSortMode, (v) => put('player_album_detail_sort_mode', v), { flush: 'sync' }),
      watch(() => library.folderSortMode, (v) => put('player_folder_sort_mode', v), { flush: 'sync' }),
      watch(() => library.localSortMode, (v) => put('player_local_sort_mode', v), { flush: 'sync' }),
      watch(() => collections.playlistSortMode, (v) => put('player_playlist_sort_mode', v), { flush: 'sync' }),
      // The clock settles the position once the stop has run: the write follows it.
      watch(
        () => playback.isPlaying,
        (playing, was) => {
          if (was && !playing) queueMicrotask(writePlayState);
        },
        { flush: 'sync' },
      ),
    );
  }

  function dispose(): void {
    if (timer !== null) clearTimeout(timer);
    if (playTimer !== null) clearTimeout(playTimer);
    timer = null;
    playTimer = null;
    restored = false;
    for (const stop of stops.splice(0)) stop();
  }

  return { install, schedulePersistedState, flushPersistedState, writeLastTime, restoreDone, dispose };
}

export type PersistedState = ReturnType<typeof createPersistedState>;
