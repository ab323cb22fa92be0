// Lyric saves under real desktop conditions, over the bridge: a full disk, a folder that allows
// no new files, kills in the middle of a save, symbolic links; and what a save keeps of the
// song's other tags. Mounting a small disk and acting as another user need root; those tests
// skip cleanly without it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync, chownSync, copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync,
  readlinkSync, realpathSync, rmSync, statSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';

const PYTHON = '/usr/bin/python3';
let dir;
let app;
let serial = 0;

const ffmpeg = (...args) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);
const python = (script, ...args) => execFileSync(PYTHON, ['-c', script, ...args], { encoding: 'utf8' });
const sha = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
// The decoded audio; or, for hours of MP3, its packets undecoded (the same packets decode to
// the same audio).
const audioMd5 = (path, { packets = false } = {}) => execFileSync('ffmpeg',
  ['-v', 'error', '-i', path, '-map', '0:a', ...(packets ? ['-c', 'copy'] : []), '-f', 'md5', '-'],
  { encoding: 'utf8' }).trim();
const save = (a, path, lyrics, source = 'embedded', sourcePath) =>
  a.call('save_song_lyrics', sourcePath === undefined ? { path, lyrics, source } : { path, lyrics, source, sourcePath });
const newFolder = (parent = dir) => {
  const f = join(parent, `case${serial++}`);
  mkdirSync(f, { recursive: true });
  return f;
};
const isRoot = process.getuid?.() === 0;

// A song of about `seconds` of audio (3 s by default), with a title.
function makeSong(path, kind, seconds = 3) {
  const codec = kind === 'flac' ? ['-c:a', 'flac'] : ['-c:a', 'libmp3lame', '-b:a', '320k'];
  ffmpeg('-f', 'lavfi', '-i', `anoisesrc=d=${seconds}:r=44100:seed=7`, '-ac', '2', ...codec,
    '-metadata', 'title=Song', path);
  return path;
}

