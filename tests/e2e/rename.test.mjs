// Song details and the rename tool over the bridge, on generated tagged songs: previews from
// templates and rules, renames that never replace, and the library and listening history
// following the renamed files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  copyFileSync, mkdirSync, readFileSync, writeFileSync, existsSync, realpathSync, rmSync, statSync,
} from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';
import { sqlite as sqliteAt, q } from './lib/seeded.mjs';

const generator = new URL('../fixtures/make_audio_fixtures.py', import.meta.url).pathname;
let dir;
let files; // fixture name -> path
let app;
let db;

const sqlite = (query) => sqliteAt(db, query);

// A folder holding copies of fixtures: { name in the folder: fixture name }.
function folder(name, entries) {
  const f = join(dir, name);
  mkdirSync(f, { recursive: true });
  for (const [as, fixture] of Object.entries(entries)) {
    mkdirSync(join(f, as, '..'), { recursive: true });
    copyFileSync(files[fixture], join(f, as));
  }
  return f;
}

const config = (mode, template, track = false, source = false) =>
  ({ mode, template, remove_track_prefix: track, remove_source_prefix: source });

// "name -> new name (status)" per row, as the preview answers them.
async function preview(rootPath, cfg) {
  const rows = await app.invoke('preview_rename', { rootPath, config: cfg });
  for (const r of rows) {
    assert.deepEqual(Object.keys(r), ['original_path', 'original_name', 'new_name', 'status', 'error']);
    // A root that is a file is its own row's path.
    assert.ok(r.original_path === join(rootPath, r.original_name) || r.original_path === rootPath, r.original_path);
  }
  return rows.map((r) => `${r.original_name} -> ${r.new_name} (${r.status}${r.error ? `: ${r.error}` : ''})`);
}

async function failureLines(count) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const lines = app.stderr.split('\n').filter((l) => l.startsWith('Failed to rename '));
    if (lines.length >= count || Date.now() > deadline) return lines;
    await sleep(20);
  }
}

before(async () => {
  dir = realpathSync(tempDir('tavro-rename-'));
  files = JSON.parse(execFileSync('/usr/bin/python3', [generator, join(dir, 'fixtures')], { encoding: 'utf8' }));
  app = await startApp();
  db = join(app.dataDir, 'library.db');
});

after(async () => {
  if (app) await app.stop();
  if (app) removeDir(app.home);
  if (dir) removeDir(dir);
});

