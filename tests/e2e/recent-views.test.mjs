// The recent and favourite pages over the bridge, on libraries seeded with the sqlite3 shell:
// the stored recent list, the catalogs, the song-path views and the two format figures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, symlinkSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { tempDir } from './lib/harness.mjs';
import { sqlite, q, withSeeded } from './lib/seeded.mjs';

// "path time seconds event" of every history row, in insertion order.
const history = (app) => sqlite(app.db,
  "SELECT song_path || ' ' || played_at || ' ' || played_seconds || ' ' || event FROM play_history ORDER BY id")
  .split('\n').filter(Boolean);

test('one file however it is written: one recent row; removing and clearing keep the listens', async () => {
  const home = realpathSync(tempDir());
  mkdirSync(join(home, 'music', 'album'), { recursive: true });
  const a = join(home, 'music', 'album', 'a.flac');
  const b = join(home, 'music', 'album', 'b.flac');
  writeFileSync(a, 'a');
  writeFileSync(b, 'b');
  symlinkSync(join(home, 'music'), join(home, 'linked'));
  const seed = `
    INSERT INTO songs (id, path, title) VALUES (1, ${q(a)}, 'A'), (2, ${q(b)}, 'B');
    INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) VALUES
      (${q(a)}, 1, 10, 120, 'play'), (${q(b)}, 2, 11, 60, 'play');`;
  await withSeeded(seed, async (app) => {
    // The player runs in its home, so the relative spelling resolves there.
    const spellings = [
      { songPath: 'music/album/a.flac', playedAt: 100 },
      { songPath: join(home, 'music', '..', 'music', 'album', 'a.flac'), playedAt: 300 },
      { songPath: join(home, 'linked', 'album', 'a.flac'), playedAt: 200 },
      { songPath: join(home, 'music', 'album', 'none.flac'), playedAt: 400 },
      { songPath: '', playedAt: 500 },
      { songPath: b, playedAt: 50 },
    ];
    assert.equal(await app.invoke('import_recent_history', { entries: spellings }), null);
    assert.deepEqual(history(app), [
      `${a} 10 120 play`, `${b} 11 60 play`, `${a} 300 0 recent`, `${b} 50 0 recent`]);
    assert.deepEqual(await app.invoke('get_recent_history'), [
      { songPath: a, playedAt: 300000 }, { songPath: b, playedAt: 50000 }]);
    assert.deepEqual(await app.invoke('get_recent_song_paths_view', { recentEntries: spellings, sortMode: 'title' }),
      [a, b]);
    assert.deepEqual(await app.invoke('get_favorite_song_paths_view', {
      favoritePaths: ['linked/album/a.flac', a], sortMode: 'title' }), [a, a]);

    assert.equal(await app.invoke('remove_from_recent_history', { songPaths: ['linked/album/../album/a.flac', '/m/none'] }), null);
    assert.deepEqual(history(app), [`${a} 10 120 play`, `${b} 11 60 play`, `${b} 50 0 recent`]);
    assert.equal(await app.invoke('clear_recent_history'), null);
    assert.equal(await app.invoke('clear_recent_history'), null);
    assert.deepEqual(history(app), [`${a} 10 120 play`, `${b} 11 60 play`]);
    assert.deepEqual(await app.invoke('get_recent_history'), []);
  }, { home });
});

test('empty lists answer at once', async () => {
  await withSeeded(`INSERT INTO songs (id, path) VALUES (1, '/m/a.mp3');`, async (app) => {
    const cases = [
      ['import_recent_history', { entries: [] }, null],
      ['remove_from_recent_history', { songPaths: [] }, null],
      ['get_recent_album_catalog', { recentEntries: [] }, []],
      ['get_favorite_album_catalog', { favoritePaths: [] }, []],
      ['get_favorite_artist_catalog', { favoritePaths: [] }, []],
      ['get_recent_playlist_catalog', { playlists: [], recentEntries: [{ songPath: '/m/a.mp3', playedAt: 1 }] }, []],
      ['get_recent_playlist_catalog', { playlists: [{ id: 'p', name: 'P', songPaths: ['/m/a.mp3'] }], recentEntries: [] }, []],
      ['get_recent_song_paths_view', { recentEntries: [], sortMode: 'title' }, []],
      ['get_favorite_song_paths_view', { favoritePaths: [], sortMode: 'artist', detailFilterType: 'album', detailFilterValue: 'x' }, []],
    ];
    for (const [command, args, expected] of cases) {
      assert.deepEqual(await app.invoke(command, args), expected, command);
    }
    assert.equal(sqlite(app.db, 'SELECT COUNT(*) FROM play_history'), '0');
  });
});

