// Moves cut short by SIGKILL, at chosen and at random moments, then a restart: every song is
// whole at exactly one place, nothing half-copied is left anywhere, and every library row and
// every listen points at the song's file. Moves to another file system go to a small tmpfs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import {
  mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { sqlite, q } from './lib/seeded.mjs';

let dir;
let other = null; // a folder on another file system, or null
let mountPoint = null;

before(() => {
  dir = realpathSync(tempDir('tavro-kills-'));
  const at = join(dir, 'tmpfs');
  mkdirSync(at);
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=128m,mode=0755', 'tmpfs', at], { stdio: 'ignore' });
    mountPoint = at;
    other = at;
  } catch {
    // No mount here (not root, or no privilege): /dev/shm serves when it is another file system.
    if (statSync('/dev/shm', { throwIfNoEntry: false })?.dev !== statSync(dir).dev) {
      try { other = mkdtempSync('/dev/shm/tavro-kills-'); } catch { other = null; }
    }
  }
});

after(() => {
  if (mountPoint) {
    try { execFileSync('umount', ['-l', mountPoint], { stdio: 'ignore' }); } catch { /* gone */ }
  } else if (other) {
    removeDir(other);
  }
  if (dir) removeDir(dir);
});

// A small generator, so that a failing run can be repeated with its seed.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

function filesUnder(root) {
  const out = [];
  for (const e of readdirSync(root, { withFileTypes: true })) {
    const p = join(root, e.name);
    if (e.isDirectory()) out.push(...filesUnder(p));
    else out.push(p);
  }
  return out;
}

// n songs of their own random bytes in `folder`, each a library row with one listen per
// `listens`. Answers [{ id, hash }].
function songs(db, folder, n, size, listens = 1) {
  mkdirSync(folder, { recursive: true });
  const made = [];
  const rows = [];
  for (let i = 0; i < n; i++) {
    const path = join(folder, `song${String(i).padStart(3, '0')}.mp3`);
    const bytes = randomBytes(size);
    writeFileSync(path, bytes);
    made.push({ path, hash: createHash('sha256').update(bytes).digest('hex') });
    rows.push(`(${q(path)}, 'Song ${i}', 'mp3')`);
  }
  const paths = made.map((m) => q(m.path)).join(',');
  sqlite(db, `BEGIN; INSERT INTO songs (path, title, format) VALUES ${rows.join(',')};
    WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ${listens})
    INSERT INTO play_history (song_path, played_at, song_id) SELECT path, 1000 + n, id FROM songs, k WHERE path IN (${paths});
    COMMIT;`);
  const ids = Object.fromEntries(sqlite(db, 'SELECT path || char(9) || id FROM songs').split('\n').map((l) => l.split('\t')));
  return made.map((m) => ({ id: Number(ids[m.path]), hash: m.hash }));
}

// The state after a restart. Answers the place of every song, by id.
function assertSettled(db, list, roots, label) {
  const found = new Map();
  for (const root of roots) {
    for (const f of filesUnder(root)) {
      const h = sha256(f);
      if (!found.has(h)) found.set(h, []);
      found.get(h).push(f);
    }
  }
  const known = new Set(list.map((s) => s.hash));
  for (const [h, paths] of found) assert.ok(known.has(h), `${label}: ${paths.join(', ')} is no whole song`);
  const place = {};
  for (const s of list) {
    const at = found.get(s.hash) ?? [];
    assert.equal(at.length, 1, `${label}: song ${s.id} is at ${JSON.stringify(at)}`);
    place[s.id] = at[0];
  }
  const ids = list.map((s) => s.id).join(',');
  for (const line of sqlite(db, `SELECT id || char(9) || path FROM songs WHERE id IN (${ids})`).split('\n')) {
    const [id, path] = line.split('\t');
    assert.equal(path, place[id], `${label}: the row of song ${id}`);
  }
  for (const line of sqlite(db, `SELECT song_id || char(9) || song_path FROM play_history WHERE song_id IN (${ids})`).split('\n')) {
    const [id, path] = line.split('\t');
    assert.equal(path, place[id], `${label}: a listen of song ${id}`);
  }
  assert.equal(sqlite(db, 'SELECT COUNT(*) FROM file_moves'), '0', `${label}: the journal is settled`);
  return place;
}

// Starts the command, kills the player when `moment` resolves, and starts it again.
async function killDuring(app, command, args, moment) {
  const call = app.call(command, args).catch(() => null);
  await moment();
  app.proc.kill('SIGKILL');
  await app.exited;
  await call;
  // The killed player could not remove its bridge file.
  rmSync(join(app.dataDir, 'bridge.json'), { force: true });
  return startApp({ home: app.home });
}

// As soon as `pred` holds, looking about every millisecond.
const when = (pred, what) => until(pred, what, 20000, 0);

