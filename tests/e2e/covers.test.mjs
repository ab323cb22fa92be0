import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  mkdirSync, writeFileSync, readFileSync, statSync, existsSync, readdirSync, realpathSync,
  openSync, ftruncateSync, closeSync, utimesSync, copyFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, APP_ID } from './lib/harness.mjs';

const PYTHON = '/usr/bin/python3'; // the interpreter that has mutagen

function ffmpeg(...args) {
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...args]);
}

function makeImage(dir, name, w, h) {
  const p = join(dir, name);
  const rgb = name.endsWith('.tiff') ? ['-pix_fmt', 'rgb24'] : [];
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=s=${w}x${h}`, '-frames:v', '1', ...rgb, p);
  return p;
}

function size(file) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=width,height',
    '-of', 'csv=p=0', file]).toString().trim();
  const [w, h] = out.split(',').map(Number);
  return { w, h };
}

let templateMp3;
function makeSong(dir, name, pictures = []) {
  if (!templateMp3) {
    templateMp3 = join(tempDir('tavro-covers-tpl-'), 'tpl.mp3');
    ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', '-c:a', 'libmp3lame', templateMp3);
  }
  const p = join(dir, name);
  copyFileSync(templateMp3, p);
  if (pictures.length) {
    const script = [
      'import sys, json',
      'from mutagen.id3 import ID3, APIC',
      'path, pics = sys.argv[1], json.loads(sys.argv[2])',
      'tags = ID3()',
      'for i, (file, mime, kind) in enumerate(pics):',
      '    tags.add(APIC(encoding=3, mime=mime, type=kind, desc=str(i), data=open(file, "rb").read()))',
      'tags.save(path)',
    ].join('\n');
    execFileSync(PYTHON, ['-c', script, p, JSON.stringify(pictures.map((x) => [x.file, x.mime, x.type ?? 3]))]);
  }
  // Whole-second times, so that a test can put the same time back exactly.
  utimesSync(p, 1700000000, 1700000000);
  return p;
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function songKey(path) {
  const real = realpathSync(path);
  const st = statSync(real, { bigint: true });
  const tail = Buffer.alloc(24);
  tail.writeBigUInt64BE(st.size, 0);
  tail.writeBigUInt64BE(st.mtimeNs >> 64n, 8);
  tail.writeBigUInt64BE(st.mtimeNs & 0xffffffffffffffffn, 16);
  return sha256(Buffer.concat([Buffer.from(real), tail]));
}

// Parameters are bound by the sqlite3 shell's .parameter command, never spliced into SQL.
function sqlite(db, sql, params = {}) {
  const cmds = ['.timeout 5000'];
  for (const [k, v] of Object.entries(params)) cmds.push(`.parameter set ${k} '${v.replaceAll("'", "''")}'`);
  cmds.push(sql);
  return execFileSync('sqlite3', [db], { input: cmds.join('\n') }).toString().trim();
}

async function withApp(fn, opts) {
  const app = await startApp(opts);
  try {
    return await fn(app);
  } finally {
    await app.stop();
  }
}