const CATALOG_SONGS = `
  INSERT INTO songs (id, path, title, album, album_artist, artist, album_key, artist_names, effective_artist_names) VALUES
    (1, '/m/k1.mp3', 'k1', 'One', NULL, 'zed', 'shared', NULL, NULL),
    (2, '/m/k2.mp3', 'k2', 'Two', NULL, 'Q', 'shared', NULL, NULL),
    (3, '/m/a1.mp3', 'a1', 'Zulu', NULL, 'Owls', NULL, NULL, '["Owls", "Guest"]'),
    (4, '/m/a2.mp3', 'a2', 'Zulu', 'Owls', 'Guest', '', NULL, NULL),
    (5, '/m/b1.mp3', 'b1', 'Alpha', NULL, 'ÉTÉ', NULL, '["ÉTÉ"]', '["ÉTÉ"'),
    (6, '/m/u.mp3', 'u', ' ', '', '　', NULL, NULL, NULL),
    (7, '/m/c.mp3', 'c', 'Alpha', NULL, 'abc', NULL, '["abc", "ABC", "abc"]', '[]');`;

test('the four catalogs, case by case', async () => {
  const album = (key, name, artist, playedAt, firstSongPath) => ({ key, name, artist, playedAt, firstSongPath });
  const fav = (key, name, count, artist, firstSongPath) => ({ key, name, count, artist, firstSongPath });
  const artist = (name, count, firstSongPath) => ({ name, count, firstSongPath });
  const recent = (pairs) => pairs.map(([songPath, playedAt]) => ({ songPath, playedAt }));
  const cases = [
    ['newest play of an album wins; the first element keeps its name and artist',
      'get_recent_album_catalog', { recentEntries: recent([['/m/k1.mp3', 100], ['/m/k2.mp3', 200], ['/m/none', 999]]) },
      [album('shared', 'One', 'zed', 200, '/m/k2.mp3')]],
    ['on equal times the earlier element wins; blank tags give Unknown',
      'get_recent_album_catalog', { recentEntries: recent([['/m/a1.mp3', 50], ['/m/a2.mp3', 50], ['/m/u.mp3', -3], ['', 9]]) },
      [album('zulu::owls', 'Zulu', 'Owls', 50, '/m/a1.mp3'), album('unknown::unknown', 'Unknown', 'Unknown', -3, '/m/u.mp3')]],
    ['no library song among the entries', 'get_recent_album_catalog', { recentEntries: recent([['/m/none', 1]]) }, []],
    ['favourite albums: a path listed twice counts twice; ties go by artist, not album name',
      'get_favorite_album_catalog', { favoritePaths: ['/m/u.mp3', '/m/k1.mp3', '/m/a1.mp3', '/m/k2.mp3', '/m/a2.mp3', '/m/b1.mp3', '/m/b1.mp3', '/m/none'] },
      [fav('zulu::owls', 'Zulu', 2, 'Owls', '/m/a1.mp3'), fav('shared', 'One', 2, 'zed', '/m/k1.mp3'),
        fav('alpha::ÉtÉ', 'Alpha', 2, 'ÉTÉ', '/m/b1.mp3'), fav('unknown::unknown', 'Unknown', 1, 'Unknown', '/m/u.mp3')]],
    ['favourite artists: effective names first, malformed lists fall through, case makes two names',
      'get_favorite_artist_catalog', { favoritePaths: ['/m/a1.mp3', '/m/a2.mp3', '/m/b1.mp3', '/m/u.mp3', '/m/c.mp3'] },
      [artist('abc', 2, '/m/c.mp3'), artist('Guest', 2, '/m/a1.mp3'), artist('ABC', 1, '/m/c.mp3'),
        artist('Owls', 1, '/m/a1.mp3'), artist('Unknown', 1, '/m/u.mp3'), artist('ÉTÉ', 1, '/m/b1.mp3')]],
    ['playlists: newest play first, ties in argument order, unplayed and empty lists left out',
      'get_recent_playlist_catalog', {
        playlists: [
          { id: 'p1', name: 'Three', songPaths: ['/m/never', '/m/x', '/m/never'] },
          { id: 'p2', name: 'Empty', songPaths: [] },
          { id: 'p3', name: 'Tie', songPaths: ['/m/y'] },
          { id: 'p4', name: 'Zero', songPaths: ['/m/z'] },
          { id: 'p5', name: 'Newest', songPaths: ['/m/w', '/m/x'] },
        ],
        recentEntries: recent([['/m/x', 100], ['/m/y', 500], ['/m/x', 500], ['/m/z', 0], ['/m/w', 900]]),
      },
      [{ id: 'p5', name: 'Newest', count: 2, playedAt: 900, firstSongPath: '/m/w' },
        { id: 'p1', name: 'Three', count: 3, playedAt: 500, firstSongPath: '/m/never' },
        { id: 'p3', name: 'Tie', count: 1, playedAt: 500, firstSongPath: '/m/y' }]],
    ['playlists whose plays are all at 0 or before', 'get_recent_playlist_catalog',
      { playlists: [{ id: 'p', name: 'P', songPaths: ['/m/x'] }], recentEntries: recent([['/m/x', 0]]) }, []],
  ];
  await withSeeded(CATALOG_SONGS, async (app) => {
    for (const [what, command, args, expected] of cases) {
      assert.deepEqual(await app.invoke(command, args), expected, what);
    }
    // The records' keys in their order.
    const [first] = await app.invoke('get_recent_album_catalog', { recentEntries: recent([['/m/k1.mp3', 1]]) });
    assert.deepEqual(Object.keys(first), ['key', 'name', 'artist', 'playedAt', 'firstSongPath']);
    const [favorite] = await app.invoke('get_favorite_album_catalog', { favoritePaths: ['/m/k1.mp3'] });
    assert.deepEqual(Object.keys(favorite), ['key', 'name', 'count', 'artist', 'firstSongPath']);
  });
});

