// The portable statistics file over the bridge: export, preview and import, on libraries seeded
// with the sqlite3 shell, with the player's local time in Kolkata (+05:30).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tempDir, removeDir } from './lib/harness.mjs';
import { sqlite, q, withSeeded } from './lib/seeded.mjs';

const opts = { env: { TZ: 'Asia/Kolkata' } };
const FIXTURES = new URL('../fixtures/statistics_file/', import.meta.url).pathname;
const ROUND_TRIP = join(FIXTURES, 'round_trip.json');
const VARIANTS = JSON.parse(readFileSync(join(FIXTURES, 'variants/cases.json'), 'utf8'));
const CORRUPT = '文件格式不正确或已损坏';

// Every row of every table of the database, read by one sqlite3 run (a slow one would let the
// bridge close its idle connection under the next call).
const checksum = (app) => sqlite(app.db, sqlite(app.db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
  .split('\n').map((t) => `SELECT '${t}'; SELECT * FROM "${t}" ORDER BY 1;`).join('\n'));
// The file's "stats" member with everything after it: what a round trip must keep.
const statsPart = (text) => {
  const at = text.indexOf('\n  "stats": ');
  assert.ok(at > 0, 'a "stats" member');
  return text.slice(at);
};

const song = (id, title, artist, album, duration, track) =>
  `INSERT INTO songs (id, path, title, artist, album, duration, track_number) VALUES (${id}, '/m/${id}.flac', ${title}, ${q(artist)}, ${q(album)}, ${duration}, ${track === null ? 'NULL' : q(track)});`;
// The library songs of the round-trip fixture ("Gone Song" is not among them).
const FIXTURE_SONGS = [
  song(1, q('夜曲'), '周杰伦', '十一月的萧邦', 226, '1/12'),
  song(2, `${q('Say "Hi"')} || char(10) || 'Again'`, 'The Band', 'B', 200, null),
  song(3, "'Ctrl' || char(1) || '/Tab' || char(9) || 'here'", '', '', 90, '7'),
].join('\n');

const exportTo = (app, filePath, includeRecentPlays = true) =>
  app.invoke('export_statistics_file', { options: { filePath, includeRecentPlays } });
const importFrom = (app, filePath, mode, continueDuplicateImport = false) =>
  app.call('import_statistics_file', { options: { filePath, mode, continueDuplicateImport } });
const previewOf = (app, filePath) => app.call('preview_statistics_import', { options: { filePath } });

test('listens exported, imported into a fresh data folder and exported again keep their figures', async () => {
  const dir = tempDir();
  try {
    // Five songs with and without track numbers; play counts apart, so that the song order
    // has no ties; every listen in its own second, over 75 days and every hour.
    const songs = [
      song(1, q('夜曲'), '周杰伦', '十一月的萧邦', 226, '1/12'),
      song(2, `${q('Say "Hi"')} || char(10) || 'Again'`, 'The Band', 'B', 200, null),
      song(3, q('Blue Sky'), 'ABC', '', 240, '3'),
      song(4, q('Night Drive'), 'Sample Band', 'Night Drive', 643, null),
      song(5, q('Zed'), '', 'Z', 100, '07'),
    ].join('\n');
    const counts = [150, 110, 80, 40, 20];
    const start = 1714000000;
    const listens = [];
    let k = 0;
    counts.forEach((n, i) => {
      for (let j = 0; j < n; j++, k++) {
        const at = start + ((k * 7919) % 400) * 16207 + i;
        listens.push(`('/m/${i + 1}.flac', ${i + 1}, ${at}, ${(k * 37) % 700}, 'play')`);
      }
    });
    const seed = `${songs}
      INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) VALUES ${listens.join(', ')};`;
    const first = join(dir, 'first.json');
    const second = join(dir, 'second.json');
    let exported;
    await withSeeded(seed, async (app) => {
      exported = await exportTo(app, first);
      assert.equal(sqlite(app.db, 'SELECT COUNT(*) FROM recent_plays'), '300');
      assert.equal(sqlite(app.db, 'SELECT COUNT(DISTINCT played_at) FROM recent_plays'), '300');
    }, opts);
    const text = readFileSync(first, 'utf8');
    const file = JSON.parse(text);
    assert.deepEqual(Object.keys(file), ['format', 'version', 'exported_at', 'app_version', 'export_id', 'library_fingerprint', 'stats']);
    assert.deepEqual([file.format, file.version, file.app_version, file.library_fingerprint], ['tavro-stats', 1, '1.3.4', null]);
    assert.deepEqual(exported, { filePath: first, exportId: file.export_id, exportedAt: file.exported_at });
    const [, seconds, millis] = file.export_id.match(/^stats-(\d+)-(\d+)$/);
    assert.equal(Math.floor(Number(millis) / 1000), Number(seconds));
    assert.match(file.exported_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{0,8}[1-9])?Z$/);
    assert.equal(file.stats.global.total_play_count, 400);
    assert.deepEqual(file.stats.songs.map((s) => s.song_stats.play_count), counts);
    assert.equal(file.stats.songs[0].song_identity.title, '夜曲');
    assert.equal(file.stats.songs[1].song_identity.title, 'Say "Hi"\nAgain');
    assert.ok(!('track_number' in file.stats.songs[1].song_identity));
    assert.equal(file.stats.songs[4].song_identity.track_number, 7);
    assert.equal(file.stats.hourly.length, 24);
    assert.ok(file.stats.daily.length > 50);
    assert.equal(file.stats.recent_plays.length, 300);
    assert.ok(text.includes('"title": "Say \\"Hi\\"\\nAgain"'));
    assert.ok(!text.endsWith('\n'));

    await withSeeded(songs, async (app) => {
      const preview = await app.invoke('preview_statistics_import', { options: { filePath: first } });
      assert.deepEqual(preview, {
        version: 1, exportedAt: file.exported_at, appVersion: '1.3.4', exportId: file.export_id,
        songStatsCount: 5, dailyStatsCount: file.stats.daily.length, recentPlaysCount: 300,
        matchedSongCount: 5, unmatchedSongCount: 0, duplicateImportDetected: false,
      });
      assert.deepEqual((await importFrom(app, first, 'merge')).ok, {
        mode: 'merge', matchedSongCount: 5, unmatchedSongCount: 0, mergedSongCount: 5,
        importedRecentPlaysCount: 300, duplicateImportSkipped: false,
      });
      await exportTo(app, second);
    }, opts);
    const again = readFileSync(second, 'utf8');
    assert.notEqual(JSON.parse(again).export_id, file.export_id);
    assert.equal(statsPart(again), statsPart(text));
  } finally {
    removeDir(dir);
  }
});

