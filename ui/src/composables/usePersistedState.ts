// The player state in the page's storage: the lists and settings 200 ms after their last
// change, volume, mode, sort modes and the current song at once, the position whenever
// playback stops.
import { watch } from 'vue';
import { useLibraryStore } from '../stores/library';
import { usePlaybackStore } from '../stores/playback';
import { useCollectionsStore } from '../stores/collections';
import { useSettingsStore } from '../stores/settings';
import { removeKey } from '../services/storage';
import { encodeSongList } from '../logic/storedSongList';

export const PERSIST_DEBOUNCE_MS = 200;

// A failed write (a full storage) loses that key only, and is no fatal error of the page.
function put(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (e) {
    console.error(`Failed to save ${key}:`, e);
  }
}

export function createPersistedState() {
  const library = useLibraryStore();
  const playback = usePlaybackStore();
  const collections = useCollectionsStore();
  const settings = useSettingsStore();
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stops: (() => void)[] = [];

  // The path lists are replaced, never changed in place: a list written before is not
  // written again (a large library's list takes long to serialise).
  const written = new Map<string, readonly string[]>();
  // Library songs are saved by id: a large library's paths would not fit the storage.
  function putList(key: string, list: readonly string[]): void {
    if (written.get(key) === list) return;
    put(key, JSON.stringify(encodeSongList(list, library.songIdOf)));
    written.set(key, list);
  }

  function writePersistedState(): void {
    putList('player_playlist_paths', library.sourceSongPaths);
    put('player_watched_folders', JSON.stringify(library.watchedFolders));
    put('player_favorites', JSON.stringify(collections.favoritePaths));
    put('player_custom_playlists', JSON.stringify(collections.playlists));
    put('player_settings', JSON.stringify(settings.settings));
    putList('player_queue_paths', playback.playQueuePaths);
    put('player_artist_custom_order', JSON.stringify(library.artistCustomOrder));
    put('player_album_custom_order', JSON.stringify(library.albumCustomOrder));
    put('player_folder_custom_order', JSON.stringify(library.folderCustomOrder));
    put('player_local_custom_order', JSON.stringify(library.localCustomOrder));
    removeKey('player_playlist');
    removeKey('player_queue');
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
  }

  function writeLastTime(): void {
    put('player_last_time', String(playback.currentTime));
  }

  function install(): void {
    stops.push(
      watch(() => library.sourceSongPaths, schedulePersistedState),
      watch(() => playback.playQueuePaths, schedulePersistedState),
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
      watch(
        () => playback.currentSongPath,
        (path) => {
          if (path) put('player_last_song_path', path);
          else removeKey('player_last_song_path');
          removeKey('player_last_song');
        },
        { flush: 'sync' },
      ),
      watch(
        () => playback.isPlaying,
        (playing, was) => {
          if (was && !playing) writeLastTime();
        },
        { flush: 'sync' },
      ),
    );
  }

  function dispose(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    for (const stop of stops.splice(0)) stop();
  }

  return { install, schedulePersistedState, flushPersistedState, writeLastTime, dispose };
}

export type PersistedState = ReturnType<typeof createPersistedState>;