test('the six orders, the search and the detail filters of both views', async () => {
  const seed = `
    INSERT INTO songs (id, path, title, artist, album, added_at, file_modified_at) VALUES
      (1, '/m/1.mp3', 'Zebra', 'beta', 'Rock Ballads', 300, 100),
      (2, '/m/2.mp3', 'Éclair', 'Alpha', 'Best Of', NULL, 300),
      (3, '/m/b.mp3', NULL, NULL, NULL, 200, NULL),
      (4, '/m/4.mp3', 'Apple', 'alpha', 'Best Of', 200, 200),
      (5, '/m/5.mp3', 'Cherry', 'Beta', NULL, 100, 200),
      (6, '/m/6.mp3', '  ', 'Night Owls', 'Best Of', 50, 50);`;
  const paths = ['/m/1.mp3', '/m/2.mp3', '/m/b.mp3', '/m/4.mp3', '/m/5.mp3', '/m/6.mp3', '/m/none.mp3'];
  const orders = [
    ['title', [6, 4, 3, 5, 1, 2]], // a blank title sorts by the file name, "6.mp3"
    ['artist', [3, 4, 2, 5, 1, 6]],
    ['added_at', [1, 4, 3, 5, 6, 2]],
    ['added_at_asc', [2, 6, 5, 4, 3, 1]],
    ['file_modified_at', [2, 4, 5, 1, 6, 3]],
    ['file_modified_at_asc', [3, 6, 1, 4, 5, 2]],
  ];
  const name = (n) => (n === 3 ? '/m/b.mp3' : `/m/${n}.mp3`);
  await withSeeded(seed, async (app) => {
    const recentEntries = paths.map((songPath, i) => ({ songPath, playedAt: i }));
    for (const [sortMode, expected] of orders) {
      const want = expected.map(name);
      assert.deepEqual(await app.invoke('get_favorite_song_paths_view', { favoritePaths: paths, sortMode }), want, sortMode);
      assert.deepEqual(await app.invoke('get_recent_song_paths_view', { recentEntries, sortMode, query: null }), want, sortMode);
    }
    const filters = [
      [{ query: 'rock' }, ['/m/1.mp3']],
      [{ query: ' \t ' }, ['/m/6.mp3', '/m/4.mp3', '/m/b.mp3', '/m/5.mp3', '/m/1.mp3', '/m/2.mp3']],
      [{ detailFilterType: ' Album ', detailFilterValue: 'best of::night owls' }, ['/m/6.mp3']],
      [{ detailFilterType: 'album', detailFilterValue: '   ' }, ['/m/6.mp3', '/m/4.mp3', '/m/b.mp3', '/m/5.mp3', '/m/1.mp3', '/m/2.mp3']],
      [{ detailFilterType: 'artist', detailFilterValue: 'alpha' }, ['/m/4.mp3']],
      [{ detailFilterType: 'genre', detailFilterValue: 'Rock', query: 'ALPHA' }, ['/m/4.mp3', '/m/2.mp3']],
    ];
    for (const [args, expected] of filters) {
      assert.deepEqual(await app.invoke('get_favorite_song_paths_view', { favoritePaths: paths, sortMode: 'title', ...args }),
        expected, JSON.stringify(args));
    }
    assert.deepEqual(await app.invoke('get_favorite_song_paths_view', { favoritePaths: ['/m/1.mp3', '/m/4.mp3', '/m/1.mp3'], sortMode: 'title' }),
      ['/m/4.mp3', '/m/1.mp3', '/m/1.mp3']);
    for (const command of ['get_recent_song_paths_view', 'get_favorite_song_paths_view']) {
      const r = await app.call(command, { recentEntries: [], favoritePaths: [], sortMode: 'Title' });
      assert.match(r.error, new RegExp(`\`sortMode\`.*\`${command}\`|\`${command}\`.*\`sortMode\``), command);
    }
  });
});