test('previews name songs from their raw tag text and from rules', async () => {
  const root = folder('tags', {
    'year98.mp3': 'year98.mp3', // date "98", track "3/12"
    'dated.mp3': 'dated.mp3', // date "2005-03-01", track "+7"
    'year_item.flac': 'year_item.flac', // YEAR "1987" before DATE "2005", track "12"
    't.m4a': 't.m4a', // an MP4 track pair 3 of 12
    'id3.mp3': 'id3.mp3', // track "03"
    '01 Intro.flac': '01 Intro.flac', // no tags
    '[Rip] 02 - random.m4a': 'random.m4a', // tags cannot be read
    'Dawn.mp3': 'dated.mp3',
  });
  const tmpl = '[{track}] [{year}] {artist} - {title}';
  const tagged = [
    'id3.mp3 -> [03] [] Singer feat. Guest - Tagged.mp3 (tags)',
    't.m4a -> [03] [] A & B - Song.m4a (tags)',
    'year98.mp3 -> [] [] Day_Night - Why_.mp3 (tags)',
    'year_item.flac -> [12] [1987]  - Dusk.flac (tags)',
  ];
  // Dawn.mp3 is a copy of dated.mp3: the two would share one name, and under "{title}"
  // dated.mp3 would take the name Dawn.mp3 has.
  const shared = (n) => `${n} -> ${n} (skipped: 与其他文件的新文件名相同)`;
  const taken = 'dated.mp3 -> dated.mp3 (skipped: 文件夹中已有同名文件)';
  const cases = [
    [config('tags', tmpl), [
      ...tagged,
      '01 Intro.flac -> 01 Intro.flac (skipped: Missing tags)', shared('Dawn.mp3'),
      '[Rip] 02 - random.m4a -> [Rip] 02 - random.m4a (skipped: Missing tags)', shared('dated.mp3'),
    ]],
    [config('tags', '{title}'), [
      'id3.mp3 -> Tagged.mp3 (tags)', 't.m4a -> Song.m4a (tags)',
      'year98.mp3 -> Why_.mp3 (tags)', 'year_item.flac -> Dusk.flac (tags)',
      '01 Intro.flac -> 01 Intro.flac (skipped: Missing tags)',
      'Dawn.mp3 -> Dawn.mp3 (skipped: Already named correctly)',
      '[Rip] 02 - random.m4a -> [Rip] 02 - random.m4a (skipped: Missing tags)', taken,
    ]],
    // Where the tags give no new name, "auto" goes on to the rules, track prefix first.
    [config('auto', '{title}', true, true), [
      '01 Intro.flac -> Intro.flac (rules)', '[Rip] 02 - random.m4a -> 02 - random.m4a (rules)',
      'id3.mp3 -> Tagged.mp3 (tags)', 't.m4a -> Song.m4a (tags)',
      'year98.mp3 -> Why_.mp3 (tags)', 'year_item.flac -> Dusk.flac (tags)',
      'Dawn.mp3 -> Dawn.mp3 (skipped: No rules matched or missing tags)', taken,
    ]],
    [config('rules', tmpl, true, false), [
      '01 Intro.flac -> Intro.flac (rules)',
      ...['Dawn.mp3', '[Rip] 02 - random.m4a', 'dated.mp3', 'id3.mp3', 't.m4a', 'year98.mp3', 'year_item.flac']
        .map((n) => `${n} -> ${n} (skipped: No rules matched or missing tags)`),
    ]],
  ];
  for (const [cfg, expected] of cases) {
    assert.deepEqual(await preview(root, cfg), expected, JSON.stringify(cfg));
  }
  assert.deepEqual(await app.call('preview_rename', { rootPath: root, config: { mode: 'tags', template: '' } }),
    { error: 'invalid args `config` for command `preview_rename`: missing field `remove_track_prefix`' });
});

test('only the folder\'s own audio files get rows', async () => {
  const root = folder('own', {
    'SONG.FLAC': 't.flac', 'sub/deep.mp3': 't.mp3', 'cover.jpg': 'cover.jpg', 'song.lrc': 'song.lrc',
    'voice.opus': 't.opus', 'noext': 't.mp3',
  });
  mkdirSync(join(root, 'folder.mp3'));
  assert.deepEqual(await preview(root, config('tags', '{artist} - {title}')), ['SONG.FLAC -> A & B - Song.FLAC (tags)']);
  assert.deepEqual(await preview(join(root, 'sub', 'deep.mp3'), config('tags', '{title}')), ['deep.mp3 -> Song.mp3 (tags)']);
  assert.deepEqual(await preview(join(dir, 'no-such-folder'), config('tags', '{title}')), []);
  assert.deepEqual(await app.call('preview_rename', { rootPath: `${root}\u0000`, config: config('tags', '{title}') }),
    { error: 'invalid args `rootPath` for command `preview_rename`: the path contains a NUL byte' });
});

