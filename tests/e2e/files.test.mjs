// File management over the bridge, on scanned generated songs: moves with the library and
// listening history following them, folders created and deleted, the file manager and the
// user's own program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync, existsSync, statSync,
  chmodSync, utimesSync, symlinkSync, readdirSync, readlinkSync, realpathSync,
} from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';
import { sqlite as sqliteAt, q } from './lib/seeded.mjs';

let dir;
let source; // one second of tagged audio
let app;
let db;

const sqlite = (query) => sqliteAt(db, query);

// A folder of n songs, scanned into the library, each with `plays` listens in its history.
async function library(name, n, plays = 2) {
  const folder = join(dir, name);
  mkdirSync(folder, { recursive: true });
  const paths = [];
  for (let i = 0; i < n; i++) {
    const p = join(folder, `song${i}.mp3`);
    copyFileSync(source, p);
    writeFileSync(p, `-${name}-${i}`, { flag: 'a' }); // each file its own bytes
    paths.push(p);
  }
  const r = await app.call('scan_music_folder', { folderPath: folder });
  assert.ok(r.ok, JSON.stringify(r.error));
  for (const p of paths) {
    for (let k = 0; k < plays; k++) {
      sqlite(`INSERT INTO play_history (song_path, played_at, song_id) SELECT path, ${1000 + k}, id FROM songs WHERE path = ${q(p)}`);
    }
  }
  return { folder, paths };
}

function idsByPath() {
  return Object.fromEntries(sqlite('SELECT path || char(9) || id FROM songs').split('\n').filter(Boolean)
    .map((l) => l.split('\t')).map(([p, id]) => [p, Number(id)]));
}

function historyOf(path) {
  return Number(sqlite(`SELECT COUNT(*) FROM play_history WHERE song_path = ${q(path)}`));
}

function dbSnapshot() {
  return sqlite("SELECT group_concat(id || ' ' || path, '|') FROM (SELECT id, path FROM songs ORDER BY id)") + '#' +
    sqlite("SELECT group_concat(id || ' ' || song_path, '|') FROM (SELECT id, song_path FROM play_history ORDER BY id)");
}