test('a thumbnail is a 150-pixel JPEG named by the picture, with a ref for the song', async () => {
  const dir = tempDir('tavro-covers-');
  const png = makeImage(dir, 'cover.png', 300, 200);
  const song = makeSong(dir, 'a.mp3', [{ file: png, mime: 'image/png' }]);
  await withApp(async (app) => {
    const covers = join(app.dataDir, 'covers');
    const db = join(app.dataDir, 'library.db');
    sqlite(db, 'INSERT INTO songs (path) VALUES (:p), (:q);', { ':p': song, ':q': join(dir, 'other.mp3') });
    const thumb = await app.invoke('get_song_cover_thumbnail', { path: song });
    assert.equal(thumb, join(covers, `${sha256(readFileSync(png))}_thumb_150.jpg`));
    assert.equal(sqlite(db, 'SELECT cover_thumb_path FROM songs WHERE path = :p;', { ':p': song }), thumb);
    assert.equal(sqlite(db, 'SELECT count(*) FROM songs WHERE cover_thumb_path IS NULL;'), '1');
    // A path spelled differently from the stored one updates no row and still answers.
    sqlite(db, 'UPDATE songs SET cover_thumb_path = NULL;');
    assert.equal(await app.invoke('get_song_cover_thumbnail', { path: `${dir}/./a.mp3` }), thumb);
    assert.equal(sqlite(db, 'SELECT count(*) FROM songs WHERE cover_thumb_path IS NULL;'), '2');
    assert.deepEqual(size(thumb), { w: 150, h: 100 });
    assert.deepEqual([...readFileSync(thumb).subarray(0, 3)], [0xff, 0xd8, 0xff]);
    const ref = join(covers, `${songKey(song)}_thumb_150.ref`);
    assert.equal(readFileSync(ref, 'utf8'), `${sha256(readFileSync(png))}_thumb_150.jpg`);
    assert.deepEqual(readdirSync(covers).filter((n) => n.endsWith('.tmp')), []);

    // A cache hit reads no tags: with the song's bytes zeroed (same size and time) the
    // tags could not be read, yet the same path comes back.
    const len = statSync(song).size;
    writeFileSync(song, Buffer.alloc(len));
    utimesSync(song, 1700000000, 1700000000);
    assert.equal(await app.invoke('get_song_cover_thumbnail', { path: song }), thumb);
    // The full cover is not cached yet, so it must read the tags, which now fail.
    assert.equal(await app.invoke('get_song_cover', { path: song }), '');
  });
  removeDir(dir);
});

test('full covers: scaled to PNG above 800 pixels, copied byte for byte or re-encoded within', async () => {
  const dir = tempDir('tavro-covers-');
  const cases = [
    { name: 'wide', image: makeImage(dir, 'wide.png', 1200, 600), mime: 'image/png', ext: 'png', size: { w: 800, h: 400 }, same: false },
    { name: 'wide-jpeg', image: makeImage(dir, 'wide.jpg', 1200, 600), mime: 'image/jpeg', ext: 'png', size: { w: 800, h: 400 }, same: false },
    { name: 'square-jpeg', image: makeImage(dir, 'sq.jpg', 800, 800), mime: 'image/jpeg', ext: 'jpg', size: { w: 800, h: 800 }, same: true },
    { name: 'tiff', image: makeImage(dir, 'c.tiff', 500, 500), mime: 'image/tiff', ext: 'png', size: { w: 500, h: 500 }, same: false },
  ];
  await withApp(async (app) => {
    const covers = join(app.dataDir, 'covers');
    for (const c of cases) {
      const song = makeSong(dir, `${c.name}.mp3`, [{ file: c.image, mime: c.mime }]);
      const full = await app.invoke('get_song_cover', { path: song });
      const bytes = readFileSync(c.image);
      assert.equal(full, join(covers, `${sha256(bytes)}_full_v3.${c.ext}`), c.name);
      assert.deepEqual(size(full), c.size, c.name);
      assert.equal(readFileSync(full).equals(bytes), c.same, c.name);
      if (c.ext === 'png') assert.equal(readFileSync(full).toString('latin1', 1, 4), 'PNG', c.name);
      assert.equal(readFileSync(join(covers, `${songKey(song)}_full_v3.ref`), 'utf8'),
        `${sha256(bytes)}_full_v3.${c.ext}`, c.name);
    }
  });
  removeDir(dir);
});

