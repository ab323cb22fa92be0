// The library store over the bridge, on libraries seeded with the sqlite3 shell before start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, existsSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';
import { sqlite, q, withSeeded as withApp } from './lib/seeded.mjs';

const SCHEMA_QUERY = "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex_%' ORDER BY type, name";

test('a new library.db holds exactly the tables and named indexes; a second start changes nothing', async () => {
  await withApp(null, async (app) => {
    const listing = sqlite(app.db, SCHEMA_QUERY).split('\n');
    assert.deepEqual(listing, [
      'index idx_play_history_event_played_at', 'index idx_play_history_played_at', 'index idx_play_history_song_id', 'index idx_play_history_song_path',
      'index idx_recent_plays_played_at',
      'index idx_song_artists_artist_id', 'index idx_song_stats_play_count', 'index idx_song_stats_play_time_ms',
      'index idx_songs_added_at', 'index idx_songs_album_artist', 'index idx_songs_album_key',
      'table artists', 'table daily_stats', 'table daily_unique_artist_entries', 'table daily_unique_song_entries', 'table file_moves',
      'table global_stats', 'table hourly_stats', 'table imported_exports_log', 'table library_folders',
      'table play_history', 'table recent_plays', 'table sidebar_folders', 'table song_artists', 'table song_stats',
      'table songs', 'table statistics_meta',
    ]);
    assert.equal(sqlite(app.db, "SELECT group_concat(name, ',') FROM pragma_table_info('play_history')"),
      'id,song_path,played_at,event,played_seconds,song_id');
    const full = "SELECT group_concat(type || name || COALESCE(sql, ''), '|') FROM (SELECT * FROM sqlite_master ORDER BY name)";
    const before = sqlite(app.db, full);
    await app.stop();
    const again = await startApp({ home: app.home });
    await again.stop();
    assert.equal(sqlite(app.db, full), before);
  });
});

test('an old-layout database is migrated at start', async () => {
  const home = tempDir();
  const dataDir = join(home, '.local', 'share', 'com.nuvix.tavroplayer');
  mkdirSync(dataDir, { recursive: true });
  const song = join(home, 'song.mp3');
  writeFileSync(song, 'x');
  sqlite(join(dataDir, 'library.db'), `
    CREATE TABLE library_folders (folder TEXT PRIMARY KEY, added_at INTEGER);
    INSERT INTO library_folders VALUES ('/old', 1);
    CREATE TABLE sidebar_folders (path TEXT PRIMARY KEY, added_at INTEGER);
    INSERT INTO sidebar_folders VALUES ('/pinned', 42);
    CREATE TABLE songs (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, title TEXT, artist TEXT, album TEXT, duration INTEGER, cover_path TEXT, added_at INTEGER);
    INSERT INTO songs (path, title, added_at) VALUES (${q(song)}, 'Real', 5), ('/gone/x.mp3', 'Gone', 7);`);
  const app = await startApp({ home });
  try {
    assert.deepEqual(await app.invoke('get_library_folders'), [{ path: '/pinned', song_count: 0 }]);
    const songs = await app.invoke('get_library_songs_cached');
    assert.deepEqual(songs.map((s) => [s.title, s.codec]), [['Real', null], ['Gone', null]]);
    const real = songs.find((s) => s.title === 'Real');
    assert.notEqual(real.added_at, 5, 'added_at taken from the file');
    assert.ok(Math.abs(real.added_at - Date.now() / 1000) < 120);
    assert.equal(songs.find((s) => s.title === 'Gone').added_at, 7, 'a missing file keeps its added_at');
    const cols = sqlite(join(dataDir, 'library.db'), "SELECT group_concat(name, ',') FROM pragma_table_info('songs')");
    assert.ok(cols.startsWith('id,path,title,artist,album,duration,cover_path,added_at,bitrate,cover_thumb_path,'), cols);
    assert.ok(cols.endsWith(',codec,file_size,track_number,disc_number,file_modified_at'), cols);
  } finally {
    await app.stop();
    removeDir(home);
  }
});

const SONGS_SEED = `
INSERT INTO songs (id, path, title, artist, album, album_artist, added_at, file_modified_at, duration, bit_depth, track_number, artist_names)
VALUES
 (1, '/x/music/b.mp3', 'banana', 'Zed', 'Fruit', NULL, 30, 1, 5000000000, 256, '03', '["Zed"]'),
 (2, '/x/music/A.mp3', 'Apple', '', NULL, NULL, NULL, 3, -5, 24, NULL, NULL),
 (3, '/x/music/rock/a.mp3', 'Cherry', 'abba', 'Fruit', NULL, 10, 2, 215, NULL, NULL, '["abba","Zed"]'),
 (4, '/x/Music/x.mp3', 'Top 50 Hits', 'Vera', NULL, NULL, 20, NULL, NULL, NULL, NULL, NULL),
 (5, '/x/music/e1.mp3', 'Écho', NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL),
 (6, '/x/music/e2.mp3', 'écho abc', NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL);
INSERT INTO songs (path, duration) VALUES ('/x/music/bad.mp3', 'abc');
INSERT INTO artists (id, name) VALUES (1, 'Zed'), (2, 'abba'), (3, 'Orphan');
INSERT INTO song_artists VALUES (1, 1, 0), (3, 2, 0), (3, 1, 1);
INSERT INTO library_folders VALUES ('/x/music', 2), ('/x/music/rock', 1), ('/x/Music', 3);
`;

