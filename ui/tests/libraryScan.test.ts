import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { useLibraryStore } = await import('../src/stores/library');
const { usePlaybackStore } = await import('../src/stores/playback');
const { createLibraryScanBatch } = await import('../src/composables/useLibraryScanBatch');
const { createLibraryScanRuntime } = await import('../src/composables/useLibraryScanRuntime');
const { createLibraryFolders } = await import('../src/composables/useLibraryFolders');
const { foldScanRequest } = await import('../src/logic/scanRequests');
const { requestStartupSongs } = await import('../src/services/startupSongs');
const { SongRecords } = await import('../src/logic/songRecords');
import type { LibrarySong } from '../src/types/library';

type Library = ReturnType<typeof useLibraryStore>;

const song = (path: string, title = path): LibrarySong => ({ path, name: path.split('/').pop()!, title }) as LibrarySong;

function setup() {
  setActivePinia(createPinia());
  const library = useLibraryStore();
  const playback = usePlaybackStore();
  const batch = createLibraryScanBatch({ library, playback });
  const played: LibrarySong[][] = [];
  const idle: (() => void)[] = [];
  let scan: ReturnType<typeof createLibraryScanRuntime>;
  const folders = createLibraryFolders({
    library,
    scan: () => scan,
    fetchFolderTree: async () => undefined,
    playExternalSongs: (songs) => played.push(songs),
  });
  scan = createLibraryScanRuntime({
    library,
    batch,
    fetchLibraryFolders: folders.fetchLibraryFolders,
    fetchFolderTree: async () => undefined,
    whenIdle: (fn) => {
      idle.push(fn);
      return () => idle.splice(idle.indexOf(fn), 1);
    },
  });
  return { library, playback, batch, scan, folders, played, idle };
}

describe('scan requests', () => {
  it.each([
    [null, { trigger: 'folder-add', visibility: 'silent', sourcePath: '/a' }, { trigger: 'folder-add', visibility: 'silent', sourcePath: '/a' }],
    [
      { trigger: 'manual-rescan', visibility: 'inline', sourcePath: '/a' },
      { trigger: 'bootstrap', visibility: 'silent', sourcePath: '' },
      { trigger: 'manual-rescan', visibility: 'inline', sourcePath: '/a' },
    ],
    [
      { trigger: 'bootstrap', visibility: 'silent', sourcePath: '' },
      { trigger: 'first-import', visibility: 'hero', sourcePath: '/b' },
      { trigger: 'first-import', visibility: 'hero', sourcePath: '/b' },
    ],
    [
      { trigger: 'first-import', visibility: 'hero', sourcePath: '/b' },
      { trigger: 'manual-rescan', visibility: 'silent', sourcePath: '' },
      { trigger: 'manual-rescan', visibility: 'hero', sourcePath: '/b' },
    ],
  ] as const)('waiting %j folded with %j', (waiting, next, expected) => {
    expect(foldScanRequest(waiting, next)).toEqual(expected);
  });
});