// A tmpfs of `bytes` on a fresh folder, or null when mounting is not permitted.
function smallDisk(bytes) {
  const at = tempDir('tavro-small-disk-');
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${bytes},mode=0755`, 'tmpfs', at], { stdio: 'ignore' });
  } catch {
    removeDir(at);
    return null;
  }
  return {
    path: at,
    release() {
      execFileSync('umount', ['-l', at]);
      removeDir(at);
    },
  };
}

const freeBytes = (path) => {
  const out = execFileSync('df', ['-B1', '--output=avail', path], { encoding: 'utf8' });
  return Number(out.trim().split('\n').pop());
};

before(async () => {
  dir = realpathSync(tempDir('tavro-lyrics-saves-'));
  app = await startApp();
});

after(async () => {
  await app?.stop();
  removeDir(dir);
});

test('a save that does not fit on the disk answers an error and leaves the song byte for byte', async (t) => {
  const lyrics = `[00:01.00]${'x'.repeat(1024 * 1024)}`;
  // A song larger than the free space fails while its copy is made; a small one fails while
  // the grown tag is written into the copy.
  const cases = [['flac', 30], ['mp3', 30], ['flac', 0.2], ['mp3', 0.5]];
  for (const [kind, seconds] of cases) {
    const made = makeSong(join(newFolder(), `Song.${kind}`), kind, seconds);
    const size = statSync(made).size;
    const disk = smallDisk(Math.ceil(size / 4096) * 4096 + 64 * 1024);
    if (!disk) {
      t.skip('mounting a tmpfs is not permitted here');
      return;
    }
    try {
      const song = join(disk.path, `Song.${kind}`);
      copyFileSync(made, song);
      assert.ok(freeBytes(disk.path) <= 64 * 1024, `${freeBytes(disk.path)} bytes free`);
      const bytes = readFileSync(song);
      const r = await save(app, song, lyrics);
      assert.deepEqual(r, { error: 'No space left on device (os error 28)' }, `${kind} ${seconds} s`);
      assert.ok(readFileSync(song).equals(bytes), `${kind} ${seconds} s`);
      assert.deepEqual(readdirSync(disk.path), [`Song.${kind}`]);
    } finally {
      disk.release();
    }
  }
});

test('a song whose folder allows no new files is refused; its own side file is written in place', async (t) => {
  // Root passes any permission bits: the player then runs as nobody.
  const user = isRoot ? { uid: 65534, gid: 65534 } : undefined;
  const home = tempDir('tavro-nobody-home-');
  const folder = newFolder(tempDir('tavro-closed-'));
  chmodSync(join(folder, '..'), 0o755);
  const song = makeSong(join(folder, 'Song.mp3'), 'mp3');
  writeFileSync(join(folder, 'Song.lrc'), '[00:01.00]old side file');
  const other = makeSong(join(folder, 'Other.flac'), 'flac');
  if (user) {
    for (const p of [home, song, other, join(folder, 'Song.lrc')]) chownSync(p, user.uid, user.gid);
  }
  chmodSync(folder, 0o555);
  const closedApp = await startApp({ home, user });
  try {
    const songBytes = readFileSync(song);
    const inode = statSync(join(folder, 'Song.lrc')).ino;
    for (const path of [song, other]) {
      assert.deepEqual(await save(closedApp, path, '[00:01.00]new'), {
        error: "The song's folder does not allow new files, and tags are saved by writing a new copy of "
          + 'the song beside it; allow writing in the folder or save the lyrics as a side file',
      });
    }
    assert.ok(readFileSync(song).equals(songBytes));
    // The side file exists and is the user's: written over in place.
    assert.deepEqual(await save(closedApp, song, '[00:02.00]in place', 'sidecar', join(folder, 'Song.lrc')),
      { ok: { lyrics: '[00:02.00]in place', source: 'sidecar', sourcePath: join(folder, 'Song.lrc') } });
    assert.equal(readFileSync(join(folder, 'Song.lrc'), 'utf8'), '[00:02.00]in place');
    assert.equal(statSync(join(folder, 'Song.lrc')).ino, inode);
    // A side file that does not exist yet cannot be made.
    assert.deepEqual(await save(closedApp, other, 'x', 'empty'), { error: 'Permission denied (os error 13)' });
    assert.deepEqual(readdirSync(folder).sort(), ['Other.flac', 'Song.lrc', 'Song.mp3']);
  } finally {
    await closedApp.stop();
    chmodSync(folder, 0o755);
    removeDir(join(folder, '..'));
    removeDir(home);
  }
});

// Kills at moments spread over a save's whole run: the song is always the old file or the new
// one (as an uninterrupted save makes it), and the next save leaves no temporary file.
async function killsDuringSaves(song, lyrics, kills, md5Options) {
  const folder = join(song, '..');
  const original = join(dir, `original-${serial++}`);
  copyFileSync(song, original);
  const oldSha = sha(original);
  const oldLyrics = await app.invoke('get_song_lyrics', { path: song });

  // The reference: the same save, not interrupted.
  const started = Date.now();
  assert.equal((await save(app, song, lyrics)).ok?.source, 'embedded');
  const duration = Date.now() - started;
  const newSha = sha(song);
  assert.notEqual(newSha, oldSha);
  assert.equal(audioMd5(song, md5Options), audioMd5(original, md5Options));
  const newLyrics = await app.invoke('get_song_lyrics', { path: song });

  const seen = { old: 0, new: 0 };
  for (let i = 0; i < kills; i++) {
    copyFileSync(original, song);
    const victim = await startApp();
    // From just after the request to half again the uninterrupted save's length.
    const delay = Math.round((duration * 1.5 * (i + 0.5)) / kills);
    const pending = save(victim, song, lyrics).catch(() => null);
    await sleep(delay);
    victim.proc.kill('SIGKILL');
    await victim.exited;
    await pending;
    const now = sha(song);
    assert.ok(now === oldSha || now === newSha, `kill ${i} after ${delay} ms: neither the old file nor the new one`);
    seen[now === oldSha ? 'old' : 'new'] += 1;
    const text = await app.invoke('get_song_lyrics', { path: song });
    assert.equal(text, now === oldSha ? oldLyrics : newLyrics);
  }
  // Whatever the kills left beside the song, the next save of it clears.
  copyFileSync(original, song);
  assert.equal((await save(app, song, lyrics)).ok?.source, 'embedded');
  assert.equal(sha(song), newSha);
  assert.deepEqual(readdirSync(folder), [song.split('/').pop()]);
  rmSync(original);
  return { ...seen, duration };
}

test('kills during saves into a large FLAC and a large MP3 leave the old song or the new one', async (t) => {
  const lyrics = `[00:01.00]${'歌词 '.repeat(200000)}`;
  // A large FLAC: noise does not compress.
  const flac = join(newFolder(), 'Big.flac');
  ffmpeg('-f', 'lavfi', '-i', 'anoisesrc=d=670:r=44100:seed=1', '-f', 'lavfi', '-i', 'anoisesrc=d=670:r=44100:seed=2',
    '-filter_complex', 'amerge', '-c:a', 'flac', '-compression_level', '0', '-metadata', 'title=Big', flac);
  // A large MP3: one minute of frames repeated, behind an ID3v2 tag with a 6 MB picture.
  const mp3 = join(newFolder(), 'Big.mp3');
  const minute = join(dir, `minute-${serial++}.mp3`);
  const cover = join(dir, `cover-${serial++}.jpg`);
  ffmpeg('-f', 'lavfi', '-i', 'color=c=gray:size=3000x2000,noise=alls=100:allf=t', '-frames:v', '1', '-q:v', '1', cover);
  ffmpeg('-f', 'lavfi', '-i', 'anoisesrc=d=60:r=44100:seed=3', '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '320k',
    '-write_xing', '0', '-id3v2_version', '0', minute);
  const frames = readFileSync(minute);
  writeFileSync(mp3, Buffer.concat(Array(83).fill(frames)));
  python(`
import sys
from mutagen.id3 import ID3, TIT2, APIC
tag = ID3()
tag.add(TIT2(encoding=3, text='Big'))
tag.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='', data=open(sys.argv[2], 'rb').read()))
tag.save(sys.argv[1], v2_version=4)
`, mp3, cover);
  rmSync(minute);
  rmSync(cover);
  for (const [song, least, md5Options] of [[flac, 170e6, {}], [mp3, 190e6, { packets: true }]]) {
    assert.ok(statSync(song).size > least, `${song}: ${statSync(song).size} bytes`);
    const seen = await killsDuringSaves(song, lyrics, 10, md5Options);
    t.diagnostic(`${song.split('/').pop()}: ${JSON.stringify(seen)}`);
    // Some kills land before the rename: the old file.
    assert.ok(seen.old > 0, `${song}: ${JSON.stringify(seen)}`);
    rmSync(song);
  }
});

test('a side file that is a symbolic link is saved through the editor and stays a link', async () => {
  const f = newFolder();
  const song = makeSong(join(f, 'Song.mp3'), 'mp3');
  const store = newFolder();
  writeFileSync(join(store, 'shared.lrc'), '[00:01.00]old');
  symlinkSync(join(store, 'shared.lrc'), join(f, 'Song.lrc'));
  const edit = await app.invoke('get_song_lyrics_for_edit', { path: song });
  assert.deepEqual(edit, { lyrics: '[00:01.00]old', source: 'sidecar', sourcePath: join(f, 'Song.lrc') });
  assert.deepEqual(await save(app, song, '[00:01.00]new', 'sidecar', edit.sourcePath),
    { ok: { lyrics: '[00:01.00]new', source: 'sidecar', sourcePath: join(f, 'Song.lrc') } });
  assert.ok(lstatSync(join(f, 'Song.lrc')).isSymbolicLink());
  assert.equal(readlinkSync(join(f, 'Song.lrc')), join(store, 'shared.lrc'));
  assert.equal(readFileSync(join(store, 'shared.lrc'), 'utf8'), '[00:01.00]new');
  assert.deepEqual(readdirSync(f).sort(), ['Song.lrc', 'Song.mp3']);
  assert.deepEqual(readdirSync(store), ['shared.lrc']);

  // A song that is a link: its target takes the tag, the link stays.
  const real = makeSong(join(store, 'real.mp3'), 'mp3');
  symlinkSync(real, join(f, 'Linked.mp3'));
  assert.deepEqual(await save(app, join(f, 'Linked.mp3'), '[00:01.00]tagged'),
    { ok: { lyrics: '[00:01.00]tagged', source: 'embedded', sourcePath: real } });
  assert.ok(lstatSync(join(f, 'Linked.mp3')).isSymbolicLink());
  assert.equal(await app.invoke('get_song_lyrics', { path: real }), '[00:01.00]tagged');
  assert.deepEqual(readdirSync(store).sort(), ['real.mp3', 'shared.lrc']);
});

test('a statistics export onto a link writes its target, and clears the siblings of a killed export', async () => {
  const f = newFolder();
  const store = newFolder();
  writeFileSync(join(store, 'stats.json'), 'old');
  symlinkSync(join(store, 'stats.json'), join(f, 'export.json'));
  // What a killed export leaves: a temporary sibling of ours that nobody holds.
  const stale = '.stats.json.tavro-0123456789abcdef.tmp';
  writeFileSync(join(store, stale), '{"format": "tavro-st');
  const exportTo = (filePath) => app.invoke('export_statistics_file', { options: { filePath, includeRecentPlays: false } });
  assert.equal((await exportTo(join(f, 'export.json'))).filePath, join(f, 'export.json'));
  assert.ok(lstatSync(join(f, 'export.json')).isSymbolicLink());
  assert.equal(JSON.parse(readFileSync(join(store, 'stats.json'), 'utf8')).format, 'tavro-stats');
  assert.deepEqual(readdirSync(store), ['stats.json']);
  assert.deepEqual(readdirSync(f), ['export.json']);
});

// The Vorbis comments of a file as stored: (key, value) in order, keys in their own case.
const COMMENTS = `
import sys, json, mutagen
f = mutagen.File(sys.argv[1])
print(json.dumps([list(kv) for kv in list.__iter__(f.tags)]))
`;
const SET_COMMENTS = `
import sys, json, mutagen
f = mutagen.File(sys.argv[1])
f.tags[:] = [tuple(kv) for kv in json.loads(sys.argv[2])]
f.save()
`;

test('Vorbis comments keep their order and the case of their keys on a save', async () => {
  const f = newFolder();
  const songs = {
    'a.flac': ['-c:a', 'flac'],
    'b.ogg': ['-c:a', 'libvorbis'],
    'c.opus': ['-c:a', 'libopus'],
  };
  const comments = [['TITLE', 'Song'], ['encoder', 'the encoder'], ['ARTIST', 'A & B']];
  const lyrics = '[00:01.00]one\n[00:02.00]two';
  for (const [name, codec] of Object.entries(songs)) {
    const song = join(f, name);
    ffmpeg('-f', 'lavfi', '-i', 'sine=d=3', ...codec, song);
    python(SET_COMMENTS, song, JSON.stringify(comments));
    const audio = audioMd5(song);
    assert.deepEqual(await save(app, song, lyrics), { ok: { lyrics, source: 'embedded', sourcePath: song } }, name);
    assert.deepEqual(JSON.parse(python(COMMENTS, song)), [...comments, ['LYRICS', lyrics]], name);
    // The found item takes new lyrics where it stands, under its own key.
    python(SET_COMMENTS, song, JSON.stringify([['lyrics', 'old'], ...comments]));
    await save(app, song, `${lyrics} again`);
    assert.deepEqual(JSON.parse(python(COMMENTS, song)), [['lyrics', `${lyrics} again`], ...comments], name);
    assert.equal(audioMd5(song), audio, name);
    // Blank lyrics remove the item; the rest stays.
    await save(app, song, '  ');
    assert.deepEqual(JSON.parse(python(COMMENTS, song)), comments, name);
    // Lyrics of many Ogg pages: the stream is paged anew around the audio.
    const long = `[00:01.00]${'la '.repeat(300000)}`;
    await save(app, song, long);
    assert.deepEqual(JSON.parse(python(COMMENTS, song)), [...comments, ['LYRICS', long]], name);
    assert.equal(audioMd5(song), audio, name);
  }
  assert.deepEqual(readdirSync(f).sort(), Object.keys(songs));
});

test('lyrics holding U+0000 are refused for tags and kept in side files; tag texts led by NULs are read', async () => {
  const f = newFolder();
  const song = makeSong(join(f, 'Song.mp3'), 'mp3');
  const flac = makeSong(join(f, 'Song.flac'), 'flac');
  for (const path of [song, flac]) {
    const bytes = readFileSync(path);
    assert.deepEqual(await save(app, path, '[00:01.00]a\u0000b'), {
      error: 'The lyrics hold a NUL character (U+0000), which a tag cannot keep; remove it or save the lyrics as a side file',
    });
    assert.ok(readFileSync(path).equals(bytes));
  }
  assert.equal((await save(app, song, '[00:01.00]a\u0000b', 'empty')).ok?.source, 'sidecar');
  assert.equal(readFileSync(join(f, 'Song.lrc'), 'utf8'), '[00:01.00]a\u0000b');
  assert.deepEqual(readdirSync(f).sort(), ['Song.flac', 'Song.lrc', 'Song.mp3']);

  // Lyrics and a comment whose texts start with NULs, as another program wrote them.
  const led = makeSong(join(f, 'Led.mp3'), 'mp3');
  python(`