test('song list, all-songs view and folder view answer with the exact records and orders', async () => {
  await withApp(SONGS_SEED, async (app) => {
    const songs = await app.invoke('get_library_songs_cached');
    assert.deepEqual(songs.map((s) => s.name), ['A.mp3', 'a.mp3', 'b.mp3', 'e1.mp3', 'e2.mp3', 'x.mp3']);
    const b = songs.find((s) => s.id === 1);
    assert.deepEqual(Object.keys(b), ['id', 'name', 'title', 'path', 'artist', 'artist_names', 'effective_artist_names',
      'album', 'album_artist', 'album_key', 'is_various_artists_album', 'collapse_artist_credits', 'duration',
      'cover_thumb_path', 'bitrate', 'sample_rate', 'bit_depth', 'format', 'track_number', 'disc_number', 'added_at',
      'file_modified_at', 'codec', 'container']);
    assert.equal(b.duration, 4294967295);
    assert.equal(b.bit_depth, null);
    assert.equal(b.track_number, '03');
    assert.deepEqual(b.artist_names, ['Zed']);
    assert.equal(songs.find((s) => s.id === 2).duration, 0);

    // The page's calls ask for the compact form: the same records, key for key, in the same order.
    const compact = async (command, args = {}) => {
      const res = await fetch(`${app.url}invoke/${command}`, { method: 'POST', body: JSON.stringify(args),
        headers: app.headers({ 'Content-Type': 'application/json', 'X-Tavro-Answer': 'rows' }) });
      return res.json();
    };
    const { rows: form } = await compact('get_library_songs_cached');
    assert.deepEqual(form.others, []);
    // A text or list column's row holds a new value, which joins the column's table, or the
    // index of one in it.
    const tables = new Map([...form.texts, ...form.lists].map((c) => [c, []]));
    const rebuilt = form.rows.map((r) => Object.fromEntries(form.keys.map((k, i) => {
      const table = tables.get(i);
      if (table && typeof r[i] === 'number') return [k, table[r[i]]];
      if (table && r[i] !== null) table.push(r[i]);
      return [k, r[i]];
    })));
    assert.ok(form.rows.some((r) => form.texts.some((c) => typeof r[c] === 'number')), 'a repeated text goes as its index');
    assert.equal(JSON.stringify(rebuilt), JSON.stringify(songs));
    // A list of paths has no such form.
    assert.deepEqual(await compact('get_library_song_paths_for_all_view', { sortMode: 'title' }),
      { ok: await app.invoke('get_library_song_paths_for_all_view', { sortMode: 'title' }) });

    const all = (args) => app.invoke('get_library_song_paths_for_all_view', args);
    // A NULL title sorts by its path; É and é sort after ASCII letters.
    assert.deepEqual(await all({ sortMode: 'title' }), ['/x/music/bad.mp3', '/x/music/A.mp3', '/x/music/b.mp3',
      '/x/music/rock/a.mp3', '/x/Music/x.mp3', '/x/music/e1.mp3', '/x/music/e2.mp3']);
    const newest = ['/x/music/b.mp3', '/x/Music/x.mp3', '/x/music/rock/a.mp3'];
    assert.deepEqual((await all({ sortMode: 'added_at' })).slice(0, 3), newest);
    assert.deepEqual((await all({ sortMode: 'added_at_asc' })).slice(-3), [...newest].reverse());
    assert.deepEqual((await all({ sortMode: 'file_modified_at' })).slice(0, 3), ['/x/music/A.mp3', '/x/music/rock/a.mp3', '/x/music/b.mp3']);
    assert.deepEqual((await all({ sortMode: 'file_modified_at_asc' })).slice(-3), ['/x/music/b.mp3', '/x/music/rock/a.mp3', '/x/music/A.mp3']);
    const byArtist = await all({ sortMode: 'artist' });
    assert.deepEqual(byArtist.slice(0, 1), ['/x/music/rock/a.mp3']);
    assert.equal(byArtist.at(-1), '/x/music/b.mp3', 'Zed last; blank artists sort as Unknown');

    assert.deepEqual(await all({ query: '50%', sortMode: 'title' }), ['/x/Music/x.mp3']);
    assert.deepEqual(await all({ query: 'a_c', sortMode: 'title' }), ['/x/music/e2.mp3']);
    assert.deepEqual(await all({ query: 'É', sortMode: 'title' }), ['/x/music/e2.mp3']);
    assert.deepEqual(await all({ query: null, artistFilter: ' ZED ', sortMode: 'title' }), ['/x/music/b.mp3', '/x/music/rock/a.mp3']);
    assert.deepEqual(await all({ albumFilter: 'FRUIT::zed', sortMode: 'title' }), ['/x/music/b.mp3']);
    assert.deepEqual(await all({ albumFilter: 'unknown::unknown', query: 'apple', sortMode: 'title' }), ['/x/music/A.mp3']);
    const bad = await app.call('get_library_song_paths_for_all_view', { sortMode: 'Title' });
    assert.match(bad.error, /sortMode/);
    assert.match(bad.error, /unknown variant `Title`/);

    const folder = (args) => app.invoke('get_library_song_paths_for_folder_view', args);
    assert.deepEqual(await folder({ folderPath: '/x/music', sortMode: 'name' }),
      ['/x/music/A.mp3', '/x/music/b.mp3', '/x/music/bad.mp3', '/x/music/e1.mp3', '/x/music/e2.mp3']);
    assert.deepEqual(await folder({ folderPath: '/x/music/', query: 'É', sortMode: 'title' }), ['/x/music/e1.mp3', '/x/music/e2.mp3']);
    assert.deepEqual(await folder({ folderPath: '/x/Music', sortMode: 'added_at' }), ['/x/Music/x.mp3']);
    assert.deepEqual(await folder({ folderPath: '/x/music', sortMode: 'added_at' }), ['/x/music/b.mp3', '/x/music/A.mp3', '/x/music/bad.mp3', '/x/music/e1.mp3', '/x/music/e2.mp3']);
    const missing = await app.call('get_library_song_paths_for_folder_view', { sortMode: 'name' });
    assert.match(missing.error, /folderPath/);
  });
});

