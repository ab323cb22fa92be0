// Listening statistics over the bridge, on libraries seeded with the sqlite3 shell, with the
// player's local time in Kolkata (+05:30, so that hours and days are not UTC's).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { sqlite, withSeeded } from './lib/seeded.mjs';

const TZ = 'Asia/Kolkata';
const opts = { env: { TZ } };
const DAY = 86400;

const SONG_P = `INSERT INTO songs (id, path, title, artist, album, duration) VALUES (1, '/m/p.mp3', 'Blue Sky', 'ABC', '', 240);`;
const AGGREGATES = ['global_stats', 'song_stats', 'daily_stats', 'hourly_stats', 'daily_unique_song_entries',
  'daily_unique_artist_entries', 'recent_plays'];

const localHour = (ms) => Number(new Intl.DateTimeFormat('en-GB', { timeZone: TZ, hour: 'numeric', hourCycle: 'h23' }).format(ms));
const nowSeconds = () => Math.floor(Date.now() / 1000);
const listen = (listenedMs, extra = {}) => ({
  payload: { songPath: '/m/p.mp3', listenedMs, durationMs: 240000, title: 'Blue Sky', artist: 'ABC', album: '', trackNumber: null, ...extra },
});
// Every row of the history and of the seven aggregate tables.
const dump = (app) => ['play_history', ...AGGREGATES, 'statistics_meta']
  .map((t) => `${t}\n${sqlite(app.db, `SELECT * FROM ${t} ORDER BY 1, 2`)}`).join('\n');

test('the worked listen, as every range shows it', async () => {
  await withSeeded(SONG_P, async (app) => {
    const before = Date.now();
    assert.equal(await app.invoke('record_play', listen(235000, { title: ' Blue  Sky' })), null);
    const after = Date.now();
    assert.equal(sqlite(app.db, "SELECT strict_identity_key || ' ' || title FROM song_stats"), 'blue sky|abc||240000 Blue  Sky');
    // The day windows of the ranged ways end before the current second.
    await sleep(1100);
    // All first rebuilds the figures from the history, with the song's own tags.
    const all = await app.invoke('get_behavior_stats', { timeRange: { type: 'All' } });
    const hour = all.hour_distribution.indexOf(1);
    assert.ok([localHour(before), localHour(after)].includes(hour), `hour ${hour}`);
    const hours = new Array(24).fill(0);
    hours[hour] = 1;
    assert.deepEqual(all, {
      total_plays: 1, total_duration: 235,
      top_songs: [{ song_path: '/m/p.mp3', play_count: 1, value: 1 }],
      top_songs_by_duration: [{ song_path: '/m/p.mp3', play_count: 1, value: 235 }],
      top_artists: [{ artist: 'ABC', play_count: 1 }], top_albums: [],
      hour_distribution: hours, recent_activity: [0, 0, 0, 0, 0, 0, 235],
    });
    assert.deepEqual(Object.keys(all), ['total_plays', 'total_duration', 'top_songs', 'top_songs_by_duration',
      'top_artists', 'top_albums', 'hour_distribution', 'recent_activity']);
    for (const type of ['Days7', 'Days30', 'ThisYear']) {
      const ranged = await app.invoke('get_behavior_stats', { timeRange: { type, ignored: 1 } });
      assert.deepEqual(ranged, { ...all, top_songs_by_duration: [{ song_path: '/m/p.mp3', play_count: 0, value: 235 }] }, type);
    }
  }, opts);
});

test('listens around the thresholds, and what each one stores', async () => {
  await withSeeded(SONG_P, async (app) => {
    const cases = [
      // listenedMs, durationMs, trackNumber, full, skip, played_seconds, track
      [235000, 240000, '3/12', 1, 0, 235, '3'],
      [234999, 240000, 'A1', 0, 0, 234, 'NULL'],
      [30000, 240000, null, 0, 0, 30, 'NULL'],
      [29999, 240000, '07', 0, 1, 29, '7'],
      [1999, 0, null, 0, 0, 1, 'NULL'],
      [-5, 240000, null, 0, 0, 0, 'NULL'],
    ];
    for (const [i, [ms, duration, track, full, skip, seconds, stored]] of cases.entries()) {
      await app.invoke('record_play', listen(ms, { title: `T${i}`, durationMs: duration, trackNumber: track }));
      assert.equal(sqlite(app.db, `SELECT full_play_count || skip_count || ' ' || play_time_ms || ' ' || COALESCE(track_number, 'NULL') FROM song_stats WHERE title = 'T${i}'`),
        `${full}${skip} ${Math.max(ms, 0)} ${stored}`, `listen ${ms} of ${duration}`);
      assert.equal(sqlite(app.db, 'SELECT played_seconds FROM play_history ORDER BY id DESC LIMIT 1'), String(seconds));
    }
    assert.equal(sqlite(app.db, "SELECT total_play_count || ' ' || total_play_time_ms FROM global_stats"),
      `6 ${235000 + 234999 + 30000 + 29999 + 1999}`);
  }, opts);
});

