import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, useMemoryStorage, type MemoryStorage } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { createStartRestore } = await import('../src/composables/useStartRestore');
const { useLibraryStore } = await import('../src/stores/library');
const { usePlaybackStore } = await import('../src/stores/playback');
const { useSettingsStore } = await import('../src/stores/settings');
const { createPlaybackDomain } = await import('../src/composables/usePlaybackDomain');
const { createPersistedState } = await import('../src/composables/usePersistedState');

let storage: MemoryStorage;
beforeEach(() => {
  backEnd.reset();
  storage = useMemoryStorage();
  setActivePinia(createPinia());
  backEnd.on('set_volume', () => null);
  backEnd.on('set_output_device', () => null);
});
afterEach(() => vi.unstubAllGlobals());

function restore(extra: Partial<Parameters<typeof createStartRestore>[0]> = {}) {
  return createStartRestore({
    restorePathBackedState: async () => true,
    restoreRecentHistory: async () => undefined,
    refreshStateSongReferences: () => undefined,
    installUnloadHandler: () => undefined,
    ...extra,
  }).runStartRestore();
}

describe('start restore', () => {
  it.each([
    ['default', 'title'],
    ['name', 'title'],
    ['added_at_asc', 'added_at_asc'],
    ['random', 'title'],
  ])('a stored local sort mode %s restores as %s', async (stored, expected) => {
    storage.setItem('player_local_sort_mode', stored);
    await restore();
    expect(useLibraryStore().localSortMode).toBe(expected);
  });

  it('restores volume and mode and follows the default output device without a stored one', async () => {
    storage.setItem('player_volume', '37');
    storage.setItem('player_mode', '2');
    await restore();
    expect(usePlaybackStore().volume).toBe(37);
    expect(usePlaybackStore().playMode).toBe(2);
    expect(backEnd.named('set_volume')[0].args).toEqual({ volume: 0.37 });
    expect(backEnd.named('set_output_device')[0].args).toEqual({ deviceId: null });
  });

  it('restores a stored output device unless the mode says otherwise', async () => {
    storage.setItem('player_output_device', 'dev-1');
    await restore();
    storage.setItem('player_output_device_mode', 'auto');
    await restore();
    expect(backEnd.named('set_output_device').map((c) => c.args.deviceId)).toEqual(['dev-1', null]);
  });

  it('reads every stored value before its first wait', async () => {
    storage.setItem('player_queue_paths', JSON.stringify(['/m/a.mp3']));
    storage.setItem('player_settings', JSON.stringify({ closeToTray: true }));
    let seen: unknown;
    await restore({
      restorePathBackedState: async (s) => {
        storage.setItem('player_queue_paths', '[]');
        await Promise.resolve();
        seen = s.queuePaths;
        return true;
      },
    });
    expect(seen).toEqual(['/m/a.mp3']);
    expect(useSettingsStore().settings.closeToTray).toBe(true);
  });

  it('restores the last song, queue and source list by path, older song objects as a fallback', async () => {
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    library.setCanonicalSongs([{ path: '/m/a.mp3', name: 'a.mp3', title: 'A' } as never]);
    storage.setItem('player_playlist', JSON.stringify([{ path: '/old/x.mp3', title: 'X' }]));
    storage.setItem('player_last_song_path', '/m/a.mp3');
    storage.setItem('player_queue_paths', JSON.stringify(['/m/a.mp3', '/gone.mp3']));
    const covers = { loadCover: async () => 'asset:/c/a.jpg', retainFullCoverPaths: vi.fn() };
    const domain = createPlaybackDomain({
      currentViewSongs: () => [],
      covers: covers as never,
      loadLibrarySongsFromCache: async () => undefined,
    });
    await restore({ restorePathBackedState: domain.restorePathBackedState });
    await Promise.resolve();
    expect(library.sourceSongPaths).toEqual(['/old/x.mp3']);
    expect(playback.playQueuePaths).toEqual(['/m/a.mp3']);
    expect(playback.currentSong?.title).toBe('A');
    expect(playback.currentCover).toBe('asset:/c/a.jpg');
    expect(covers.retainFullCoverPaths).toHaveBeenCalledWith([]);
    expect(playback.isSongLoaded).toBe(false);
  });

  // One run of the page: the library the back end holds, then the start restore.
  async function startWith(songs: { path: string; id: number }[]) {
    setActivePinia(createPinia());
    const library = useLibraryStore();
    const domain = createPlaybackDomain({
      currentViewSongs: () => [],
      covers: { loadCover: async () => '', retainFullCoverPaths: () => undefined } as never,
      loadLibrarySongsFromCache: async () => library.setLibraryAndSource(songs as never),
    });
    const persisted = createPersistedState();
    persisted.install();
    await restore({ restorePathBackedState: domain.restorePathBackedState, restoreDone: persisted.restoreDone });
    return { library, playback: usePlaybackStore(), persisted };
  }

  it('finds the queue, source list, song and position of the last save; an id the database gave a new song since restores nothing', async () => {
    vi.useFakeTimers();
    try {
      const song = (name: string, id: number) => ({ path: `/m/${name}.mp3`, id });
      const first = await startWith([song('a', 1), song('b', 2), song('c', 3)]);
      first.library.setSourceSongs(first.library.canonicalSongs.slice(0, 2));
      first.playback.setPlayQueue([...first.library.canonicalSongs].reverse());
      first.playback.setCurrentSong(first.library.canonicalSongs[1]);
      first.playback.currentTime = 42;
      first.persisted.flushPersistedState();
      first.persisted.dispose();

      // c was deleted and d added: SQLite gave d the highest id, the one c had.
      const next = await startWith([song('a', 1), song('b', 2), song('d', 3)]);
      expect(next.playback.playQueuePaths).toEqual(['/m/b.mp3', '/m/a.mp3']);
      expect(next.library.sourceSongPaths).toEqual(['/m/a.mp3', '/m/b.mp3']);
      expect(next.playback.currentSongPath).toBe('/m/b.mp3');
      expect(next.playback.currentTime).toBe(42);
      next.persisted.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('reads the ids of an older version as they stand', async () => {
    storage.setItem('player_queue_paths', JSON.stringify([3, '/x.mp3', 1]));
    storage.setItem('player_last_song_path', '/m/a.mp3');
    storage.setItem('player_last_time', '7');
    const { playback, persisted } = await startWith([{ path: '/m/a.mp3', id: 1 }, { path: '/m/c.mp3', id: 3 }]);
    expect(playback.playQueuePaths).toEqual(['/m/c.mp3', '/m/a.mp3']);
    expect([playback.currentSongPath, playback.currentTime]).toEqual(['/m/a.mp3', 7]);
    persisted.dispose();
  });

  it('keeps a song played while the library loads (a file opened at launch) with its queue and time', async () => {
    storage.setItem('player_playlist_paths', JSON.stringify(['/m/a.mp3']));
    storage.setItem('player_queue_paths', JSON.stringify(['/m/a.mp3']));
    storage.setItem('player_last_song_path', '/m/a.mp3');
    storage.setItem('player_last_time', '42');
    backEnd.on('play_audio', () => null);
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    let loaded!: () => void;
    const domain = createPlaybackDomain({
      currentViewSongs: () => [],
      covers: {
        primeCoverPath: () => undefined,
        peekCoverUrl: () => '',
        peekCoverPath: () => '',
        getFullCoverUrl: () => '',
        preloadPriorityCovers: () => undefined,
        loadCover: async () => '',
        loadCoverPath: async () => '',
      } as never,
      loadLibrarySongsFromCache: () =>
        new Promise<void>((resolve) => {
          loaded = () => {
            library.setLibraryAndSource([{ path: '/m/a.mp3', id: 1 }, { path: '/m/b.mp3', id: 2 }] as never);
            resolve();
          };
        }),
    });
    const restoring = restore({ restorePathBackedState: domain.restorePathBackedState });
    await Promise.resolve();
    const opened = { path: '/elsewhere/tone.flac', title: 'Tone', duration: 120 } as never;
    playback.setPlayQueue([opened]);
    domain.playSong(opened, { preserveQueue: true });
    loaded();
    await restoring;
    expect(playback.currentSongPath).toBe('/elsewhere/tone.flac');
    expect(playback.playQueuePaths).toEqual(['/elsewhere/tone.flac']);
    expect(playback.isPlaying).toBe(true);
    expect(playback.currentTime).toBe(0);
    expect(library.sourceSongPaths).toEqual(['/m/a.mp3', '/m/b.mp3']);
  });

  it('lets the page save its state once the restore is over, also when it failed', async () => {
    const done = vi.fn();
    const error = new Error('no library');
    await expect(restore({ restorePathBackedState: async () => Promise.reject(error), restoreDone: done })).rejects.toBe(error);
    expect(done).toHaveBeenCalledTimes(1);
  });
});
