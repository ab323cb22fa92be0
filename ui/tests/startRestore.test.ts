import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, useMemoryStorage, type MemoryStorage } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { createStartRestore } = await import('../src/composables/useStartRestore');
const { useLibraryStore } = await import('../src/stores/library');
const { usePlaybackStore } = await import('../src/stores/playback');
const { useSettingsStore } = await import('../src/stores/settings');
const { createPlaybackDomain } = await import('../src/composables/usePlaybackDomain');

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
    restorePathBackedState: async () => undefined,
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
});