describe('library scans', () => {
  beforeEach(() => backEnd.reset());
  afterEach(() => vi.restoreAllMocks());

  it('runs exactly one more scan for any number of requests made during a scan', async () => {
    const { library, scan } = setup();
    library.setLibraryFolders([{ path: '/music', song_count: 0 }]);
    let release!: () => void;
    backEnd.on('scan_library', () => new Promise((r) => (release = () => r([song('/music/a.mp3')]))));
    backEnd.on('get_library_folders', () => [{ path: '/music', song_count: 1 }]);
    backEnd.on('get_library_artist_catalog', () => []);
    backEnd.on('get_library_album_catalog', () => []);
    const first = scan.scanLibrary({ trigger: 'manual-rescan', visibility: 'silent' });
    await settle();
    const follow = [
      scan.scanLibrary({ trigger: 'bootstrap', visibility: 'silent' }),
      scan.scanLibrary({ trigger: 'folder-add', visibility: 'hero', sourcePath: '/music/x' }),
      scan.scanLibrary({ trigger: 'manual-rescan', visibility: 'inline' }),
    ];
    expect(follow[0]).toBe(follow[1]);
    expect(library.libraryScanSession?.visibility).toBe('hero');
    release();
    await first;
    await settle();
    expect(backEnd.named('scan_library')).toHaveLength(2);
    release();
    await Promise.all(follow);
    expect(backEnd.named('scan_library')).toHaveLength(2);
    expect(library.canonicalSongPaths).toEqual(['/music/a.mp3']);
    expect(library.libraryScanProgress).toMatchObject({ phase: 'complete', done: true, message: 'Scan completed, 1 songs indexed' });
  });

  it('empties the library without a scan when there are no library folders', async () => {
    const { library, scan } = setup();
    library.setCanonicalSongs([song('/old/a.mp3')]);
    await scan.scanLibrary();
    expect(backEnd.named('scan_library')).toHaveLength(0);
    expect(library.canonicalSongPaths).toEqual([]);
    expect(library.libraryScanProgress).toBeNull();
  });

  it('records a failed silent scan and says so', async () => {
    const { library, scan } = setup();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    library.setLibraryFolders([{ path: '/music', song_count: 0 }]);
    backEnd.on('scan_library', () => Promise.reject('disk gone'));
    const { useToast } = await import('../src/composables/useToast');
    await scan.scanLibrary({ visibility: 'silent' });
    expect(library.lastLibraryScanError).toBe('disk gone');
    expect(library.libraryScanProgress).toMatchObject({ phase: 'error', failed: true, message: 'disk gone' });
    expect(useToast().toasts.at(-1)).toMatchObject({
      text: 'Background library scan failed. Please retry in library settings.',
      type: 'error',
    });
  });

  it('starts with the cached songs and scans when the page is idle, after the folders answered', async () => {
    const { library, scan, idle } = setup();
    backEnd.on('get_library_songs_cached', () => [song('/music/a.mp3')]);
    backEnd.on('get_library_artist_catalog', () => []);
    backEnd.on('get_library_album_catalog', () => []);
    backEnd.on('get_library_folders', () => [{ path: '/music', song_count: 1 }]);
    backEnd.on('scan_library', () => [song('/music/a.mp3')]);
    await scan.bootstrapLibrary();
    expect(library.canonicalSongPaths).toEqual(['/music/a.mp3']);
    expect(library.sourceSongPaths).toBe(library.canonicalSongPaths);
    expect(library.libraryScanProgress).toMatchObject({ phase: 'collecting', folder_total: 1, done: false });
    expect(backEnd.named('scan_library')).toHaveLength(0);
    expect(idle).toHaveLength(1);
    idle[0]();
    await settle(30);
    expect(backEnd.named('scan_library')).toHaveLength(1);
  });
});