test('two files onto one name: the preview skips both; an apply given both renames the first only', async () => {
  const root = folder('intro', { '01 Intro.mp3': 't.mp3', '02 Intro.mp3': 't.mp3' });
  writeFileSync(join(root, '02 Intro.mp3'), 'second', { flag: 'a' });
  const second = readFileSync(join(root, '02 Intro.mp3'));
  const rows = await app.invoke('preview_rename', { rootPath: root, config: config('rules', '', true) });
  assert.deepEqual(rows.map((r) => [r.new_name, r.status, r.error]),
    [['01 Intro.mp3', 'skipped', '与其他文件的新文件名相同'], ['02 Intro.mp3', 'skipped', '与其他文件的新文件名相同']]);
  const before = (await failureLines(0)).length;

  const operations = rows.map(({ original_path }) => ({ original_path, new_name: 'Intro.mp3' }));
  assert.deepEqual(await app.call('apply_rename', { operations }), { ok: 1 });
  assert.ok(!existsSync(join(root, '01 Intro.mp3')));
  assert.deepEqual(readFileSync(join(root, '02 Intro.mp3')), second);
  assert.notDeepEqual(readFileSync(join(root, 'Intro.mp3')), second);
  assert.deepEqual((await failureLines(before + 1)).slice(before),
    [`Failed to rename "${root}/02 Intro.mp3" to "${root}/Intro.mp3"`]);
});

test('names that would hide or lose a song are skipped rows, and the apply refuses them too', async () => {
  const root = join(dir, 'unusable');
  mkdirSync(root);
  const song = (name, tags) => execFileSync('/usr/bin/ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi',
    '-i', 'sine=frequency=440:duration=0.2', ...Object.entries(tags).flatMap(([k, v]) => ['-metadata', `${k}=${v}`]), join(root, name)]);
  song('a.mp3', { title: 'Alpha', artist: 'P', track: '1/10' });
  song('b.mp3', { title: 'Twin', artist: 'Y' });
  song('c.mp3', { title: 'Twin', artist: 'Y' });
  song('d.mp3', { title: 'Taken', artist: 'Z' });
  writeFileSync(join(root, 'Taken - Z.mp3'), 'someone else');
  song('e.mp3', { title: 'L'.repeat(300), artist: 'Long' });
  const bytes = () => Object.fromEntries(['a', 'b', 'c', 'd', 'e'].map((n) => [n, readFileSync(join(root, `${n}.mp3`))]));
  const kept = bytes();

  // "1/10" is no plain track number, so "{track}" gives nothing and the name would be ".mp3".
  const hidden = (n) => `${n}.mp3 -> ${n}.mp3 (skipped: 新文件名为空或以点号开头)`;
  assert.deepEqual(await preview(root, config('tags', '{track}')),
    ['Taken - Z.mp3 -> Taken - Z.mp3 (skipped: Missing tags)', ...['a', 'b', 'c', 'd', 'e'].map(hidden)]);
  assert.ok((await preview(root, config('tags', '{track}. {title}'))).includes(hidden('a')));
  const rows = await app.invoke('preview_rename', { rootPath: root, config: config('tags', '{title} - {artist}') });
  assert.deepEqual(rows.map((r) => `${r.original_name} -> ${r.new_name} (${r.status}${r.error ? `: ${r.error}` : ''})`), [
    'a.mp3 -> Alpha - P.mp3 (tags)',
    'Taken - Z.mp3 -> Taken - Z.mp3 (skipped: Missing tags)',
    'b.mp3 -> b.mp3 (skipped: 与其他文件的新文件名相同)',
    'c.mp3 -> c.mp3 (skipped: 与其他文件的新文件名相同)',
    'd.mp3 -> d.mp3 (skipped: 文件夹中已有同名文件)',
    'e.mp3 -> e.mp3 (skipped: 新文件名超过 255 字节)',
  ]);

  // The page applies the rows that are not skipped: one, and it is renamed.
  const operations = rows.filter((r) => r.status !== 'skipped').map(({ original_path, new_name }) => ({ original_path, new_name }));
  assert.deepEqual(await app.call('apply_rename', { operations }), { ok: 1 });
  assert.ok(existsSync(join(root, 'Alpha - P.mp3')));
  // Forced through, the refused names fail, except the first of the two onto one name.
  const forced = [['a', '.mp3'], ['b', 'Twin - Y.mp3'], ['c', 'Twin - Y.mp3'], ['d', 'Taken - Z.mp3'], ['e', `${'L'.repeat(300)} - Long.mp3`]];
  writeFileSync(join(root, 'a.mp3'), kept.a);
  assert.deepEqual(await app.call('apply_rename', { operations: forced.map(([n, new_name]) => ({ original_path: join(root, `${n}.mp3`), new_name })) }), { ok: 1 });
  assert.deepEqual(readFileSync(join(root, 'Twin - Y.mp3')), kept.b);
  for (const n of ['a', 'c', 'd', 'e']) assert.deepEqual(readFileSync(join(root, `${n}.mp3`)), kept[n], n);
  assert.equal(readFileSync(join(root, 'Taken - Z.mp3'), 'utf8'), 'someone else');
  assert.ok(!existsSync(join(root, '.mp3')));
});

