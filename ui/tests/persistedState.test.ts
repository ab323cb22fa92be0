import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { nextTick } from 'vue';
import { hostModule, backEnd, useMemoryStorage, storageCost, STORAGE_QUOTA, type MemoryStorage } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { createPersistedState } = await import('../src/composables/usePersistedState');
const { useCollectionsStore } = await import('../src/stores/collections');
const { usePlaybackStore } = await import('../src/stores/playback');
const { useLibraryStore } = await import('../src/stores/library');
const { useSettings } = await import('../src/composables/useSettings');
const { decodeSongList, encodeSongList, pathCheck } = await import('../src/logic/storedSongList');
const { PLAY_POSITION_KEY, PLAY_STATE_KEY, parsePlayState, playPositionText, playStateText, queueWindows } = await import(
  '../src/logic/storedPlayState'
);

// The stored play state, its lists read back against the library as it stands.
function storedPlay(storage: MemoryStorage) {
  const state = parsePlayState(storage.getItem(PLAY_STATE_KEY), storage.getItem(PLAY_POSITION_KEY));
  if (!state) return undefined;
  const pathOfId = useLibraryStore().pathOfSongId();
  return {
    song: state.song,
    time: state.time,
    queue: decodeSongList(state.queue, pathOfId),
    list: decodeSongList(state.list, pathOfId),
  };
}