describe('the start-up scan\'s answer', () => {
  beforeEach(() => backEnd.reset());

  // The answer renames A; the scan's batches tell whether it wrote anything.
  it.each([
    ['no batch came and the count is the same: the library stands, the source list is the library', [], ['/music/a.mp3', '/music/b.mp3'], 'A'],
    ['a batch came: the answer is the library', [{ songs: [song('/music/b.mp3')] }], ['/music/a.mp3', '/music/b.mp3'], 'A2'],
    ['the count differs: the answer is the library', [], ['/music/a.mp3'], 'A2'],
  ])('%s', async (_, batches, answer, titleOfA) => {
    const { library, batch, scan, idle } = setup();
    backEnd.on('get_library_songs_cached', () => [song('/music/a.mp3', 'A'), song('/music/b.mp3')]);
    backEnd.on('get_library_artist_catalog', () => []);
    backEnd.on('get_library_album_catalog', () => []);
    backEnd.on('get_library_folders', () => [{ path: '/music', song_count: 2 }]);
    backEnd.on('scan_library', () => {
      for (const b of batches) batch.applyLibraryScanBatch(b);
      return answer.map((p) => song(p, p.endsWith('a.mp3') ? 'A2' : p));
    });
    await scan.bootstrapLibrary();
    library.setSourceSongs([library.getSongByPath('/music/b.mp3')!]);
    idle[0]();
    await settle(30);
    expect(library.canonicalSongPaths).toEqual(answer);
    expect(library.sourceSongPaths).toBe(library.canonicalSongPaths);
    expect(library.getSongByPath('/music/a.mp3')?.title).toBe(titleOfA);
  });

  // The host tells the version of the library each list was read at; the scan names the one
  // whose list the page holds, unless the page changed that list since.
  it.each([
    ['the library is the held one: no list comes, nothing is asked again', () => undefined, 'v1', 1],
    ['a record changed since: none is held, the list comes', (l: Library) => l.setSongRecord(song('/music/a.mp3', 'A3')), null, 2],
  ])('%s', async (_, change, held, asks) => {
    const { library, scan, idle } = setup();
    backEnd.listVersion = 'v1';
    backEnd.on('get_library_songs_cached', () => [song('/music/a.mp3', 'A'), song('/music/b.mp3')]);
    backEnd.on('get_library_artist_catalog', () => []);
    backEnd.on('get_library_album_catalog', () => []);
    backEnd.on('get_library_folders', () => [{ path: '/music', song_count: 2 }]);
    backEnd.on('get_library_hierarchy', () => []);
    backEnd.on('scan_library', () => [song('/music/a.mp3', 'A'), song('/music/b.mp3')]);
    await scan.bootstrapLibrary();
    const paths = library.canonicalSongPaths;
    change(library);
    library.setSourceSongs([library.getSongByPath('/music/b.mp3')!]);
    idle[0]();
    await settle(30);
    expect(backEnd.named('scan_library').map((c) => c.held)).toEqual([held]);
    expect(library.canonicalSongPaths).toBe(paths);
    expect(library.sourceSongPaths).toBe(library.canonicalSongPaths);
    expect(library.libraryScanProgress).toMatchObject({ phase: 'complete', done: true, total: 2 });
    for (const command of ['get_library_folders', 'get_library_artist_catalog', 'get_library_album_catalog']) {
      expect(backEnd.named(command)).toHaveLength(asks);
    }
  });
});

describe('the start-up song list', () => {
  beforeEach(() => backEnd.reset());
  afterEach(() => vi.restoreAllMocks());

  it('is asked for once, taken by the first cached load, and asked again by later loads', async () => {
    const { library, scan } = setup();
    backEnd.on('get_library_songs_cached', () => [song('/music/a.mp3')]);
    requestStartupSongs();
    requestStartupSongs();
    backEnd.on('get_library_songs_cached', () => [song('/music/b.mp3')]);
    await scan.loadLibrarySongsFromCache();
    expect(library.canonicalSongPaths).toEqual(['/music/a.mp3']);
    expect(backEnd.named('get_library_songs_cached')).toHaveLength(1);
    await scan.loadLibrarySongsFromCache();
    expect(library.canonicalSongPaths).toEqual(['/music/b.mp3']);
    expect(backEnd.named('get_library_songs_cached')).toHaveLength(2);
  });

  it('that failed is logged by the load that takes it, which keeps the library', async () => {
    const { library, scan } = setup();
    library.setLibraryAndSource([song('/music/a.mp3')]);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backEnd.on('get_library_songs_cached', () => {
      throw 'database locked';
    });
    requestStartupSongs();
    await settle();
    await scan.loadLibrarySongsFromCache();
    expect(logged).toHaveBeenCalledWith('Failed to load cached library songs:', 'database locked');
    expect(library.canonicalSongPaths).toEqual(['/music/a.mp3']);
    expect(backEnd.named('get_library_songs_cached')).toHaveLength(1);
  });
});