before(async () => {
  dir = realpathSync(tempDir('tavro-files-'));
  source = join(dir, 'source.mp3');
  execFileSync('/usr/bin/ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'sine=frequency=440:duration=1', '-metadata', 'title=Song', '-metadata', 'artist=Singer', source]);
  app = await startApp();
  db = join(app.dataDir, 'library.db');
});

after(async () => {
  if (app) await app.stop();
  if (app) removeDir(app.home);
  if (dir) removeDir(dir);
});

test('a batch move skips a taken name, moves the rest, and the library follows with its ids', async () => {
  const { folder, paths } = await library('batch', 4);
  const target = join(dir, 'batch-target');
  mkdirSync(target);
  writeFileSync(join(target, 'song2.mp3'), 'already here');
  const before = idsByPath();
  const taken = readFileSync(paths[2]);

  const r = await app.call('batch_move_music_files', { paths, targetFolder: target });
  const moved = [0, 1, 3].map((i) => ({ old_path: paths[i], new_path: join(target, `song${i}.mp3`) }));
  assert.deepEqual(r, { ok: { moved_paths: moved } });

  assert.deepEqual(readFileSync(paths[2]), taken);
  assert.equal(readFileSync(join(target, 'song2.mp3'), 'utf8'), 'already here');
  for (const m of moved) {
    assert.ok(!existsSync(m.old_path));
    assert.ok(existsSync(m.new_path));
  }
  const after = idsByPath();
  for (const m of moved) {
    assert.equal(after[m.new_path], before[m.old_path], 'the song keeps its id');
    assert.equal(historyOf(m.new_path), 2);
    assert.equal(historyOf(m.old_path), 0);
  }
  assert.equal(after[paths[2]], before[paths[2]]);
  const listed = (await app.invoke('get_library_songs_cached')).map((s) => s.path).filter((p) => p.startsWith(folder) || p.startsWith(target));
  assert.deepEqual(listed.sort(), [paths[2], ...moved.map((m) => m.new_path)].sort());

  assert.deepEqual(await app.call('batch_move_music_files', { paths: [paths[2]], targetFolder: join(dir, 'no-such-folder') }),
    { error: { code: 'TARGET_NOT_FOUND', message: '目标文件夹不存在' } });
  assert.ok(existsSync(paths[2]));
});

test('a move to another file system keeps bytes, mode, modification time and the row', async (t) => {
  const shm = '/dev/shm';
  if (!existsSync(shm) || statSync(shm).dev === statSync(dir).dev) return t.skip('no second file system');
  const other = mkdtempSync(join(shm, 'tavro-files-'));
  try {
    const { paths } = await library('cross', 2, 3);
    chmodSync(paths[0], 0o640);
    utimesSync(paths[0], 1500000000, 1600000000.5);
    const bytes = readFileSync(paths[0]);
    const id = idsByPath()[paths[0]];

    assert.deepEqual(await app.call('move_file_to_folder', { sourcePath: paths[0], targetFolder: other }), { ok: null });
    const moved = join(other, 'song0.mp3');
    assert.ok(!existsSync(paths[0]));
    assert.deepEqual(readFileSync(moved), bytes);
    const st = statSync(moved);
    assert.equal(st.mode & 0o7777, 0o640);
    assert.equal(st.mtimeMs, 1600000000500);
    assert.equal(idsByPath()[moved], id);
    assert.equal(historyOf(moved), 3);

    // In a batch as well; a folder is never copied across.
    const r = await app.call('batch_move_music_files', { paths: [paths[1]], targetFolder: other });
    assert.deepEqual(r.ok.moved_paths, [{ old_path: paths[1], new_path: join(other, 'song1.mp3') }]);
    const album = join(dir, 'cross-album');
    mkdirSync(album);
    writeFileSync(join(album, 't.mp3'), 't');
    assert.deepEqual(await app.call('move_music_file', { oldPath: album, newPath: join(other, 'album') }),
      { error: 'Invalid cross-device link (os error 18)' });
    assert.ok(existsSync(join(album, 't.mp3')));
  } finally {
    removeDir(other);
  }
});

test('a move whose database step fails puts the file back and leaves the database unchanged', async () => {
  const { paths } = await library('stale', 2);
  const target = join(dir, 'stale-target');
  mkdirSync(target);
  // A row whose file has gone still holds the target path.
  sqlite(`INSERT INTO songs (path, title) VALUES (${q(join(target, 'song0.mp3'))}, 'gone')`);
  const before = dbSnapshot();
  const bytes = readFileSync(paths[0]);
  const text = `failed to update song path '${paths[0]}': UNIQUE constraint failed: songs.path`;

  assert.deepEqual(await app.call('move_music_file', { oldPath: paths[0], newPath: join(target, 'song0.mp3') }), { error: text });
  assert.deepEqual(await app.call('batch_move_music_files', { paths, targetFolder: target }),
    { error: { code: 'DB_SYNC_FAILED', message: text } });
  assert.deepEqual(readFileSync(paths[0]), bytes);
  assert.ok(existsSync(paths[1]));
  assert.deepEqual(readdirSync(target), []);
  assert.equal(dbSnapshot(), before);
});

test('moving a folder carries the stored paths of every song below it', async () => {
  const { folder, paths } = await library('album', 2);
  const beside = await library('album2', 1);
  const renamed = join(dir, 'renamed', 'album');
  assert.deepEqual(await app.call('move_music_file', { oldPath: folder, newPath: renamed }), { ok: null });
  const ids = idsByPath();
  for (const p of paths) {
    const now = p.replace(folder, renamed);
    assert.ok(ids[now] && !ids[p], now);
    assert.equal(historyOf(now), 2);
  }
  assert.ok(ids[beside.paths[0]], 'a folder with the same prefix stays');
  assert.deepEqual(await app.call('move_music_file', { oldPath: join(dir, 'nothing.mp3'), newPath: join(dir, 'x.mp3') }),
    { error: '源文件不存在' });
  assert.deepEqual(await app.call('move_file_to_folder', { sourcePath: `${renamed}/..`, targetFolder: dir }),
    { error: 'Invalid source filename' });
  assert.deepEqual(await app.call('move_file_to_folder', { sourcePath: join(renamed, 'song0.mp3'), targetFolder: renamed }),
    { error: 'Target file already exists' });
});

test('create_folder checks the name, then the parent, then the place', async () => {
  const parent = join(dir, 'create');
  mkdirSync(parent);
  writeFileSync(join(parent, 'file'), 'f');
  const cases = [
    [' \u3000New\t', { ok: join(parent, 'New') }],
    ['x/', { ok: join(parent, 'x') }],
    ['y\\', { ok: join(parent, 'y') }],
    ['*', { ok: join(parent, '*') }],
    ['   ', { error: 'Folder name cannot be empty' }],
    ...['a/b', 'a\\b', '..', '.', 'C:', 'C:x', '\\x', './x', 'a\u0000b']
      .map((n) => [n, { error: 'Folder name contains invalid path characters' }]),
    ['file', { error: 'Folder already exists' }],
    ['New', { error: 'Folder already exists' }],
  ];
  for (const [folderName, answer] of cases) {
    assert.deepEqual(await app.call('create_folder', { parentPath: parent, folderName }), answer, JSON.stringify(folderName));
  }
  for (const parentPath of [join(dir, 'missing'), join(parent, 'file')]) {
    assert.deepEqual(await app.call('create_folder', { parentPath, folderName: 'z' }), { error: 'Parent folder does not exist' });
  }
  assert.deepEqual(readdirSync(parent).sort(), ['*', 'New', 'file', 'x', 'y']);
});

test('deleting: a folder without following its links, a song, and the OS texts', async () => {
  const keep = join(dir, 'keep');
  mkdirSync(keep);
  writeFileSync(join(keep, 'precious.mp3'), 'p');
  const gone = join(dir, 'gone');
  mkdirSync(join(gone, 'deep'), { recursive: true });
  writeFileSync(join(gone, 'deep', 'a.mp3'), 'a');
  symlinkSync(keep, join(gone, 'deep', 'link'));
  assert.deepEqual(await app.call('delete_folder', { path: gone }), { ok: null });
  assert.ok(!existsSync(gone));
  assert.equal(readFileSync(join(keep, 'precious.mp3'), 'utf8'), 'p');

  const song = join(keep, 'precious.mp3');
  chmodSync(song, 0o444);
  assert.deepEqual(await app.call('delete_music_file', { path: song }), { ok: null });
  assert.ok(!existsSync(song));
  const missing = { error: 'No such file or directory (os error 2)' };
  assert.deepEqual(await app.call('delete_music_file', { path: song }), missing);
  assert.deepEqual(await app.call('delete_folder', { path: gone }), missing);
});

test('a NUL in a path argument is refused naming the command and the key', async () => {
  const nul = join(dir, 'a\u0000b');
  const cases = [
    ['delete_folder', { path: nul }, 'path'],
    ['delete_music_file', { path: nul }, 'path'],
    ['create_folder', { parentPath: nul, folderName: 'x' }, 'parentPath'],
    ['move_music_file', { oldPath: nul, newPath: join(dir, 'x') }, 'oldPath'],
    ['move_file_to_folder', { sourcePath: join(dir, 'x'), targetFolder: nul }, 'targetFolder'],
    ['batch_move_music_files', { paths: [], targetFolder: nul }, 'targetFolder'],
    ['open_external_program', { path: nul, args: [] }, 'path'],
    ['open_external_program', { path: process.execPath, args: ['a\u0000b'] }, 'args'],
  ];
  for (const [command, args, key] of cases) {
    const r = await app.call(command, args);
    assert.match(r.error, new RegExp(`^invalid args \`${key}\` for command \`${command}\`: .*NUL`), command);
  }
  // In a list, such an entry is skipped like a file that cannot move.
  const target = join(dir, 'nul-target');
  mkdirSync(target);
  assert.deepEqual(await app.call('batch_move_music_files', { paths: [nul], targetFolder: target }), { ok: { moved_paths: [] } });
  assert.deepEqual(await app.call('show_in_folder', { path: nul }), { ok: null });
});

test('show_in_folder hands the folder to xdg-open as a URI, so no name reads as an option', async () => {
  const before = (await app.host('opener-calls')).length;
  const item = join(dir, '-r', '--help me.mp3');
  assert.deepEqual(await app.call('show_in_folder', { path: item }), { ok: null });
  let calls = [];
  for (let i = 0; i < 200 && calls.length === 0; i++) {
    calls = (await app.host('opener-calls')).slice(before);
    if (calls.length === 0) await sleep(25);
  }
  assert.deepEqual(calls, [['xdg-open', `file://${encodeURI(join(dir, '-r'))}`]]);
});

function childrenOf(pid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      if (Number(fields[1]) === pid) out.push({ pid: Number(name), state: fields[0], cmdline });
    } catch { /* gone */ }
  }
  return out;
}