// Library songs /m/<name>.mp3 with ids from 1 on.
const librarySongs = (names: string[]) => names.map((n, i) => ({ path: `/m/${n}.mp3`, id: i + 1 }));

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

  it('keeps the current song and its position with the lists, the position at once when playback stops', async () => {
    const persisted = createPersistedState();
    persisted.install();
    persisted.restoreDone();
    const playback = usePlaybackStore();
    localStorage.setItem('player_last_song', '{}');
    playback.setCurrentSong({ path: '/m/a.mp3' } as never);
    vi.advanceTimersByTime(200);
    expect(storedPlay(storage)?.song).toBe('/m/a.mp3');
    expect(localStorage.getItem('player_last_song')).toBeNull();
    playback.isPlaying = true;
    playback.currentTime = 12.5;
    playback.isPlaying = false;
    await Promise.resolve();
    expect(storedPlay(storage)?.time).toBe(12.5);
    playback.setCurrentSong(null);
    vi.advanceTimersByTime(200);
    expect(storedPlay(storage)).toMatchObject({ song: null, time: undefined });
    persisted.dispose();
  });

  it('writes the play state as one value: a restart finds the queue and the song of one save, never parts of two', () => {
    const persisted = createPersistedState();
    persisted.install();
    persisted.restoreDone();
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    library.setLibraryAndSource(librarySongs(['a', 'b', 'c', 'd']) as never);
    playback.setPlayQueue(library.canonicalSongs.slice(0, 2));
    playback.setCurrentSong(library.canonicalSongs[0]);
    vi.advanceTimersByTime(200);
    const first = { song: '/m/a.mp3', queue: ['/m/a.mp3', '/m/b.mp3'] };
    expect(storedPlay(storage)).toMatchObject(first);
    // Another album plays; the page goes before the save is due.
    playback.setPlayQueue(library.canonicalSongs.slice(2));
    playback.setCurrentSong(library.canonicalSongs[2]);
    vi.advanceTimersByTime(100);
    expect(storedPlay(storage)).toMatchObject(first);
    vi.advanceTimersByTime(100);
    expect(storedPlay(storage)).toMatchObject({ song: '/m/c.mp3', queue: ['/m/c.mp3', '/m/d.mp3'] });
    persisted.dispose();
  });

  it('writes the lists when they change, and only the song and position when nothing else did', async () => {
    const persisted = createPersistedState();
    persisted.install();
    persisted.restoreDone();
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    library.setLibraryAndSource(librarySongs(['a', 'b', 'c']) as never);
    playback.setPlayQueue(library.canonicalSongs);
    playback.setCurrentSong(library.canonicalSongs[0]);
    vi.advanceTimersByTime(200);
    const lists = storage.writesOf(PLAY_STATE_KEY);
    playback.setCurrentSong(library.canonicalSongs[1]);
    vi.advanceTimersByTime(200);
    playback.isPlaying = true;
    playback.currentTime = 61;
    playback.isPlaying = false;
    await Promise.resolve();
    expect(storage.writesOf(PLAY_STATE_KEY)).toBe(lists);
    expect(storage.writesOf(PLAY_POSITION_KEY)).toBe(2);
    expect(storage.getItem(PLAY_POSITION_KEY)!.length).toBeLessThan(100);
    expect(storedPlay(storage)).toMatchObject({ song: '/m/b.mp3', time: 61, queue: ['/m/a.mp3', '/m/b.mp3', '/m/c.mp3'] });
    // Lists that could not be written are not paired with a later song.
    storage.refuse.add(PLAY_STATE_KEY);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    playback.setPlayQueue(library.canonicalSongs.slice(2));
    playback.setCurrentSong(library.canonicalSongs[2]);
    vi.advanceTimersByTime(200);
    playback.setCurrentSong(library.canonicalSongs[0]);
    vi.advanceTimersByTime(200);
    expect(storedPlay(storage)).toMatchObject({ song: '/m/b.mp3', time: 61, queue: ['/m/a.mp3', '/m/b.mp3', '/m/c.mp3'] });
    error.mockRestore();
    persisted.dispose();
  });

  it('writes no play state before the start restore is done, then the restored one, and takes the keys of older versions away', () => {
    storage.setItem('player_queue_paths', JSON.stringify([2, 1]));
    storage.setItem('player_last_song_path', '/m/b.mp3');
    const persisted = createPersistedState();
    persisted.install();
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    // The library arrives while the restore waits for it; the queue is not back yet.
    library.setLibraryAndSource(librarySongs(['a', 'b']) as never);
    persisted.flushPersistedState();
    vi.advanceTimersByTime(1000);
    expect(storage.getItem(PLAY_STATE_KEY)).toBeNull();
    expect(storage.getItem('player_queue_paths')).toBe('[2,1]');
    playback.setPlayQueue([...library.canonicalSongs].reverse());
    playback.setCurrentSong(library.canonicalSongs[1]);
    playback.currentTime = 30;
    persisted.restoreDone();
    vi.advanceTimersByTime(200);
    expect(storedPlay(storage)).toEqual({ song: '/m/b.mp3', time: 30, queue: ['/m/b.mp3', '/m/a.mp3'], list: undefined });
    expect(['player_queue_paths', 'player_last_song_path'].map((k) => storage.getItem(k))).toEqual([null, null]);
    persisted.dispose();
  });

  it('saves library songs of the lists by id and other songs by path; the saved lists give the same paths back', () => {
    const persisted = createPersistedState();
    persisted.restoreDone();
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    library.setLibraryAndSource([
      { path: '/m/a.mp3', id: 7 },
      { path: '/m/b.mp3', id: 9 },
      { path: '/m/c.mp3', id: null },
    ] as never);
    library.setSourceSongs(library.canonicalSongs.slice(0, 2));
    playback.setPlayQueue([{ path: '/m/b.mp3' }, { path: '/dropped/x.mp3' }, { path: '/m/a.mp3' }, { path: '/m/c.mp3' }] as never);
    persisted.flushPersistedState();
    const state = parsePlayState(storage.getItem(PLAY_STATE_KEY))!;
    expect(state.queue!.p).toEqual(['/dropped/x.mp3', '/m/c.mp3']);
    expect(state.list!.p).toBeUndefined();
    expect(storedPlay(storage)).toMatchObject({ queue: playback.playQueuePaths, list: library.sourceSongPaths });
  });

  it('saves no source list that is the library itself', () => {
    const persisted = createPersistedState();
    persisted.restoreDone();
    useLibraryStore().setLibraryAndSource(librarySongs(['a', 'b']) as never);
    persisted.flushPersistedState();
    expect(storedPlay(storage)).toEqual({ song: null, time: undefined, queue: [], list: undefined });
    expect(parsePlayState(storage.getItem(PLAY_STATE_KEY))!.list).toBeUndefined();
  });

  it.each([
    // [engine, the source list is the library, the share of the quota it may take]
    ['chromium', true, 1 / 5],
    ['webkit', true, 1 / 5],
    ['chromium', false, 1 / 3],
    ['webkit', false, 1 / 3],
  ] as const)(
    'keeps a queue of 100,000 library songs under a Chinese folder within the %s quota (the library as source list: %s) with room to spare',
    (count, libraryIsSource, share) => {
      const persisted = createPersistedState();
      persisted.restoreDone();
      const library = useLibraryStore();
      const playback = usePlaybackStore();
      const songs = Array.from({ length: 100_000 }, (_, i) => ({
        path: `/home/someone/音乐/Artist ${i % 2000}/Album ${i % 5000}/${String(i).padStart(5, '0')} 一首很长的歌曲名字.flac`,
        id: i + 1,
      }));
      library.setLibraryAndSource(songs as never);
      if (!libraryIsSource) library.setSourceSongs(library.canonicalSongs.slice(1));
      playback.setPlayQueue([...library.canonicalSongs].reverse());
      playback.setCurrentSong(library.canonicalSongs[500]);
      persisted.flushPersistedState();
      const text = storage.getItem(PLAY_STATE_KEY)!;
      // The paths alone would be 14 M characters, counted twice by WebKit.
      expect(storageCost(text, count)).toBeLessThan(STORAGE_QUOTA * share);
      expect(storedPlay(storage)).toMatchObject({
        song: songs[500].path,
        queue: playback.playQueuePaths,
        list: libraryIsSource ? undefined : library.sourceSongPaths,
      });
    },
    30000,
  );

  it('goes on with the other keys when storage refuses one', () => {
    const persisted = createPersistedState();
    persisted.restoreDone();
    useLibraryStore().setWatchedFolders(['/music']);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    storage.refuse.add(PLAY_STATE_KEY);
    expect(() => persisted.flushPersistedState()).not.toThrow();
    expect(JSON.parse(storage.getItem('player_watched_folders')!)).toEqual(['/music']);
    expect(error).toHaveBeenCalledWith(`Failed to save ${PLAY_STATE_KEY}:`, expect.anything());
    error.mockRestore();
  });
});

