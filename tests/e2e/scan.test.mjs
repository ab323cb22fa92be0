// Folder scans over the bridge, with the events read from the event stream.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync, appendFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';

let dir;
let tagged; // one second of tagged audio per format
let untagged;

function ffmpeg(args) {
  execFileSync('/usr/bin/ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

function makeSource(out, tags) {
  const meta = Object.entries(tags).flatMap(([k, v]) => ['-metadata', `${k}=${v}`]);
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', ...meta, out]);
}

// n tagged files spread over a folder, mixed formats.
function makeFolder(root, n, sub = (i) => (i % 3 === 0 ? 'disc' : '')) {
  const formats = Object.keys(tagged);
  const paths = [];
  for (let i = 0; i < n; i++) {
    const ext = formats[i % formats.length];
    const folder = join(root, sub(i));
    mkdirSync(folder, { recursive: true });
    const p = join(folder, `song${String(i).padStart(4, '0')}.${ext}`);
    copyFileSync(tagged[ext], p);
    paths.push(p);
  }
  return paths;
}

// The scan's own events from `from` on; other parts of the program may send theirs meanwhile.
function scanEvents(stream, from) {
  return stream.events.slice(from).filter((e) => e.event.startsWith('library-scan'));
}

function sqlite(db, query) {
  return execFileSync('/usr/bin/sqlite3', [db, query], { encoding: 'utf8' }).trim();
}

function statusLines(app) {
  return app.stdout.split('\n').filter((l) => l.startsWith('[刷新]'));
}

// The progress phases of one scan in order, with writing as "writing c/t".
function phases(stream, from = 0) {
  return stream.events.slice(from).filter((e) => e.event === 'library-scan-progress').map((e) => e.payload);
}

async function scan(app, stream, folderPath, command = 'scan_music_folder', key = 'folderPath') {
  const from = stream.events.length;
  const r = await app.call(command, { [key]: folderPath });
  // The final event is sent before the reply; give the stream a moment to deliver it.
  await stream.next((e) => e.event === 'library-scan-progress' && e.payload.done, 5000, from);
  return { r, from };
}

before(() => {
  dir = tempDir('tavro-scan-');
  const src = join(dir, 'src');
  mkdirSync(src);
  tagged = {};
  for (const ext of ['mp3', 'flac', 'ogg', 'm4a']) {
    tagged[ext] = join(src, `t.${ext}`);
    makeSource(tagged[ext], { title: 'Song', artist: 'Singer', album: 'Album' });
  }
  untagged = join(src, 'plain.mp3');
  makeSource(untagged, {});
});

after(() => {
  if (dir) removeDir(dir);
});

test('a first scan stores every file and sends the events in order', async () => {
  const app = await startApp();
  try {
    const stream = await app.events();
    const root = join(dir, 'first');
    const files = makeFolder(root, 250);
    const { r } = await scan(app, stream, root);
    assert.ok(r.ok, JSON.stringify(r.error));
    assert.equal(r.ok.length, 250);
    assert.deepEqual(new Set(r.ok.map((s) => s.path)), new Set(files));
    const song = r.ok[0];
    assert.equal(song.title, 'Song');
    assert.equal(song.artist, 'Singer');
    assert.equal(song.album, 'Album');
    assert.equal(song.duration, 1);
    assert.equal(song.id, null);
    assert.equal(sqlite(join(app.dataDir, 'library.db'), 'SELECT COUNT(*) FROM songs'), '250');

    const p = phases(stream);
    const order = [...new Set(p.map((e) => e.phase))];
    assert.deepEqual(order, ['collecting', 'parsing', 'writing', 'complete']);
    assert.equal(p[0].message, '正在扫描文件夹');
    assert.deepEqual(p.filter((e) => e.phase === 'collecting').map((e) => [e.current, e.total]),
      [[0, 0], [1, 0], [200, 0], [250, 250]]);
    const parsing = p.filter((e) => e.phase === 'parsing');
    assert.deepEqual([parsing[0].current, parsing[0].total], [0, 250]);
    assert.ok(parsing.some((e) => e.current === 250));
    assert.deepEqual(p.filter((e) => e.phase === 'writing').map((e) => `${e.current}/${e.total}`),
      ['0/250', '100/250', '200/250', '250/250']);
    const last = p.at(-1);
    assert.deepEqual([last.phase, last.current, last.message, last.done, last.failed],
      ['complete', 250, '已完成扫描，共 250 首歌曲', true, false]);
    for (const e of p) assert.deepEqual([e.folder_path, e.folder_index, e.folder_total], [root, 1, 1]);

    // Each batch follows its writing event and holds at most 100 songs.
    const ordered = stream.events.filter((e) => e.event.startsWith('library-scan-'));
    const batches = ordered.filter((e) => e.event === 'library-scan-batch');
    assert.deepEqual(batches.map((b) => b.payload.songs.length), [100, 100, 50]);
    for (const b of batches) {
      const i = ordered.indexOf(b);
      assert.equal(ordered[i - 1].payload.phase, 'writing');
      assert.deepEqual(b.payload.deleted_paths, []);
    }
    assert.deepEqual(statusLines(app), ['[刷新] 新增: 250 首, 更新: 0 首, 删除: 0 首']);
  } finally {
    await app.stop();
  }
});

test('rescans write only what changed', async () => {
  const app = await startApp();
  try {
    const stream = await app.events();
    const db = join(app.dataDir, 'library.db');
    const root = join(dir, 'rescan');
    const files = makeFolder(root, 120);
    await scan(app, stream, root);
    const ids = sqlite(db, 'SELECT id || path FROM songs ORDER BY path');

    // Nothing changed: nothing written, no status line, stored ids answered.
    const lines = statusLines(app).length;
    const { r, from } = await scan(app, stream, root);
    assert.equal(r.ok.length, 120);
    assert.ok(r.ok.every((s) => Number.isInteger(s.id)));
    assert.deepEqual(phases(stream, from).filter((e) => e.phase === 'writing').map((e) => e.current), [0]);
    assert.equal(stream.events.slice(from).filter((e) => e.event === 'library-scan-batch').length, 0);
    assert.equal(statusLines(app).length, lines);
    assert.equal(sqlite(db, 'SELECT id || path FROM songs ORDER BY path'), ids);

    // One file touched: exactly that row is rewritten.
    appendFileSync(files[7], Buffer.alloc(16));
    const touched = await scan(app, stream, root);
    const batch = stream.events.slice(touched.from).filter((e) => e.event === 'library-scan-batch');
    assert.deepEqual(batch.map((b) => b.payload.songs.map((s) => s.path)), [[files[7]]]);
    assert.equal(statusLines(app).at(-1), '[刷新] 新增: 0 首, 更新: 1 首, 删除: 0 首');
    assert.equal(sqlite(db, `SELECT COUNT(*) FROM songs`), '120');

    // 30 files deleted: their paths come in deleted_paths and their rows go.
    const gone = files.slice(0, 30);
    for (const f of gone) rmSync(f);
    const del = await scan(app, stream, root);
    assert.equal(del.r.ok.length, 90);
    const deleted = stream.events.slice(del.from).filter((e) => e.event === 'library-scan-batch')
      .flatMap((b) => b.payload.deleted_paths);
    assert.deepEqual(new Set(deleted), new Set(gone));
    assert.equal(sqlite(db, 'SELECT COUNT(*) FROM songs'), '90');
    assert.equal(statusLines(app).at(-1), '[刷新] 新增: 0 首, 更新: 0 首, 删除: 30 首');

    // A song without tags is parsed again on every scan.
    const plainRoot = join(dir, 'plain');
    mkdirSync(plainRoot);
    copyFileSync(untagged, join(plainRoot, 'plain.mp3'));
    await scan(app, stream, plainRoot);
    const again = await scan(app, stream, plainRoot);
    assert.equal(again.r.ok[0].artist, '未知歌手');
    assert.equal(statusLines(app).at(-1), '[刷新] 新增: 0 首, 更新: 1 首, 删除: 0 首');
  } finally {
    await app.stop();
  }
});

// The quality badge reads these facts; the stored list must carry what the scan answered.
test('a scanned song lists with the same badge facts after a restart', async () => {
  const home = tempDir();
  const root = join(dir, 'alac');
  mkdirSync(root);
  const song = join(root, 'hi.m4a');
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=440:duration=1:sample_rate=96000', '-c:a', 'alac',
    '-sample_fmt', 's32p', song]);
  const facts = (s) => ({ bitrate: s.bitrate, sample_rate: s.sample_rate, bit_depth: s.bit_depth,
    format: s.format, codec: s.codec, container: s.container });
  let scanned;
  let app = await startApp({ home });
  try {
    const { r } = await scan(app, await app.events(), root);
    [scanned] = r.ok;
  } finally {
    await app.stop();
  }
  assert.deepEqual([scanned.format, scanned.codec, scanned.sample_rate], ['m4a', 'alac', 96000]);
  app = await startApp({ home });
  try {
    const [stored] = await app.invoke('get_library_songs_cached');
    assert.equal(stored.path, song);
    assert.deepEqual(facts(stored), facts(scanned));
  } finally {
    await app.stop();
    removeDir(home);
  }
});