import sys
from mutagen.id3 import ID3, USLT, COMM
tag = ID3(sys.argv[1])
tag.add(USLT(encoding=1, lang='eng', desc='', text='\\x00\\x00[00:01.00]past the NULs'))
tag.add(COMM(encoding=3, lang='eng', desc='note', text='\\x00a note'))
tag.save(sys.argv[1])
`, led);
  assert.equal(await app.invoke('get_song_lyrics', { path: led }), '[00:01.00]past the NULs');
  // The item read is the one saved over.
  await save(app, led, '[00:01.00]saved');
  assert.equal(await app.invoke('get_song_lyrics', { path: led }), '[00:01.00]saved');
  const frames = JSON.parse(python(`
import sys, json
from mutagen.id3 import ID3
print(json.dumps([[f.FrameID, f.text if isinstance(f.text, str) else '\\x00'.join(f.text)] for f in ID3(sys.argv[1]).values() if f.FrameID in ('USLT', 'COMM')]))
`, led));
  // The other frame keeps its text as it was, NUL and all.
  assert.deepEqual(frames.sort(), [['COMM', '\u0000a note'], ['USLT', '[00:01.00]saved']]);

  // The same in an MP4 item list.
  const m4a = join(f, 'Led.m4a');
  ffmpeg('-f', 'lavfi', '-i', 'sine=d=3', '-c:a', 'aac', m4a);
  python(`
import sys
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
f['\\xa9lyr'] = ['\\x00\\x00[00:01.00]past the NULs']
f['\\xa9cmt'] = ['\\x00kept']
f.save()
`, m4a);
  assert.equal(await app.invoke('get_song_lyrics', { path: m4a }), '[00:01.00]past the NULs');
  await save(app, m4a, '[00:01.00]saved');
  assert.equal(await app.invoke('get_song_lyrics', { path: m4a }), '[00:01.00]saved');
  const items = JSON.parse(python(`
import sys, json
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
print(json.dumps([f['\\xa9lyr'], f['\\xa9cmt']]))
`, m4a));
  assert.deepEqual(items, [['[00:01.00]saved'], ['\u0000kept']]);
});