test('BMP pictures give a thumbnail and a full cover the page can load', async () => {
  const dir = tempDir('tavro-covers-');
  const cases = [
    { name: 'bmp', image: makeImage(dir, 'c.bmp', 300, 200), thumb: { w: 150, h: 100 }, ext: 'bmp', size: { w: 300, h: 200 }, same: true },
    { name: 'wide-bmp', image: makeImage(dir, 'wide.bmp', 1200, 600), thumb: { w: 150, h: 75 }, ext: 'png', size: { w: 800, h: 400 }, same: false },
  ];
  await withApp(async (app) => {
    const covers = join(app.dataDir, 'covers');
    for (const c of cases) {
      const song = makeSong(dir, `${c.name}.mp3`, [{ file: c.image, mime: 'image/bmp' }]);
      const key = sha256(readFileSync(c.image));
      const thumb = await app.invoke('get_song_cover_thumbnail', { path: song });
      assert.equal(thumb, join(covers, `${key}_thumb_150.jpg`), c.name);
      assert.deepEqual(size(thumb), c.thumb, c.name);
      const full = await app.invoke('get_song_cover', { path: song });
      assert.equal(full, join(covers, `${key}_full_v3.${c.ext}`), c.name);
      assert.deepEqual(size(full), c.size, c.name);
      assert.equal(readFileSync(full).equals(readFileSync(c.image)), c.same, c.name);
      // Sent again on a new connection when a kept one was closed by the bridge meanwhile.
      const get = () => fetch(`${app.url}asset?path=${encodeURIComponent(full)}`, { headers: app.headers() });
      const res = await get().catch(get);
      assert.equal(res.headers.get('content-type'), c.ext === 'bmp' ? 'image/bmp' : 'image/png', c.name);
      // A second request is answered from the refs.
      assert.equal(await app.invoke('get_song_cover', { path: song }), full, c.name);
    }
  });
  removeDir(dir);
});

test('the front cover is chosen over earlier pictures of other types', async () => {
  const dir = tempDir('tavro-covers-');
  const back = makeImage(dir, 'back.png', 200, 200);
  const front = makeImage(dir, 'front.png', 120, 60);
  const song = makeSong(dir, 'a.mp3', [{ file: back, mime: 'image/png', type: 4 }, { file: front, mime: 'image/png', type: 3 }]);
  const onlyBack = makeSong(dir, 'b.mp3', [{ file: back, mime: 'image/png', type: 4 }]);
  await withApp(async (app) => {
    const t = await app.invoke('get_song_cover_thumbnail', { path: song });
    assert.ok(t.endsWith(`${sha256(readFileSync(front))}_thumb_150.jpg`));
    assert.deepEqual(size(t), { w: 150, h: 75 });
    const b = await app.invoke('get_song_cover_thumbnail', { path: onlyBack });
    assert.ok(b.endsWith(`${sha256(readFileSync(back))}_thumb_150.jpg`));
  });
  removeDir(dir);
});

test('two songs with the same picture share one image file and have a ref each', async () => {
  const dir = tempDir('tavro-covers-');
  const png = makeImage(dir, 'cover.png', 300, 300);
  const a = makeSong(dir, 'a.mp3', [{ file: png, mime: 'image/png' }]);
  const b = makeSong(dir, 'b.mp3', [{ file: png, mime: 'image/png' }]);
  await withApp(async (app) => {
    const covers = join(app.dataDir, 'covers');
    const [ta, tb] = [await app.invoke('get_song_cover_thumbnail', { path: a }),
      await app.invoke('get_song_cover_thumbnail', { path: b })];
    const [fa, fb] = [await app.invoke('get_song_cover', { path: a }), await app.invoke('get_song_cover', { path: b })];
    assert.equal(ta, tb);
    assert.equal(fa, fb);
    const names = readdirSync(covers).sort();
    assert.equal(names.filter((n) => n.endsWith('.jpg')).length, 1);
    assert.equal(names.filter((n) => n.endsWith('.png')).length, 1);
    assert.equal(names.filter((n) => n.endsWith('.ref')).length, 4);
  });
  removeDir(dir);
});

// A PNG whose header declares 60000 x 60000 pixels, with a tiny body.
function bombPng() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(60000, 0); ihdr.writeUInt32BE(60000, 4);
  ihdr[8] = 8; ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', Buffer.from([0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01])),
    chunk('IEND', Buffer.alloc(0))]);
}