test('an emptied or missing folder keeps every row and reports the guard', async () => {
  const app = await startApp();
  try {
    const stream = await app.events();
    const db = join(app.dataDir, 'library.db');
    const root = join(dir, 'unplug');
    const files = makeFolder(root, 20);
    await scan(app, stream, root);
    const guard = '文件夹可能已断开连接或路径错误，未执行删除操作';
    for (const f of files) rmSync(f);
    for (const step of ['emptied', 'removed']) {
      if (step === 'removed') rmSync(root, { recursive: true });
      const { r, from } = await scan(app, stream, root);
      assert.deepEqual(r, { error: guard }, step);
      const last = phases(stream, from).at(-1);
      assert.deepEqual([last.phase, last.current, last.total, last.message, last.done, last.failed],
        ['error', 0, 0, guard, true, true], step);
      assert.equal(stream.events.slice(from).filter((e) => e.event === 'library-scan-batch').length, 0);
      assert.equal(sqlite(db, 'SELECT COUNT(*) FROM songs'), '20', step);
    }
    // refresh_folder_songs fails the same way and sends nothing.
    const before = stream.events.length;
    assert.deepEqual(await app.call('refresh_folder_songs', { folderPath: root }), { error: guard });
    await sleep(200);
    assert.deepEqual(scanEvents(stream, before), []);
  } finally {
    await app.stop();
  }
});