test('each range counts the listens of its window only', async () => {
  const now = nowSeconds();
  const at = (back, seconds, songId = 1, event = 'play') =>
    `INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) VALUES ('/m/x', ${songId}, ${now - back}, ${seconds}, '${event}');`;
  const seed = `${SONG_P}
    INSERT INTO songs (id, path, artist, album) VALUES (2, '/m/q.mp3', ' Unknown Artist ', '未知歌手'), (3, '/m/gone.mp3', 'G', 'G');
    ${at(3600, 100)} ${at(3.5 * DAY, 50, 2)} ${at(10 * DAY, 20)} ${at(40 * DAY, 7, 2)} ${at(400 * DAY, 1000)}
    ${at(60, 500, 1, 'recent')} ${at(60, 800, 3)} DELETE FROM songs WHERE id = 3;`;
  await withSeeded(seed, async (app) => {
    const stats = (type) => app.invoke('get_behavior_stats', { timeRange: { type } });
    const d7 = await stats('Days7');
    assert.deepEqual([d7.total_plays, d7.total_duration], [2, 150]);
    assert.deepEqual(d7.top_songs, [{ song_path: '/m/p.mp3', play_count: 1, value: 1 }, { song_path: '/m/q.mp3', play_count: 1, value: 1 }]);
    assert.deepEqual(d7.top_songs_by_duration.map((e) => [e.song_path, e.value]), [['/m/p.mp3', 100], ['/m/q.mp3', 50]]);
    assert.deepEqual(d7.top_artists, [{ artist: 'ABC', play_count: 1 }]);
    assert.deepEqual(d7.top_albums, [{ album: '未知歌手', play_count: 1 }]);
    assert.deepEqual(d7.recent_activity, [0, 0, 0, 50, 0, 0, 100]);
    assert.equal(d7.hour_distribution.reduce((a, b) => a + b), 2);
    assert.equal(d7.hour_distribution[localHour((now - 3600) * 1000)] >= 1, true);
    const d30 = await stats('Days30');
    assert.deepEqual([d30.total_plays, d30.total_duration], [3, 170]);
    assert.deepEqual(d30.recent_activity, d7.recent_activity);
    const year = await stats('ThisYear');
    assert.deepEqual([year.total_plays, year.total_duration], [4, 177]);
    assert.deepEqual(year.top_songs.map((e) => [e.song_path, e.play_count]), [['/m/p.mp3', 2], ['/m/q.mp3', 2]]);
    assert.equal(sqlite(app.db, 'SELECT COUNT(*) FROM statistics_meta'), '0', 'the ranged ways run no rebuild');
    // All rebuilds from the history first: every listen of a library song, whenever it was.
    const all = await stats('All');
    assert.deepEqual([all.total_plays, all.total_duration], [5, 1177]);
    assert.deepEqual(all.top_artists, [{ artist: 'ABC', play_count: 3 }]);
    assert.deepEqual(all.top_albums, []);
    assert.equal(sqlite(app.db, 'SELECT value FROM statistics_meta'), '1');
  }, opts);
});

test('a day counts a new song on top of what it held', async () => {
  const today = new Intl.DateTimeFormat('en-CA', { timeZone: TZ }).format(Date.now());
  await withSeeded(`${SONG_P} INSERT INTO daily_stats VALUES ('${today}', 4, 1000, 10, 3);`, async (app) => {
    await app.invoke('record_play', listen(5000));
    await app.invoke('record_play', listen(5000));
    assert.equal(sqlite(app.db, "SELECT play_count || ' ' || unique_songs || ' ' || unique_artists FROM daily_stats"), '6 11 4');
  }, opts);
});

test('refusals and failures leave the tables as they were', async () => {
  await withSeeded(SONG_P, async (app) => {
    await app.invoke('record_play', listen(5000));
    let before = dump(app);
    assert.equal(await app.invoke('record_play', listen(5000, { songPath: '/m/missing.mp3' })), null);
    assert.equal(dump(app), before, 'an unknown path writes nothing');

    sqlite(app.db, `UPDATE global_stats SET total_play_time_ms = 9223372036854775000`);
    before = dump(app);
    assert.deepEqual(await app.call('record_play', listen(1000)),
      { error: 'adding 1000 to global_stats.total_play_time_ms would overflow its 64-bit integer' });
    assert.equal(dump(app), before);
    sqlite(app.db, `UPDATE global_stats SET total_play_time_ms = 0`);

    // A failure in the middle of a listen: the history row and the earlier steps go too.
    sqlite(app.db, `CREATE TRIGGER refuse BEFORE UPDATE ON hourly_stats BEGIN SELECT RAISE(ABORT, 'refused by test'); END;
      CREATE TRIGGER refuse_new BEFORE INSERT ON hourly_stats BEGIN SELECT RAISE(ABORT, 'refused by test'); END;`);
    before = dump(app);
    assert.deepEqual(await app.call('record_play', listen(1000)), { error: 'refused by test' });
    assert.equal(dump(app), before);
    sqlite(app.db, 'DROP TRIGGER refuse; DROP TRIGGER refuse_new');
    assert.equal(await app.invoke('record_play', listen(1000)), null, 'the lock is not poisoned');

    for (let i = 0; i < 301; i++) await app.invoke('record_play', listen(1000, { title: `T${i}` }));
    assert.equal(sqlite(app.db, 'SELECT COUNT(*) FROM recent_plays'), '300');
    assert.equal(sqlite(app.db, "SELECT COUNT(*) FROM recent_plays WHERE title IN ('T299', 'T300')"), '2');
    assert.equal(sqlite(app.db, "SELECT COUNT(*) FROM recent_plays WHERE title = 'Blue Sky'"), '0');
  }, opts);
});