test('the round-trip fixture imports over its library songs and exports as it stands', async () => {
  const dir = tempDir();
  try {
    await withSeeded(FIXTURE_SONGS, async (app) => {
      assert.deepEqual((await importFrom(app, ROUND_TRIP, 'overwrite')).ok, {
        mode: 'overwrite', matchedSongCount: 3, unmatchedSongCount: 1, mergedSongCount: 4,
        importedRecentPlaysCount: 3, duplicateImportSkipped: false,
      });
      const out = join(dir, 'out.json');
      await exportTo(app, out);
      assert.equal(statsPart(readFileSync(out, 'utf8')), statsPart(readFileSync(ROUND_TRIP, 'utf8')));
      await exportTo(app, out, false);
      assert.deepEqual(JSON.parse(readFileSync(out, 'utf8')).stats.recent_plays, []);
    }, opts);
  } finally {
    removeDir(dir);
  }
});

test('files that are refused change nothing, each with its text', async () => {
  const dir = tempDir();
  try {
    await withSeeded(FIXTURE_SONGS, async (app) => {
      await importFrom(app, ROUND_TRIP, 'merge');
      const before = checksum(app);
      for (const { file, what, error } of VARIANTS.filter((c) => c.error)) {
        const path = join(FIXTURES, 'variants', file);
        assert.deepEqual(await previewOf(app, path), { error }, what);
        assert.deepEqual(await importFrom(app, path, 'merge', true), { error }, what);
        assert.deepEqual(await importFrom(app, path, 'overwrite', true), { error }, what);
        assert.equal(checksum(app), before, what);
      }
      // Files that cannot be read as files: the system's text, or ours for what is no file.
      mkdirSync(join(dir, 'folder'));
      execFileSync('mkfifo', [join(dir, 'fifo')]);
      writeFileSync(join(dir, 'empty.json'), '');
      for (const [path, error] of [[join(dir, 'missing.json'), 'No such file or directory (os error 2)'],
        [join(dir, 'folder'), 'not a regular file'], [join(dir, 'fifo'), 'not a regular file'],
        [join(dir, 'empty.json'), CORRUPT]]) {
        assert.deepEqual(await previewOf(app, path), { error }, path);
        assert.deepEqual(await importFrom(app, path, 'overwrite', true), { error }, path);
      }
      const nul = await previewOf(app, `${ROUND_TRIP}\u0000.txt`);
      assert.match(nul.error, /`options`.*NUL/);
      assert.equal(checksum(app), before);

      // Version -3 is read, and imported.
      const minus = join(FIXTURES, 'variants', VARIANTS.find((c) => !c.error).file);
      assert.equal((await previewOf(app, minus)).ok.version, -3);
      assert.equal((await importFrom(app, minus, 'overwrite', true)).ok.mergedSongCount, 4);
    }, opts);
  } finally {
    removeDir(dir);
  }
});

