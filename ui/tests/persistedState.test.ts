import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { nextTick } from 'vue';
import { hostModule, backEnd, useMemoryStorage, type MemoryStorage } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { createPersistedState } = await import('../src/composables/usePersistedState');
const { useCollectionsStore } = await import('../src/stores/collections');
const { usePlaybackStore } = await import('../src/stores/playback');
const { useLibraryStore } = await import('../src/stores/library');
const { useSettings } = await import('../src/composables/useSettings');

describe('player state in storage', () => {
  let storage: MemoryStorage;
  beforeEach(() => {
    vi.useFakeTimers();
    storage = useMemoryStorage();
    backEnd.reset();
    setActivePinia(createPinia());
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('writes the lists once, 200 ms after the last of several quick changes', async () => {
    const persisted = createPersistedState();
    persisted.install();
    const collections = useCollectionsStore();
    const id = collections.createPlaylist('Mix')!;
    await nextTick();
    for (let i = 0; i < 5; i++) {
      collections.addToPlaylist(id, `/m/${i}.mp3`);
      await nextTick();
      vi.advanceTimersByTime(30);
    }
    expect(storage.writesOf('player_custom_playlists')).toBe(0);
    vi.advanceTimersByTime(200);
    expect(storage.writesOf('player_custom_playlists')).toBe(1);
    expect(storage.writesOf('player_settings')).toBe(1);
    expect(JSON.parse(localStorage.getItem('player_custom_playlists')!)[0].songPaths).toHaveLength(5);
    persisted.dispose();
  });

  it('writes the volume on every change and nothing debounced', async () => {
    const persisted = createPersistedState();
    persisted.install();
    const playback = usePlaybackStore();
    for (const v of [10, 20, 30, 40, 50]) {
      playback.volume = v;
      await nextTick();
    }
    vi.advanceTimersByTime(1000);
    expect(storage.writesOf('player_volume')).toBe(5);
    expect(localStorage.getItem('player_volume')).toBe('50');
    expect(storage.writes).toEqual(Array(5).fill('player_volume'));
    persisted.dispose();
  });

  it('keeps the current song path and the position when playback stops', () => {
    const persisted = createPersistedState();
    persisted.install();
    const playback = usePlaybackStore();
    localStorage.setItem('player_last_song', '{}');
    playback.setCurrentSong({ path: '/m/a.mp3' } as never);
    expect(localStorage.getItem('player_last_song_path')).toBe('/m/a.mp3');
    expect(localStorage.getItem('player_last_song')).toBeNull();
    playback.isPlaying = true;
    playback.currentTime = 12.5;
    playback.isPlaying = false;
    expect(localStorage.getItem('player_last_time')).toBe('12.5');
    playback.setCurrentSong(null);
    expect(localStorage.getItem('player_last_song_path')).toBeNull();
    persisted.dispose();
  });

  it('goes on with the other keys when storage refuses one', () => {
    const persisted = createPersistedState();
    useLibraryStore().setWatchedFolders(['/music']);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    storage.refuse.add('player_playlist_paths');
    expect(() => persisted.flushPersistedState()).not.toThrow();
    expect(JSON.parse(storage.getItem('player_watched_folders')!)).toEqual(['/music']);
    expect(error).toHaveBeenCalledWith('Failed to save player_playlist_paths:', expect.anything());
    error.mockRestore();
  });
});

describe('legacy app settings', () => {
  beforeEach(() => {
    useMemoryStorage();
    setActivePinia(createPinia());
  });
  afterEach(() => vi.unstubAllGlobals());

  it('are merged once and written when there are no settings yet', () => {
    localStorage.setItem('app_settings', JSON.stringify({ closeToTray: true }));
    const { settings } = useSettings();
    expect(settings.value.closeToTray).toBe(true);
    const stored = JSON.parse(localStorage.getItem('player_settings')!);
    expect(stored.closeToTray).toBe(true);
    expect(stored.lyrics.playerFontScale).toBe(1);
    expect(localStorage.getItem('app_settings')).not.toBeNull();
  });
});