test('a new name that leaves the folder is refused', async () => {
  const root = folder('refuse', { 'a.mp3': 't.mp3' });
  const src = join(root, 'a.mp3');
  const before = (await failureLines(0)).length;
  const names = ['../escape.mp3', 'sub/x.mp3', '/tmp/x.mp3', '..', '.', ''];
  const r = await app.call('apply_rename', { operations: names.map((new_name) => ({ original_path: src, new_name })) });
  assert.deepEqual(r, { ok: 0 });
  assert.ok(existsSync(src));
  assert.ok(!existsSync(join(dir, 'escape.mp3')));
  assert.equal((await failureLines(before + names.length)).length - before, names.length);

  assert.deepEqual(await app.call('apply_rename', { operations: [{ original_path: src, new_name: 'b\u0000.mp3' }] }),
    { error: 'invalid args `operations` for command `apply_rename`: a file name contains a NUL byte' });
  assert.deepEqual(await app.call('apply_rename', { operations: [{ original_path: `${src}\u0000`, new_name: 'b.mp3' }] }),
    { error: 'invalid args `operations` for command `apply_rename`: the path contains a NUL byte' });
  assert.deepEqual(await app.call('apply_rename', { operations: [{ original_path: src }] }),
    { error: 'invalid args `operations` for command `apply_rename`: missing field `new_name`' });
  assert.ok(existsSync(src));
  assert.deepEqual(await app.call('apply_rename', { operations: [] }), { ok: 0 });
});

test('renamed songs keep their ids, play counts and recent history', async () => {
  const root = folder('library', { '01 - One.mp3': 'id3.mp3', '02 - Two.mp3': 'dated.mp3', 'Three.mp3': 't.mp3' });
  assert.ok((await app.call('scan_music_folder', { folderPath: root })).ok);
  for (const [name, plays] of [['01 - One.mp3', 3], ['02 - Two.mp3', 1], ['Three.mp3', 2]]) {
    const p = q(join(root, name));
    for (let k = 0; k < plays; k++) {
      sqlite(`INSERT INTO play_history (song_path, song_id, played_at, event) SELECT path, id, ${2000 + k}, 'play' FROM songs WHERE path = ${p}`);
    }
    sqlite(`INSERT INTO play_history (song_path, song_id, played_at, event) SELECT path, id, 3000, 'recent' FROM songs WHERE path = ${p}`);
  }
  const byPath = (path) => sqlite(`SELECT id FROM songs WHERE path = ${q(path)}`);
  const history = (path) => sqlite(`SELECT event || ':' || COUNT(*) FROM play_history WHERE song_path = ${q(path)} GROUP BY event ORDER BY event`).split('\n').join(' ');
  const renames = { '01 - One.mp3': 'One.mp3', '02 - Two.mp3': 'Two.mp3' };
  const before = Object.fromEntries(Object.keys(renames).map((n) => [n, { id: byPath(join(root, n)), history: history(join(root, n)) }]));
  assert.deepEqual(before['01 - One.mp3'].history, 'play:3 recent:1');

  const rows = await app.invoke('preview_rename', { rootPath: root, config: config('rules', '', true) });
  const operations = rows.filter((r) => r.status !== 'skipped').map(({ original_path, new_name }) => ({ original_path, new_name }));
  assert.deepEqual(await app.call('apply_rename', { operations }), { ok: 2 });
  const refreshed = await app.invoke('refresh_folder_songs', { folderPath: root });
  assert.deepEqual(refreshed.map((s) => s.path).sort(), ['One.mp3', 'Three.mp3', 'Two.mp3'].map((n) => join(root, n)));

  const listed = (await app.invoke('get_library_songs_cached')).map((s) => s.path).filter((p) => p.startsWith(`${root}/`));
  assert.deepEqual(listed.sort(), ['One.mp3', 'Three.mp3', 'Two.mp3'].map((n) => join(root, n)));
  for (const [old, now] of Object.entries(renames)) {
    assert.equal(byPath(join(root, now)), before[old].id, `${now} keeps its id`);
    assert.equal(history(join(root, now)), before[old].history, `${now} keeps its history`);
    assert.equal(history(join(root, old)), '');
    assert.equal(sqlite(`SELECT COUNT(*) FROM play_history WHERE song_path = ${q(join(root, now))} AND song_id = ${before[old].id}`),
      before[old].history === 'play:3 recent:1' ? '4' : '2');
  }
  assert.equal(history(join(root, 'Three.mp3')), 'play:2 recent:1');
  // The refresh found every row under its new path: nothing added, nothing deleted.
  await sleep(100);
  assert.match(app.stdout.trim().split('\n').filter((l) => l.startsWith('[刷新]')).at(-1), /新增: 0 首, 更新: \d+ 首, 删除: 0 首/);
});