describe('scan batches', () => {
  it('keeps a song deleted and inserted again within one batch window; new songs come last', () => {
    const { library, batch } = setup();
    library.setCanonicalSongs([song('/m/a.mp3'), song('/m/b.mp3'), song('/m/c.mp3')]);
    batch.applyLibraryScanBatch({ deleted_paths: ['/m/a.mp3'] });
    batch.applyLibraryScanBatch({ songs: [song('/m/a.mp3', 'A again')] });
    batch.applyLibraryScanBatch({ songs: [song('/m/new.mp3')], deleted_paths: ['/m/b.mp3'] });
    batch.flushBufferedLibraryScanBatch();
    expect(library.canonicalSongs.map((s) => [s.path, s.title])).toEqual([
      ['/m/a.mp3', 'A again'],
      ['/m/c.mp3', '/m/c.mp3'],
      ['/m/new.mp3', '/m/new.mp3'],
    ]);
  });

  it('keeps the library path set equal to the list through merges, replacements and deletions', () => {
    const { library, batch } = setup();
    const steps: [string, () => void][] = [
      ['start', () => library.setCanonicalSongs([song('/m/a.mp3'), song('/m/b.mp3')])],
      ['added', () => batch.applyLibraryScanBatch({ songs: [song('/m/c.mp3'), song('/m/a.mp3', 'A2')] })],
      ['added again', () => batch.applyLibraryScanBatch({ songs: [song('/m/d.mp3')] })],
      ['deleted and added', () => batch.applyLibraryScanBatch({ songs: [song('/m/e.mp3')], deleted_paths: ['/m/b.mp3'] })],
      ['replaced', () => library.setCanonicalSongs([song('/m/x.mp3')])],
      ['added after', () => batch.applyLibraryScanBatch({ songs: [song('/m/y.mp3')] })],
    ];
    for (const [what, step] of steps) {
      step();
      batch.flushBufferedLibraryScanBatch();
      expect([...library.canonicalPathSet].sort(), what).toEqual([...library.canonicalSongPaths].sort());
    }
    expect(library.canonicalSongPaths).toEqual(['/m/x.mp3', '/m/y.mp3']);
  });

  it('merges the batches 120 ms after the first and re-points the player', async () => {
    vi.useFakeTimers();
    const { library, playback, batch } = setup();
    library.setCanonicalSongs([song('/m/a.mp3'), song('/m/b.mp3')]);
    library.setSourceSongs(library.canonicalSongs);
    playback.setPlayQueue([library.getSongByPath('/m/a.mp3')!, song('/tmp/dropped.mp3')]);
    playback.setCurrentSong(library.getSongByPath('/m/b.mp3'));
    batch.applyLibraryScanBatch({ songs: [song('/m/a.mp3', 'New A')] });
    vi.advanceTimersByTime(100);
    batch.applyLibraryScanBatch({ deleted_paths: ['/m/b.mp3'] });
    vi.advanceTimersByTime(19);
    expect(library.getSongByPath('/m/a.mp3')?.title).toBe('/m/a.mp3');
    vi.advanceTimersByTime(1);
    expect(library.canonicalSongs.map((s) => s.title)).toEqual(['New A']);
    expect(library.sourceSongPaths).toEqual(['/m/a.mp3']);
    expect(playback.playQueue.map((s) => s.path)).toEqual(['/m/a.mp3', '/tmp/dropped.mp3']);
    expect(playback.currentSong).toBeNull();
    vi.useRealTimers();
  });
});