test('the one-time rebuild: done at the first All, and not marked when it fails', async () => {
  const now = nowSeconds();
  const seed = `${SONG_P}
    INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) VALUES
      ('/m/p.mp3', 1, ${now - 100}, 235, 'play'), ('/m/p.mp3', 1, ${now - 50}, 20, 'play'), ('/m/p.mp3', 1, ${now - 10}, 0, 'recent');
    INSERT INTO global_stats (id, total_play_count) VALUES (1, 42);
    CREATE TRIGGER refuse BEFORE INSERT ON hourly_stats BEGIN SELECT RAISE(ABORT, 'refused by test'); END;`;
  await withSeeded(seed, async (app) => {
    const before = dump(app);
    assert.deepEqual(await app.call('get_behavior_stats', { timeRange: { type: 'All' } }), { error: 'refused by test' });
    assert.equal(dump(app), before);
    sqlite(app.db, 'DROP TRIGGER refuse');
    const all = await app.invoke('get_behavior_stats', { timeRange: { type: 'All' } });
    assert.deepEqual([all.total_plays, all.total_duration], [2, 255]);
    assert.deepEqual(all.top_songs, [{ song_path: '/m/p.mp3', play_count: 2, value: 2 }]);
    assert.equal(sqlite(app.db, "SELECT value FROM statistics_meta WHERE key = 'aggregates_backfilled'"), '1');
    assert.equal(sqlite(app.db, "SELECT full_play_count || ' ' || skip_count FROM song_stats"), '1 1');
  }, opts);
});

test('library figures and the recent history', async () => {
  const now = nowSeconds();
  const seed = `
    INSERT INTO songs (id, path, album, artist, codec, format, bit_depth, sample_rate, duration, file_size, added_at) VALUES
      (1, '/m/a.flac', 'Blue', 'A', 'FLAC', 'flac', 24, 48000, 100, 1000, ${now - 29 * DAY}),
      (2, '/m/b.flac', 'blue', 'a', NULL, 'FlaC', 24, 44100, 200, 2000, ${now - 31 * DAY}),
      (3, '/m/c.flac', '未知专辑', 'Unknown Artist', '', 'flac', 32, NULL, 300, 3000, NULL),
      (4, '/m/d.mp3', ' UNKNOWN ', '', 'mp3', 'mp3', 24, 96000, 400, 4000, ${now});
    INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) VALUES
      ('/m/a.flac', 1, 100, 0, 'recent'), ('/m/a.flac', 1, 300, 0, 'recent'), ('/m/a.flac', 1, 200, 0, 'recent'),
      ('/m/b.flac', 2, 250, 0, 'recent'), ('/m/b.flac', 2, 900, 60, 'play'), ('/m/gone', 99, 999, 0, 'recent');`;
  await withSeeded(seed, async (app) => {
    assert.deepEqual(await app.invoke('get_library_stats'), {
      total_songs: 4, total_duration: 1000, total_file_size: 10000, album_count: 2, artist_count: 2,
      lossless_count: 2, hires_count: 1, this_month_added: 2,
    });
    assert.deepEqual(await app.invoke('get_recent_history'), [
      { songPath: '/m/a.flac', playedAt: 300000 }, { songPath: '/m/b.flac', playedAt: 250000 }]);
    assert.deepEqual(await app.invoke('get_recent_history', { limit: 0 }), [{ songPath: '/m/a.flac', playedAt: 300000 }]);
    assert.equal((await app.invoke('get_recent_history', { limit: 10000 })).length, 2);
    assert.match((await app.call('get_recent_history', { limit: -1 })).error, /`limit`.*`get_recent_history`|`get_recent_history`.*`limit`/);

    assert.equal(await app.invoke('add_to_history', { songPath: '/m/b.flac' }), null);
    assert.equal(await app.invoke('add_to_history', { songPath: '/m/none.flac' }), null);
    const [first] = await app.invoke('get_recent_history', { limit: 1 });
    assert.equal(first.songPath, '/m/b.flac');
    assert.ok(Math.abs(first.playedAt - Date.now()) < 5000);
    assert.equal(sqlite(app.db, "SELECT COUNT(*) FROM play_history WHERE event = 'recent'"), '6');
  }, opts);
});