test('the same file twice, merge and overwrite, and a failure halfway', async () => {
  const dir = tempDir();
  try {
    await withSeeded(FIXTURE_SONGS, async (app) => {
      const total = () => sqlite(app.db, 'SELECT total_play_count FROM global_stats');
      assert.equal((await importFrom(app, ROUND_TRIP, 'merge')).ok.duplicateImportSkipped, false);
      assert.equal(total(), '65');
      let before = checksum(app);
      for (const mode of ['merge', 'overwrite']) {
        assert.deepEqual(await importFrom(app, ROUND_TRIP, mode), { error: '该统计备份似乎已经导入过' }, mode);
      }
      assert.equal(checksum(app), before);
      assert.equal((await previewOf(app, ROUND_TRIP)).ok.duplicateImportDetected, true);
      assert.equal(checksum(app), before, 'a preview writes nothing');

      const twice = (await importFrom(app, ROUND_TRIP, 'merge', true)).ok;
      assert.deepEqual([twice.duplicateImportSkipped, twice.importedRecentPlaysCount], [true, 0]);
      assert.equal(total(), '130');
      assert.equal(sqlite(app.db, "SELECT play_count FROM song_stats WHERE title = '夜曲'"), '60');
      assert.equal(sqlite(app.db, 'SELECT COUNT(*) FROM imported_exports_log'), '1');

      // A failure in the middle of an overwrite: the reset goes back too.
      sqlite(app.db, `CREATE TRIGGER refuse BEFORE INSERT ON song_stats WHEN NEW.title = 'Gone Song'
        BEGIN SELECT RAISE(ABORT, 'refused by test'); END;`);
      before = checksum(app);
      assert.deepEqual(await importFrom(app, ROUND_TRIP, 'overwrite', true), { error: 'refused by test' });
      assert.equal(checksum(app), before);
      sqlite(app.db, 'DROP TRIGGER refuse');

      assert.equal((await importFrom(app, ROUND_TRIP, 'overwrite', true)).ok.mode, 'overwrite');
      assert.equal(total(), '65');
      assert.equal(sqlite(app.db, "SELECT play_count FROM song_stats WHERE title = '夜曲'"), '30');
      assert.equal(sqlite(app.db, 'SELECT COUNT(*) FROM imported_exports_log'), '1');

      // Exports: into a missing folder, and over a file that is there.
      const out = join(dir, 'out.json');
      writeFileSync(out, 'old');
      await exportTo(app, out);
      assert.equal(JSON.parse(readFileSync(out, 'utf8')).stats.global.total_play_count, 65);
      assert.deepEqual(await app.call('export_statistics_file', { options: { filePath: join(dir, 'no', 'x.json'), includeRecentPlays: true } }),
        { error: 'No such file or directory (os error 2)' });
    }, opts);
  } finally {
    removeDir(dir);
  }
});