const seedOf = () => Number(process.env.TAVRO_KILL_SEED ?? Date.now() % 1e9);

async function withApp(fn) {
  const home = tempDir('tavro-kills-home-');
  const box = { app: await startApp({ home }) };
  try {
    await fn(box);
  } finally {
    await box.app.stop();
    removeDir(home);
  }
}

test('moves to another file system killed while copying and at random moments', async (t) => {
  if (!other) return t.skip('no second file system');
  const seed = seedOf();
  t.diagnostic(`seed ${seed}`);
  const next = random(seed);
  await withApp(async (box) => {
    const db = join(box.app.dataDir, 'library.db');
    const src = join(dir, 'cross');
    const target = join(other, 'cross');
    mkdirSync(target);
    const list = songs(db, src, 6, 8 << 20, 2);
    const roots = [src, target];

    // One whole move, to know how long one takes.
    const started = Date.now();
    assert.deepEqual(await box.app.call('move_file_to_folder', { sourcePath: join(src, 'song000.mp3'), targetFolder: target }), { ok: null });
    const took = Date.now() - started;
    assertSettled(db, list, roots, 'an uncut move');

    for (let round = 1; round < 6; round++) {
      const name = `song${String(round).padStart(3, '0')}.mp3`;
      // The first rounds are cut as soon as the copy has begun; the rest anywhere in the call.
      const entries = readdirSync(target).length;
      const moment = round <= 2
        ? () => when(() => readdirSync(target).length > entries, 'the copy to begin')
        : () => sleep(Math.floor(next() * took * 1.5));
      box.app = await killDuring(box.app, 'move_file_to_folder', { sourcePath: join(src, name), targetFolder: target }, moment);
      const place = assertSettled(db, list, roots, `round ${round}`);
      t.diagnostic(`round ${round}: ${place[list[round].id].startsWith(target) ? 'moved' : 'not moved'}`);
    }
  });
});

test('folder moves killed between the rename and the rows, and at random moments', async (t) => {
  const seed = seedOf();
  t.diagnostic(`seed ${seed}`);
  const next = random(seed);
  await withApp(async (box) => {
    const db = join(box.app.dataDir, 'library.db');
    const base = join(dir, 'folders');
    const names = [join(base, 'Album'), join(base, 'Renamed')];
    const list = songs(db, join(names[0], 'cd1'), 150, 512, 20);
    const roots = [base];
    const started = Date.now();
    assert.deepEqual(await box.app.call('move_music_file', { oldPath: names[0], newPath: names[1] }), { ok: null });
    const took = Date.now() - started;
    let at = 1;

    for (let round = 0; round < 6; round++) {
      const to = names[1 - at];
      // Even rounds are cut the moment the folder has its new name, before its rows follow.
      const moment = round % 2 === 0
        ? () => when(() => statSync(to, { throwIfNoEntry: false }), 'the rename')
        : () => sleep(Math.floor(next() * took * 1.5));
      box.app = await killDuring(box.app, 'move_music_file', { oldPath: names[at], newPath: to }, moment);
      const place = assertSettled(db, list, roots, `round ${round}`);
      const now = Object.values(place)[0].startsWith(`${to}/`) ? 1 - at : at;
      t.diagnostic(`round ${round}: ${now === at ? 'not moved' : 'moved'}`);
      assert.ok(Object.values(place).every((p) => p.startsWith(`${names[now]}/`)), 'the folder moved whole');
      at = now;
    }
  });
});

test('a batch move of 400 songs killed part way, twice, then finished', async (t) => {
  await withApp(async (box) => {
    const db = join(box.app.dataDir, 'library.db');
    const src = join(dir, 'batch');
    const target = join(other ?? dir, 'batch-target');
    mkdirSync(target);
    t.diagnostic(other ? 'to another file system' : 'within one file system');
    const list = songs(db, src, 400, 48 << 10);
    const roots = [src, target];
    for (const part of [80, 260]) {
      const paths = readdirSync(src).map((n) => join(src, n));
      box.app = await killDuring(box.app, 'batch_move_music_files', { paths, targetFolder: target },
        () => when(() => readdirSync(target).length >= part, `${part} songs moved`));
      const place = assertSettled(db, list, roots, `killed after ${part}`);
      const moved = Object.values(place).filter((p) => p.startsWith(target)).length;
      t.diagnostic(`killed after ${part} files appeared: ${moved} moved`);
      assert.ok(moved >= part - 1, `nothing done is lost: ${moved} moved`);
    }
    const rest = readdirSync(src).map((n) => join(src, n));
    const r = await box.app.call('batch_move_music_files', { paths: rest, targetFolder: target });
    assert.equal(r.ok.moved_paths.length, rest.length);
    const place = assertSettled(db, list, roots, 'finished');
    assert.ok(Object.values(place).every((p) => p.startsWith(`${target}/`)));
  });
});
