// The start restore of the main window. Every stored value is read before the first wait:
// the library start runs at the same time and its state writes cannot change what is
// restored.
import { playerApi } from '../services/api';
import {
  readHistoryList,
  readJson,
  readNumber,
  readObject,
  readPlaylists,
  readSong,
  readSongList,
  readStringList,
  readList,
  readText,
} from '../services/storage';
import { useLibraryStore, albumSortModes, albumDetailSortModes, folderSortModes, playlistSortModes } from '../stores/library';
import { storedLocalSortMode } from '../logic/homeSort';
import { usePlaybackStore } from '../stores/playback';
import { useCollectionsStore } from '../stores/collections';
import { useSettingsStore } from '../stores/settings';
import { restoreSettings } from '../logic/settingsModel';
import { PLAY_POSITION_KEY, PLAY_STATE_KEY, parsePlayState } from '../logic/storedPlayState';
import type { StoredPlaybackState } from './usePlaybackDomain';
import type { RecentEntry } from '../types/library';

export interface StoredState {
  volume?: number;
  mode?: number;
  outputDevice: string | null;
  outputDeviceMode: string | null;
  watchedFolders?: string[];
  favorites?: string[];
  playlists?: ReturnType<typeof readPlaylists>;
  sortModes: Record<string, string | null>;
  artistCustomOrder?: string[];
  albumCustomOrder?: string[];
  folderCustomOrder?: Record<string, unknown>;
  localCustomOrder?: string[];
  settings: unknown;
  legacyLyricsSettings: unknown;
  legacyDesktopLyricsSettings: unknown;
  playbackState: StoredPlaybackState;
  history?: RecentEntry[];
  lastTime?: number;
}

// The play state of one save; older versions kept its parts in keys of their own.
function readPlayState(): Pick<StoredState, 'playbackState' | 'lastTime'> {
  const state = parsePlayState(readText(PLAY_STATE_KEY), readText(PLAY_POSITION_KEY));
  if (state) {
    return {
      playbackState: { playlistPaths: state.list, queuePaths: state.queue, lastSongPath: state.song },
      lastTime: state.time,
    };
  }
  return {
    playbackState: {
      playlistPaths: readList('player_playlist_paths'),
      queuePaths: readList('player_queue_paths'),
      lastSongPath: readText('player_last_song_path'),
      legacyPlaylist: readSongList('player_playlist'),
      legacyQueue: readSongList('player_queue'),
      legacySong: readSong('player_last_song'),
    },
    lastTime: readNumber('player_last_time'),
  };
}

export function readStoredState(): StoredState {
  return {
    volume: readNumber('player_volume'),
    mode: readNumber('player_mode'),
    outputDevice: readText('player_output_device'),
    outputDeviceMode: readText('player_output_device_mode'),
    watchedFolders: readStringList('player_watched_folders'),
    favorites: readStringList('player_favorites'),
    playlists: readPlaylists('player_custom_playlists'),
    sortModes: {
      artist: readText('player_artist_sort_mode'),
      album: readText('player_album_sort_mode'),
      albumDetail: readText('player_album_detail_sort_mode'),
      folder: readText('player_folder_sort_mode'),
      local: readText('player_local_sort_mode'),
      playlist: readText('player_playlist_sort_mode'),
    },
    artistCustomOrder: readStringList('player_artist_custom_order'),
    albumCustomOrder: readStringList('player_album_custom_order'),
    folderCustomOrder: readObject('player_folder_custom_order'),
    localCustomOrder: readStringList('player_local_custom_order'),
    settings: readJson('player_settings'),
    legacyLyricsSettings: readJson('lyrics_settings'),
    legacyDesktopLyricsSettings: readJson('desktop_lyrics_settings'),
    ...readPlayState(),
    history: readHistoryList('player_history'),
  };
}

function valid(v: string | null, allowed: readonly string[]): string | null {
  return v !== null && allowed.includes(v) ? v : null;
}

export interface StartRestoreSteps {
  // False when a play made meanwhile kept its own song, queue and source list.
  restorePathBackedState: (s: StoredPlaybackState) => Promise<boolean>;
  restoreRecentHistory: (legacy: RecentEntry[] | undefined) => Promise<void>;
  refreshStateSongReferences: () => void;
  installUnloadHandler: () => void;
  // The stored state is back (or its restore failed): the page's own may be saved now.
  restoreDone?: () => void;
}

export function createStartRestore(steps: StartRestoreSteps) {
  const library = useLibraryStore();
  const playback = usePlaybackStore();
  const collections = useCollectionsStore();
  const settings = useSettingsStore();

  async function runStartRestore(): Promise<void> {
    try {
      await restore();
    } finally {
      steps.restoreDone?.();
    }
  }

  async function restore(): Promise<void> {
    const s = readStoredState();

    if (s.volume !== undefined) {
      playback.volume = s.volume;
      playerApi.setVolume(s.volume / 100).catch((e) => console.error('set_volume failed:', e));
    }
    if (s.mode === 0 || s.mode === 1 || s.mode === 2) playback.playMode = s.mode;

    const manual = s.outputDeviceMode === 'manual' || (s.outputDeviceMode === null && !!s.outputDevice);
    if (manual) {
      playerApi.setOutputDevice(s.outputDevice || null).catch((e) => console.error('Failed to restore output device:', e));
    } else {
      playerApi
        .setOutputDevice(null)
        .catch((e) => console.error('Failed to restore default output device mode:', e));
    }

    library.setWatchedFolders(s.watchedFolders ?? []);
    collections.setFavoritePaths(s.favorites ?? []);
    if (s.playlists) collections.setPlaylists(s.playlists);

    const m = s.sortModes;
    if (m.artist !== null) library.artistSortMode = m.artist;
    const album = valid(m.album, albumSortModes);
    if (album) library.albumSortMode = album;
    const albumDetail = valid(m.albumDetail, albumDetailSortModes);
    if (albumDetail) library.albumDetailSortMode = albumDetail;
    const folder = valid(m.folder, folderSortModes);
    if (folder) library.folderSortMode = folder;
    const local = storedLocalSortMode(m.local);
    if (local) library.localSortMode = local;
    const playlist = valid(m.playlist, playlistSortModes);
    if (playlist) collections.playlistSortMode = playlist;
    if (s.artistCustomOrder) library.artistCustomOrder = s.artistCustomOrder;
    if (s.albumCustomOrder) library.albumCustomOrder = s.albumCustomOrder;
    if (s.folderCustomOrder) {
      const orders: Record<string, string[]> = {};
      for (const [k, v] of Object.entries(s.folderCustomOrder)) {
        if (Array.isArray(v)) orders[k] = v.filter((p): p is string => typeof p === 'string' && p.length > 0);
      }
      library.folderCustomOrder = orders;
    }
    if (s.localCustomOrder) library.localCustomOrder = s.localCustomOrder;

    try {
      const restored = restoreSettings(s.settings, settings.settings, {
        lyricsSettings: s.legacyLyricsSettings,
        desktopLyricsSettings: s.legacyDesktopLyricsSettings,
      });
      if (restored) settings.replaceSettings(restored);
    } catch (e) {
      console.error('Failed to parse settings:', e);
    }

    const restored = await steps.restorePathBackedState(s.playbackState);
    await steps.restoreRecentHistory(s.history);
    steps.refreshStateSongReferences();
    if (restored && s.lastTime !== undefined && playback.currentSong) playback.currentTime = s.lastTime;
    steps.installUnloadHandler();
  }

  return { runStartRestore };
}