// Songs outside the library (dropped files) are saved by path: enough of them outgrow the quota.
describe('a play state over the storage quota', () => {
  let storage: MemoryStorage;
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    storage = useMemoryStorage();
    setActivePinia(createPinia());
    error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    error.mockRestore();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  const dropped = (n: number, from = 0) =>
    Array.from({ length: n }, (_, i) => ({ path: `/media/usb/拖进来的文件夹/${String(from + i).padStart(6, '0')} 一首歌.mp3` }));

  // The saved queue and list: the whole, the library as source list, or a part of the queue
  // around the current song; a save that does not fit leaves the previous one whole.
  it.each([
    // [what, quota kind, songs queued, songs in a source list of their own, room left by another key, expected]
    ['fits whole', 'webkit', 1000, 1000, null, { queue: 1000, list: 1000 }],
    ['the source list gives way first', 'webkit', 50_000, 50_000, null, { queue: 50_000, list: 0 }],
    ['the source list gives way first', 'chromium', 100_000, 100_000, null, { queue: 100_000, list: 0 }],
    ['then the queue is cut around the current song', 'webkit', 100_000, 0, null, { queue: 50_000, list: 0 }],
    ['another key leaves room for a small part only', 'chromium', 2000, 0, 30_000, { queue: 500, list: 0 }],
    ['another key leaves no room: the previous save stays', 'chromium', 2000, 0, 0, { queue: 0, list: 0 }],
  ] as const)('%s (%s)', (_, count, queued, listed, room, expected) => {
    storage.quota = { limit: STORAGE_QUOTA, count };
    const persisted = createPersistedState();
    persisted.restoreDone();
    const library = useLibraryStore();
    const playback = usePlaybackStore();
    library.setLibraryAndSource([]);
    // The save before: nothing queued.
    persisted.flushPersistedState();
    if (room !== null) storage.setItem('other', 'x'.repeat(STORAGE_QUOTA - storage.used() - 5 - room));
    if (listed) library.setSourceSongs(dropped(listed, 500_000) as never);
    const queue = dropped(queued);
    playback.setPlayQueue(queue as never);
    const current = queue[Math.floor(queued * 0.7)].path;
    playback.setCurrentSong({ path: current } as never);
    persisted.flushPersistedState();
    const saved = storedPlay(storage)!;
    expect([saved.queue!.length, saved.list?.length ?? 0]).toEqual([expected.queue, expected.list]);
    expect(storage.used()).toBeLessThanOrEqual(STORAGE_QUOTA);
    if (expected.queue === 0) {
      expect(saved.song).toBeNull();
      return;
    }
    expect(saved.song).toBe(current);
    const start = playback.playQueuePaths.indexOf(saved.queue![0]);
    expect(saved.queue).toEqual(playback.playQueuePaths.slice(start, start + expected.queue));
    expect(saved.queue).toContain(current);
  });

  it('takes the keys of an older version away when they leave the play state no room', () => {
    storage.quota = { limit: STORAGE_QUOTA, count: 'chromium' };
    storage.setItem('player_queue_paths', JSON.stringify(dropped(30_000).map((s) => s.path)));
    const persisted = createPersistedState();
    persisted.restoreDone();
    const queue = dropped(30_000, 100_000);
    usePlaybackStore().setPlayQueue(queue as never);
    persisted.flushPersistedState();
    expect(storage.getItem('player_queue_paths')).toBeNull();
    expect(storedPlay(storage)!.queue).toEqual(queue.map((s) => s.path));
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
  const pathOf = (id: number) => paths.get(id);
  // The list of these paths as saved, with the ids given (none: by path).
  const saved = (list: [string, number | null][]) => encodeSongList(list.map(([p]) => p), (p) => new Map(list).get(p));
  const cutShort = saved([['/m/a.mp3', 7], ['/m/b.mp3', 9]]);
  cutShort.s = cutShort.s.slice(0, 9);
  it.each([
    ['paths of older versions', ['/m/a.mp3', '/x.mp3'], ['/m/a.mp3', '/x.mp3']],
    ['ids and paths of older versions', [9, '/x.mp3', 7], ['/m/b.mp3', '/x.mp3', '/m/a.mp3']],
    ['an id no library song has any more', [7, 12], ['/m/a.mp3']],
    ['entries of neither kind', [7, '', null, -1, 1.5, { path: '/m/b.mp3' }], ['/m/a.mp3']],
    ['no list', { 0: 7 }, undefined],
    ['ids with checks and paths', saved([['/m/b.mp3', 9], ['/x.mp3', null], ['/m/a.mp3', 7]]), ['/m/b.mp3', '/x.mp3', '/m/a.mp3']],
    ['an id another song has now', saved([['/m/a.mp3', 7], ['/m/old.mp3', 9]]), ['/m/a.mp3']],
    ['a text cut short', cutShort, ['/m/a.mp3']],
    ['a character no digit', { w: 1, s: 'H' + 'A'.repeat(4) + '*', p: [] }, []],
    ['more path marks than paths', { w: 1, s: '~~', p: ['/x.mp3'] }, ['/x.mp3']],
    ['a width of no list', { w: 0, s: '' }, undefined],
  ])('%s', (_, raw, expected) => {
    expect(decodeSongList(raw, pathOf)).toEqual(expected);
  });

  it.each([
    ['id 0', 0],
    ['the last of one digit', 63],
    ['the last of three digits', 64 ** 3 - 1],
    ['the first of four digits', 64 ** 3],
    ['the largest safe integer', Number.MAX_SAFE_INTEGER],
  ])('reads back %s', (_, id) => {
    const list = JSON.parse(JSON.stringify(saved([['/m/a.mp3', id], ['/m/b.mp3', 1]])));
    const pathOfId = (n: number) => (n === id ? '/m/a.mp3' : n === 1 ? '/m/b.mp3' : undefined);
    expect(decodeSongList(list, pathOfId)).toEqual(['/m/a.mp3', '/m/b.mp3']);
  });

  it('tells apart paths that differ in one character or their order', () => {
    const base = '/home/someone/音乐/Album 0001/00001 Track.mp3';
    const near = [base.replace('0001/', '0002/'), base.replace('00001', '00010'), base + ' ', base.replace('音乐', '乐音')];
    const checks = new Set([base, ...near].map(pathCheck));
    expect(checks.size).toBe(near.length + 1);
  });
});

describe('the stored play state text', () => {
  it.each([
    ['ASCII only', '/m/a.mp3', 'ascii', 1],
    // A wide character would make WebKit count every character twice.
    ['a few wide characters among many of the ids', '/m/音乐.mp3', 'escaped', 1],
    ['mostly wide characters', '/音乐/'.repeat(2000), 'raw', 2],
  ])('%s', (_, song, form, webkitPerCharacter) => {
    const queue = JSON.stringify({ w: 3, s: 'AAAAAAAA'.repeat(song.length > 100 ? 10 : 1000) });
    const text = playStateText(1, { queue, song, time: 1.5 });
    expect(parsePlayState(text)).toEqual({ song, time: 1.5, queue: JSON.parse(queue) });
    const wide = /[^\u0000-\u00ff]/.test(text);
    expect(wide ? 'raw' : text.includes('\\u') ? 'escaped' : 'ascii').toBe(form);
    expect(storageCost(text, 'webkit') / text.length).toBe(webkitPerCharacter);
  });

  it.each([
    ['no text', null],
    ['no JSON', '{"v":1,'],
    ['another version', '{"v":2,"save":1,"song":"/m/a.mp3"}'],
    ['no save number', '{"v":1,"song":"/m/a.mp3"}'],
    ['no object', '[1,2]'],
  ])('%s reads as none', (_, text) => {
    expect(parsePlayState(text)).toBeUndefined();
  });

  it('drops parts of the wrong kind', () => {
    const text = '{"v":1,"save":1,"song":7,"time":"3","queue":[1,2],"list":{"w":1,"s":""}}';
    expect(parsePlayState(text)).toEqual({ song: null, list: { w: 1, s: '' } });
  });

  // The song and position written since the lists count only with the lists of their save.
  it.each([
    ['of the same save', playPositionText(5, '/m/b.mp3', 80), { song: '/m/b.mp3', time: 80 }],
    ['of the same save, stopped', playPositionText(5, null), { song: null }],
    ['of another save', playPositionText(4, '/m/b.mp3', 80), { song: '/m/a.mp3', time: 12 }],
    ['none', null, { song: '/m/a.mp3', time: 12 }],
    ['unreadable', '{"v":1,"save":5,', { song: '/m/a.mp3', time: 12 }],
  ])('a position %s', (_, position, expected) => {
    const lists = playStateText(5, { queue: '{"w":1,"s":""}', song: '/m/a.mp3', time: 12 });
    expect(parsePlayState(lists, position)).toEqual({ ...expected, queue: { w: 1, s: '' } });
    expect(parsePlayState(null, position)).toBeUndefined();
  });

  it.each([
    // [queue length, current song at, the windows]
    [8, 5, [[4, 8], [5, 7], [5, 6], [0, 0]]],
    [8, 0, [[0, 4], [0, 2], [0, 1], [0, 0]]],
    [8, 7, [[4, 8], [6, 8], [7, 8], [0, 0]]],
    [5, -1, [[0, 2], [0, 1], [0, 0]]],
    [1, 0, [[0, 0]]],
    [0, -1, [[0, 0]]],
  ])('a queue of %i songs, the current at %i, is cut to %j', (length, at, windows) => {
    expect(queueWindows(length, at)).toEqual(windows);
  });
});