test('format families and quality classes', async () => {
  // format, container, codec, bit_depth, sample_rate, bitrate
  const rows = [
    "'m4a', 'mp4', 'alac', 24, 48000, 0", // the codec decides first: alac, hi-res
    "'flac', NULL, NULL, 24, 48000, 900", // flac and lossless: hi-res
    "'flac', NULL, NULL, 24, 44100, 900", // below 48000 Hz: super quality
    "'flac', NULL, NULL, 16, 96000, 900", // below 24 bits: super quality
    "'flac', NULL, NULL, NULL, 96000, 900", // no depth: super quality
    "'flac', NULL, '', 24, 96000, 256", // codec "": flac family, but not lossless: high quality
    "'flac', NULL, '', 24, 96000, 255", // ... and at 255 kbps: other
    "'mp3', NULL, 'mp3', 24, 96000, 256", // lossy above 255 kbps: high quality
    "'mp3', NULL, 'mp3', NULL, 44100, NULL", // no bitrate: other
    "'wav', 'wav', 'pcm', 16, 44100, 1411",
    "'aif', NULL, NULL, 16, 44100, 1411",
    "'ogg', 'ogg', 'vorbis', NULL, 44100, 192",
    "'m4b', 'mp4', 'aac', NULL, 44100, 128",
    "'opus', NULL, 'opus', NULL, 48000, 128",
    'NULL, NULL, NULL, NULL, NULL, NULL',
  ];
  const seed = rows.map((r, i) =>
    `INSERT INTO songs (path, format, container, codec, bit_depth, sample_rate, bitrate) VALUES ('/m/${i}', ${r});`).join('\n');
  await withSeeded(seed, async (app) => {
    assert.deepEqual(Object.entries(await app.invoke('get_format_distribution')),
      Object.entries({ flac: 6, mp3: 2, alac: 1, wav: 1, aiff: 1, aac: 1, ogg: 1, other: 2 }));
    assert.deepEqual(Object.entries(await app.invoke('get_quality_distribution')),
      Object.entries({ hires: 2, super_quality: 5, high_quality: 2, other: 6 }));
  });
  await withSeeded('', async (app) => {
    assert.deepEqual(await app.invoke('get_format_distribution'),
      { flac: 0, mp3: 0, alac: 0, wav: 0, aiff: 0, aac: 0, ogg: 0, other: 0 });
    assert.deepEqual(await app.invoke('get_quality_distribution'), { hires: 0, super_quality: 0, high_quality: 0, other: 0 });
  });
});