test('playlists by folder, silent refresh, first song and the library scan', async () => {
  const app = await startApp();
  try {
    const stream = await app.events();
    const root = join(dir, 'tree');
    const sub = ['Album2', 'Album1', 'b'];
    makeFolder(root, 9, (i) => sub[i % 3]);
    const { r } = await scan(app, stream, root, 'scan_folder_as_playlists', 'rootPath');
    assert.deepEqual(r.ok.map((p) => [p.name, p.path, p.songs.length]),
      [['Album1', join(root, 'Album1'), 3], ['Album2', join(root, 'Album2'), 3], ['b', join(root, 'b'), 3]]);
    assert.deepEqual(Object.keys(r.ok[0]), ['name', 'path', 'songs']);

    // get_folder_first_song: the smallest path in byte order.
    copyFileSync(tagged.mp3, join(root, 'Z.mp3'));
    const before = stream.events.length;
    const refreshed = await app.invoke('refresh_folder_songs', { folderPath: root });
    assert.equal(refreshed.length, 10);
    await sleep(200);
    assert.deepEqual(scanEvents(stream, before), [], 'refresh sends no event');
    assert.equal(statusLines(app).at(-1), '[刷新] 新增: 1 首, 更新: 0 首, 删除: 0 首');
    assert.equal(await app.invoke('get_folder_first_song', { folderPath: root }),
      join(root, 'Album1', 'song0001.flac'));
    assert.equal(await app.invoke('get_folder_first_song', { folderPath: join(dir, 'nothing') }), null);

    // scan_library: every library folder in turn, then the whole library.
    const second = join(dir, 'library2');
    makeFolder(second, 4, () => '');
    const missing = join(dir, 'library-missing');
    for (const p of [root, missing, second]) await app.invoke('add_library_folder', { path: p });
    const from = stream.events.length;
    const songs = await app.invoke('scan_library');
    assert.equal(songs.length, 14);
    // The stream may deliver the last events after the reply.
    const isDone = (e) => e.event === 'library-scan-progress' && e.payload.done;
    for (let at = from, n = 0; n < 3; n++) at = stream.events.indexOf(await stream.next(isDone, 5000, at)) + 1;
    const done = stream.events.slice(from).filter(isDone);
    assert.deepEqual(done.map((e) => e.payload.folder_total), [3, 3, 3]);
    assert.deepEqual(done.map((e) => e.payload.folder_index).sort(), [1, 2, 3]);
  } finally {
    await app.stop();
  }
});

test('a scan killed while writing leaves a sound database and the next scan completes', async (t) => {
  const root = join(dir, 'killed');
  const files = makeFolder(root, 1500);
  const home = tempDir('tavro-kill-');
  try {
    let app = await startApp({ home });
    const stream = await app.events();
    const call = app.call('scan_music_folder', { folderPath: root }).catch(() => null);
    await stream.next((e) => e.event === 'library-scan-progress' && e.payload.phase === 'writing' && e.payload.current >= 100, 60000);
    app.proc.kill('SIGKILL');
    await app.exited;
    await call;
    const db = join(app.dataDir, 'library.db');
    assert.equal(sqlite(db, 'PRAGMA integrity_check'), 'ok');
    const stored = Number(sqlite(db, 'SELECT COUNT(*) FROM songs'));
    assert.ok(stored >= 100 && stored <= 1500, `${stored} rows after the kill`);
    t.diagnostic(`${stored} of ${files.length} rows stored when the scan was killed`);

    // The killed instance could not remove its bridge file.
    rmSync(join(app.dataDir, 'bridge.json'), { force: true });
    app = await startApp({ home });
    try {
      const s2 = await app.events();
      const { r } = await scan(app, s2, root);
      assert.equal(r.ok.length, files.length);
      assert.equal(sqlite(db, 'SELECT COUNT(*) FROM songs'), String(files.length));
      assert.equal(sqlite(db, 'PRAGMA integrity_check'), 'ok');
    } finally {
      await app.stop();
    }
  } finally {
    removeDir(home);
  }
});