// A BMP header declaring 60000 x 60000 pixels over a few bytes of them.
function bombBmp() {
  const b = Buffer.alloc(54 + 16);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(60000, 18);
  b.writeInt32LE(60000, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  return b;
}

test('no cover, refused pictures and undecodable bytes', async () => {
  const dir = tempDir('tavro-covers-');
  writeFileSync(join(dir, 'bomb.png'), bombPng());
  writeFileSync(join(dir, 'pic.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64"/></svg>');
  writeFileSync(join(dir, 'junk.bin'), Buffer.from('these bytes are no picture at all'));
  writeFileSync(join(dir, 'junk2.bin'), Buffer.from('nor are these bytes a picture'));
  writeFileSync(join(dir, 'bomb.bmp'), bombBmp());
  // Each song gives no cover from either command.
  const cases = [
    { name: 'none', pictures: [] },
    { name: 'missing', path: join(dir, 'missing.mp3') },
    { name: 'bomb', pictures: [{ file: join(dir, 'bomb.png'), mime: 'image/png' }] },
    { name: 'svg', pictures: [{ file: join(dir, 'pic.svg'), mime: 'image/png' }] },
    { name: 'bomb-bmp', pictures: [{ file: join(dir, 'bomb.bmp'), mime: 'image/bmp' }] },
    // Bytes whose header does not decode are no cover either: nothing would show them.
    { name: 'junk-png', pictures: [{ file: join(dir, 'junk.bin'), mime: 'image/png' }] },
    { name: 'junk-tiff', pictures: [{ file: join(dir, 'junk2.bin'), mime: 'image/tiff' }] },
  ];
  await withApp(async (app) => {
    for (const c of cases) {
      const song = c.path ?? makeSong(dir, `${c.name}.mp3`, c.pictures);
      assert.equal(await app.invoke('get_song_cover_thumbnail', { path: song }), '', c.name);
      assert.equal(await app.invoke('get_song_cover', { path: song }), '', c.name);
    }
  });
  removeDir(dir);
});

const GiB = 1024 ** 3;

function seedCovers(home, files) {
  const covers = join(home, '.local', 'share', APP_ID, 'covers');
  mkdirSync(join(covers, 'keep'), { recursive: true });
  writeFileSync(join(covers, 'keep', 'inside.bin'), 'x');
  for (const f of files) {
    const p = join(covers, f.name);
    const fd = openSync(p, 'w');
    ftruncateSync(fd, f.size); // sparse: no disk used
    closeSync(fd);
    utimesSync(p, f.atime, 1700000000);
  }
  return covers;
}

async function waitFor(predicate, what) {
  for (let i = 0; i < 400; i++) {
    if (predicate()) return;
    await sleep(25);
  }
  throw new Error(`timed out waiting for ${what}`);
}

test('start-up prunes a cache above 4 GiB, oldest access first', async () => {
  const home = tempDir('tavro-covers-home-');
  const files = [
    { name: 'c.jpg', size: GiB, atime: 1600000300 },
    { name: 'a.jpg', size: GiB / 2, atime: 1600000100 },
    { name: 'e.jpg', size: GiB, atime: 1600000500 },
    { name: 'b.jpg', size: GiB, atime: 1600000200 },
    { name: 'd.jpg', size: GiB, atime: 1600000400 },
    { name: 'f.jpg', size: GiB / 2, atime: 1600000600 },
  ];
  const covers = seedCovers(home, files);
  await withApp(async (app) => {
    await waitFor(() => app.stdout.includes('缓存清理结束'), 'the closing line');
    const lines = app.stdout.split('\n').filter((l) => l.startsWith('缓存清理'));
    assert.deepEqual(lines, ['缓存清理开始: 当前 5120 MB', '缓存清理结束: 剩余 3584 MB']);
    assert.deepEqual(readdirSync(covers).sort(), ['c.jpg', 'd.jpg', 'e.jpg', 'f.jpg', 'keep']);
    assert.ok(existsSync(join(covers, 'keep', 'inside.bin')));
  }, { home });
  removeDir(home);
});

test('clear_cover_cache deletes the files and leaves subfolders', async () => {
  const home = tempDir('tavro-covers-home-');
  const covers = seedCovers(home, [{ name: 'x.ref', size: 10, atime: 1600000000 }, { name: 'y.jpg', size: 20, atime: 1600000000 }]);
  await withApp(async (app) => {
    assert.equal(await app.invoke('clear_cover_cache'), null);
    assert.deepEqual(readdirSync(covers), ['keep']);
    assert.ok(existsSync(join(covers, 'keep', 'inside.bin')));
    assert.equal(await app.invoke('clear_cover_cache'), null);
  }, { home });
  removeDir(home);
});