test('open_external_program passes its arguments verbatim, returns at once and leaves no zombie', async () => {
  const work = join(dir, 'program');
  mkdirSync(work);
  const out = join(work, 'argv.json');
  const go = join(work, 'go');
  // The program records its arguments, then waits until the test lets it end.
  const script = `const fs = require('fs'); fs.writeFileSync(${JSON.stringify(out)}, JSON.stringify(process.argv.slice(1)));
    setInterval(() => { if (fs.existsSync(${JSON.stringify(go)})) process.exit(0); }, 20);`;
  const args = ['-e', script, '$(id)', 'a b', '; touch /tmp/x', '', '--flag', '"q"'];
  assert.deepEqual(await app.call('open_external_program', { path: process.execPath, args }), { ok: null });
  for (let i = 0; i < 400 && !existsSync(out); i++) await sleep(25);
  assert.deepEqual(JSON.parse(readFileSync(out, 'utf8')), args.slice(2));

  // The answer came while the program still runs, and it holds none of our descriptors.
  const ours = () => childrenOf(app.proc.pid).filter((c) => c.cmdline.includes(out));
  const running = ours();
  assert.equal(running.length, 1);
  assert.notEqual(running[0].state, 'Z');
  const fds = readdirSync(`/proc/${running[0].pid}/fd`).map((fd) => {
    try { return readlinkSync(`/proc/${running[0].pid}/fd/${fd}`); } catch { return ''; }
  });
  assert.ok(!fds.some((l) => l.includes('library.db')), fds.join(', '));

  // Once it ends, it is reaped: no entry (a zombie keeps one, without its command line) stays.
  writeFileSync(go, '');
  const child = running[0].pid;
  let left = [];
  for (let i = 0; i < 400; i++) {
    await sleep(25);
    left = childrenOf(app.proc.pid).filter((c) => c.pid === child);
    if (left.length === 0) break;
  }
  assert.deepEqual(left, [], 'the child is reaped, no zombie stays');

  assert.deepEqual(await app.call('open_external_program', { path: join(dir, 'no-such-program'), args: [] }),
    { error: 'Failed to launch program: No such file or directory (os error 2)' });
});