describe('library records', () => {
  const base = {
    id: 1, name: 'a.mp3', title: 'A', path: '/m/a.mp3', artist: 'X', artist_names: ['X'], effective_artist_names: ['X'],
    album: 'Al', album_artist: 'X', album_key: 'al::x', track_number: '01', disc_number: '1', is_various_artists_album: false,
    collapse_artist_credits: false, duration: 200, bitrate: 320, sample_rate: 44100, bit_depth: 16, format: 'mp3',
    added_at: 10, file_modified_at: 20, cover_thumb_path: '/c/1.jpg', codec: 'mp3', container: 'mp3',
  } as LibrarySong;
  it.each([
    ['id', 2], ['name', 'b.mp3'], ['title', 'B'], ['artist', 'Y'], ['artist_names', ['X', 'Y']],
    ['effective_artist_names', ['Y']], ['album', 'Al 2'], ['album_artist', 'Y'], ['album_key', 'al2::y'],
    ['track_number', '02'], ['disc_number', '2'], ['is_various_artists_album', true], ['collapse_artist_credits', true],
    ['duration', 201], ['bitrate', 128], ['sample_rate', 48000], ['bit_depth', 24], ['format', 'flac'],
    ['added_at', 11], ['file_modified_at', 21], ['bitrate', null], ['track_number', null],
    ['codec', 'alac'], ['container', 'mov'], ['codec', null],
  ] as const)('a newer %s is taken into the known record', (field, value) => {
    const records = new SongRecords();
    records.upsert({ ...base });
    expect(records.upsert({ ...base, artist_names: [...base.artist_names] })).toBe(false);
    expect(records.upsert({ ...base, [field]: value })).toBe(true);
    expect(records.get('/m/a.mp3')).toEqual({ ...base, [field]: value });
  });

  it('adopts a first answer: its songs become the records, a repeated or missing path is left out', () => {
    const records = new SongRecords();
    const a = { ...base, artist_names: ['X', 'Y'] };
    const b = { ...base, path: '/m/b.mp3', artist_names: ['X', 'Y'] };
    const answer = [a, { ...base, title: 'Again' }, { ...base, path: '' }, null, b] as unknown as LibrarySong[];
    expect(records.upsertAll(answer, true)).toEqual({ paths: ['/m/a.mp3', '/m/b.mp3'], changed: true });
    expect(records.get('/m/a.mp3')).toBe(a);
    expect(records.get('/m/a.mp3')!.title).toBe('A');
    expect(records.get('/m/b.mp3')!.artist_names).toBe(a.artist_names);
    // A later answer updates the records it finds.
    expect(records.upsertAll([{ ...base, title: 'B' }], true)).toEqual({ paths: ['/m/a.mp3'], changed: true });
    expect(records.get('/m/a.mp3')).toBe(a);
    expect(a.title).toBe('B');
  });

  it('keeps the first value of other fields and shares equal lists between records', () => {
    const records = new SongRecords();
    records.upsert({ ...base });
    expect(records.upsert({ ...base, cover_thumb_path: '/c/2.jpg' })).toBe(false);
    expect(records.get('/m/a.mp3')!.cover_thumb_path).toBe('/c/1.jpg');
    records.upsert({ ...base, path: '/m/b.mp3', artist_names: ['X', 'Y'] });
    records.upsert({ ...base, artist_names: ['X', 'Y'] });
    expect(records.get('/m/a.mp3')!.artist_names).toBe(records.get('/m/b.mp3')!.artist_names);
  });


  it('keeps one record per path, reuses equal path lists and updates only known fields', () => {
    setActivePinia(createPinia());
    const library = useLibraryStore();
    const a = { ...song('/m/a.mp3'), artist: 'X', artist_names: ['X'], cover_thumb_path: '/c/1.jpg' } as LibrarySong;
    library.setCanonicalSongs([a, song('/m/b.mp3'), a]);
    const paths = library.canonicalSongPaths;
    expect(paths).toEqual(['/m/a.mp3', '/m/b.mp3']);
    const version = library.songVersion;
    library.setSourceSongs([song('/m/a.mp3'), song('/m/b.mp3')].map((s) => ({ ...s, ...library.getSongByPath(s.path) })));
    expect(library.sourceSongPaths).toBe(paths);
    expect(library.songVersion).toBe(version);
    library.setCanonicalSongs([{ ...a, title: 'Renamed', cover_thumb_path: '/c/2.jpg', artist_names: ['X'] }, song('/m/b.mp3')]);
    expect(library.canonicalSongPaths).toBe(paths);
    expect(library.getSongByPath('/m/a.mp3')).toMatchObject({ title: 'Renamed', cover_thumb_path: '/c/1.jpg' });
    expect(library.songVersion).toBe(version + 1);
    const other = { ...song('/m/c.mp3'), artist: 'X' } as LibrarySong;
    library.setCanonicalSongs([other]);
    library.setSourceSongs([other]);
    expect(library.getSongByPath('/m/a.mp3')).toBeNull();
    expect(library.getSongByPath('/m/c.mp3')!.artist).toBe('X');
  });
});
