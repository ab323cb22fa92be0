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
const { decodeSongList } = await import('../src/logic/storedSongList');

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

  it('saves library songs of the lists by id and other songs by path; the saved lists give the same paths back', () => {
    const persisted = createPersistedState();
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    library.setLibraryAndSource([
      { path: '/m/a.mp3', id: 7 },
      { path: '/m/b.mp3', id: 9 },
      { path: '/m/c.mp3', id: null },
    ] as never);
    playback.setPlayQueue([{ path: '/m/b.mp3' }, { path: '/dropped/x.mp3' }, { path: '/m/a.mp3' }, { path: '/m/c.mp3' }] as never);
    persisted.flushPersistedState();
    const queue = JSON.parse(storage.getItem('player_queue_paths')!);
    expect(queue).toEqual([9, '/dropped/x.mp3', 7, '/m/c.mp3']);
    expect(JSON.parse(storage.getItem('player_playlist_paths')!)).toEqual([7, 9, '/m/c.mp3']);
    expect(decodeSongList(queue, library.pathOfSongId())).toEqual(playback.playQueuePaths);
  });

  it('keeps the saved lists of 100,000 library songs far inside the storage quota', () => {
    const persisted = createPersistedState();
    const library = useLibraryStore();
    const songs = Array.from({ length: 100_000 }, (_, i) => ({
      path: `/home/someone/音乐/Artist ${i % 2000}/Album ${i % 5000}/${String(i).padStart(5, '0')} 一首很长的歌曲名字.flac`,
      id: i + 1,
    }));
    library.setLibraryAndSource(songs as never);
    usePlaybackStore().setPlayQueue([...library.canonicalSongs].reverse());
    persisted.flushPersistedState();
    // Both quotas are about 5 M of what these texts hold: ASCII characters (Chromium counts
    // characters, WebKit bytes, one for each of them). The paths alone would be 14 M.
    const saved = ['player_queue_paths', 'player_playlist_paths'].map((k) => storage.getItem(k)!);
    expect(saved.every((t) => /^[\x20-\x7e]*$/.test(t))).toBe(true);
    expect(saved[0].length + saved[1].length).toBeLessThan(1.5 * 1024 * 1024);
  }, 30000);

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

describe('a saved song list', () => {
  const paths = new Map([
    [7, '/m/a.mp3'],
    [9, '/m/b.mp3'],
  ]);
  it.each([
    ['paths of older versions', ['/m/a.mp3', '/x.mp3'], ['/m/a.mp3', '/x.mp3']],
    ['ids and paths', [9, '/x.mp3', 7], ['/m/b.mp3', '/x.mp3', '/m/a.mp3']],
    ['an id no library song has any more', [7, 12], ['/m/a.mp3']],
    ['entries of neither kind', [7, '', null, -1, 1.5, { path: '/m/b.mp3' }], ['/m/a.mp3']],
    ['no list', { 0: 7 }, undefined],
  ])('%s', (_, raw, expected) => {
    expect(decodeSongList(raw, (id) => paths.get(id))).toEqual(expected);
  });
});