test('catalogs, folders and removal', async () => {
  await withApp(SONGS_SEED, async (app) => {
    assert.deepEqual(await app.invoke('get_library_artist_catalog'), [
      { name: 'abba', count: 1, firstSongPath: '/x/music/rock/a.mp3' },
      { name: 'Zed', count: 2, firstSongPath: '/x/music/b.mp3' },
    ]);
    const albums = await app.invoke('get_library_album_catalog');
    assert.deepEqual(albums.map((a) => Object.keys(a)), albums.map(() => ['key', 'name', 'count', 'artist', 'firstSongPath']));
    const unknown = albums.find((a) => a.key === 'unknown::unknown');
    assert.deepEqual(unknown, { key: 'unknown::unknown', name: 'Unknown', count: 4, artist: 'Unknown', firstSongPath: '/x/music/e1.mp3' });
    assert.equal(albums.filter((a) => a.key === 'unknown::unknown').length, 1);
    assert.deepEqual((await app.invoke('get_library_song_paths_by_album', { albumKey: 'unknown::unknown' })).length, 4);
    assert.deepEqual(await app.invoke('get_library_song_paths_by_artist', { artistName: 'ZED' }), ['/x/music/b.mp3', '/x/music/rock/a.mp3']);
    assert.deepEqual(await app.invoke('get_library_song_paths_by_artist', { artistName: ' Zed' }), []);

    assert.deepEqual(await app.invoke('get_library_folders'), [
      { path: '/x/Music', song_count: 1 },
      { path: '/x/music', song_count: 6 },
      { path: '/x/music/rock', song_count: 1 },
    ]);
    // Nested: the rock song stays (and with it abba); the /x/Music song stays; Orphan is swept.
    assert.equal(await app.invoke('remove_library_folder', { path: '/x/music' }), null);
    assert.deepEqual(await app.invoke('get_library_folders'), [
      { path: '/x/Music', song_count: 1 },
      { path: '/x/music/rock', song_count: 1 },
    ]);
    const left = (await app.invoke('get_library_songs_cached')).map((s) => s.path).sort();
    assert.deepEqual(left, ['/x/Music/x.mp3', '/x/music/rock/a.mp3']);
    assert.equal(sqlite(app.db, "SELECT group_concat(name, ',') FROM (SELECT name FROM artists ORDER BY id)"), 'Zed,abba');

    await app.invoke('add_library_folder', { path: '/x/new' });
    assert.equal((await app.invoke('get_library_folders'))[0].path, '/x/new');

    // A failing DELETE rolls the whole removal back.
    sqlite(app.db, "CREATE TRIGGER refuse BEFORE DELETE ON songs BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
    const r = await app.call('remove_library_folder', { path: '/x/music/rock' });
    assert.deepEqual(r, { error: "delete failed for '/x/music/rock/a.mp3': refused by test" });
    assert.equal((await app.invoke('get_library_folders')).length, 3);
    sqlite(app.db, 'DROP TRIGGER refuse');
  });
});

test('sidebar folders, folder trees and clearing all data', async () => {
  const home = tempDir();
  const lib = join(home, 'lib');
  for (const d of ['b', 'A/deep', 'a']) mkdirSync(join(lib, d), { recursive: true });
  const real = realpathSync(lib);
  const seed = `
    INSERT INTO songs (path, added_at) VALUES (${q(join(real, 'A/deep/01.mp3'))}, 1), (${q(join(real, 'b.mp3'))}, 2);
    INSERT INTO library_folders VALUES (${q(real)}, 1);
    INSERT INTO global_stats (id, total_play_count) VALUES (1, 7);
    INSERT INTO song_stats (strict_identity_key) VALUES ('k');`;
  await withApp(seed, async (app) => {
    const tree = await app.invoke('get_library_hierarchy');
    assert.equal(tree.length, 1);
    assert.deepEqual(Object.keys(tree[0]), ['name', 'path', 'children', 'child_count', 'children_loaded', 'song_count', 'cover_song_path', 'is_expanded']);
    assert.equal(tree[0].name, 'lib');
    assert.equal(tree[0].song_count, 2);
    assert.equal(tree[0].cover_song_path, join(real, 'A/deep/01.mp3'));
    assert.deepEqual(tree[0].children.map((c) => [c.name, c.child_count, c.children_loaded]), [['A', 1, false], ['a', 0, true], ['b', 0, true]]);
    const kids = await app.invoke('get_folder_children', { folderPath: join(lib, 'A') + '/' });
    assert.deepEqual(kids.map((k) => [k.name, k.path, k.song_count]), [['deep', join(real, 'A/deep'), 1]]);
    const gone = await app.call('get_folder_children', { folderPath: join(lib, 'missing') });
    assert.deepEqual(gone, { error: 'No such file or directory (os error 2)' });

    assert.deepEqual(await app.invoke('get_sidebar_folders'), []);
    await app.invoke('add_sidebar_folder', { path: lib + '/' });
    await app.invoke('add_sidebar_folder', { path: '/nowhere/Pinned' });
    const pinned = await app.invoke('get_sidebar_folders');
    assert.deepEqual(new Set(pinned.map((p) => JSON.stringify(p))), new Set([
      JSON.stringify({ path: real, name: 'lib' }), JSON.stringify({ path: '/nowhere/Pinned', name: 'Pinned' })]));
    assert.deepEqual((await app.invoke('get_sidebar_hierarchy')).map((n) => n.path), [real]);
    await app.invoke('remove_sidebar_folder', { path: '/nowhere/pinned' });
    assert.equal((await app.invoke('get_sidebar_folders')).length, 2, 'removal compares exactly');
    await app.invoke('remove_sidebar_folder', { path: '/nowhere/Pinned' });
    assert.equal((await app.invoke('get_sidebar_folders')).length, 1);

    mkdirSync(join(app.dataDir, 'covers', 'thumbs'), { recursive: true });
    writeFileSync(join(app.dataDir, 'covers', 'thumbs', 'x.jpg'), 'x');
    assert.equal(await app.invoke('clear_all_app_data'), null);
    assert.equal(await app.invoke('clear_all_app_data'), null);
    assert.ok(!existsSync(join(app.dataDir, 'covers')));
    for (const t of ['songs', 'artists', 'song_artists', 'library_folders', 'sidebar_folders', 'play_history']) {
      assert.equal(sqlite(app.db, `SELECT COUNT(*) FROM ${t}`), '0', t);
    }
    assert.equal(sqlite(app.db, 'SELECT total_play_count FROM global_stats'), '7');
    assert.equal(sqlite(app.db, 'SELECT COUNT(*) FROM song_stats'), '1');
    assert.deepEqual(await app.invoke('get_library_hierarchy'), []);
  }, { home });
});

test('an empty or blank folder path is refused by both adds, and nothing is stored', async () => {
  await withApp(null, async (app) => {
    for (const command of ['add_library_folder', 'add_sidebar_folder']) {
      for (const path of ['', ' ', '\t\n', '\u3000 ']) {
        assert.deepEqual(await app.call(command, { path }), { error: 'Folder path cannot be empty' }, `${command} ${JSON.stringify(path)}`);
      }
    }
    assert.deepEqual(await app.invoke('get_library_folders'), []);
    assert.deepEqual(await app.invoke('get_sidebar_folders'), []);
  });
});