test('song details merge the library row, the file size and the tags', async () => {
  const root = folder('detail', { 'id3.mp3': 'id3.mp3', 'gone.mp3': 't.mp3' });
  assert.ok((await app.call('scan_music_folder', { folderPath: root })).ok);
  const inLibrary = join(root, 'id3.mp3');
  sqlite(`UPDATE songs SET file_size = 1 WHERE path = ${q(inLibrary)}`);
  sqlite(`UPDATE songs SET container = ' ', codec = 'mp3', file_size = 77 WHERE path = ${q(join(root, 'gone.mp3'))}`);
  rmSync(join(root, 'gone.mp3'));
  const outside = join(dir, 'outside');
  mkdirSync(outside);
  copyFileSync(files['t.flac'], join(outside, 'OUT.FLAC'));
  copyFileSync(files['random.m4a'], join(outside, 'bad.m4a'));
  const size = (p) => statSync(p).size;
  const none = { genre: null, year: null, track_number: null, disc_number: null, comment: null };

  const cases = [
    [inLibrary, {
      path: inLibrary, genre: null, year: null, track_number: '3', disc_number: '1/2', comment: 'line one\nline two',
      container: 'mpeg', codec: 'mp3', file_size: size(inLibrary),
    }],
    [join(root, 'gone.mp3'), { path: join(root, 'gone.mp3'), ...none, container: null, codec: 'mp3', file_size: 77 }],
    [join(outside, 'OUT.FLAC'), {
      path: join(outside, 'OUT.FLAC'), genre: null, year: null, track_number: '3/12', disc_number: '1/2', comment: null,
      container: 'flac', codec: null, file_size: size(join(outside, 'OUT.FLAC')),
    }],
    [join(outside, 'bad.m4a'), { path: join(outside, 'bad.m4a'), ...none, container: null, codec: null, file_size: size(join(outside, 'bad.m4a')) }],
    [join(outside, 'missing.mp3'), { path: join(outside, 'missing.mp3'), ...none, container: null, codec: null, file_size: null }],
  ];
  for (const [path, expected] of cases) {
    const r = await app.call('get_song_detail', { path });
    assert.deepEqual(r, { ok: expected }, path);
    assert.deepEqual(Object.keys(r.ok), Object.keys(expected));
  }
  assert.deepEqual((await app.call('get_song_detail', { path: `${root}/./id3.mp3` })).ok.path, inLibrary);
  assert.deepEqual(await app.call('get_song_detail', { path: `${inLibrary}\u0000x` }),
    { error: 'invalid args `path` for command `get_song_detail`: the path contains a NUL byte' });
});
