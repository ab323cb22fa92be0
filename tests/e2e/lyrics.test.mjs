// The lyrics commands over the bridge, on generated songs: loading from side files and tags,
// saving into each kind of tag (checked with mutagen) or into side files, the refusals, the
// size limit of tag lyrics, and short calls that never wait for long payloads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  copyFileSync, mkdirSync, readFileSync, writeFileSync, existsSync, realpathSync, rmSync, readdirSync,
} from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';

const generator = new URL('../fixtures/make_audio_fixtures.py', import.meta.url).pathname;
let dir;
let files; // fixture name -> path
let app;

// The tags of a file as mutagen reads them: ID3 frames in file order (pictures by digest),
// or the items of a Vorbis comment or MP4 tag; and whether an ID3v1 tag ends the file.
const INSPECT = `
import sys, json, hashlib
import mutagen
from mutagen.id3 import ID3
p = sys.argv[1]
data = open(p, 'rb').read()
out = {'id3v1': len(data) >= 128 and data[-128:-125] == b'TAG'}
if data[:4] == b'fLaC':
    import mutagen.flac
    f = mutagen.flac.FLAC(p)
else:
    f = mutagen.File(p)
tags = f.tags if f is not None else None
if tags is None:
    out['frames'] = None
elif isinstance(tags, ID3):
    out['version'] = list(tags.version[:2])
    frames = []
    for frame in tags.values():
        d = {'id': frame.FrameID}
        for a in ('lang', 'desc', 'mime'):
            if hasattr(frame, a): d[a] = getattr(frame, a)
        if frame.FrameID == 'APIC': d['data'] = hashlib.sha1(frame.data).hexdigest()
        elif hasattr(frame, 'text'):
            d['text'] = frame.text if isinstance(frame.text, str) else [str(t) for t in frame.text]
        if hasattr(frame, 'encoding'): d['encoding'] = int(frame.encoding)
        frames.append(d)
    out['frames'] = frames
else:
    items = tags.as_dict() if hasattr(tags, 'as_dict') else dict(tags.items())
    out['items'] = {k: [str(v) for v in vs] for k, vs in items.items() if k != 'covr'}
print(json.dumps(out))
`;

function inspect(path) {
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', INSPECT, path], { encoding: 'utf8' }));
}

let serial = 0;
// A fresh folder holding copies of fixtures: { name in the folder: fixture name }.
function folder(entries, texts = {}) {
  const f = join(dir, `case${serial++}`);
  mkdirSync(f, { recursive: true });
  for (const [as, fixture] of Object.entries(entries)) copyFileSync(files[fixture], join(f, as));
  for (const [as, bytes] of Object.entries(texts)) writeFileSync(join(f, as), bytes);
  return f;
}

const save = (path, lyrics, source, sourcePath) =>
  app.call('save_song_lyrics', sourcePath === undefined ? { path, lyrics, source } : { path, lyrics, source, sourcePath });

before(async () => {
  dir = realpathSync(tempDir('tavro-lyrics-'));
  files = JSON.parse(execFileSync('/usr/bin/python3', [generator, join(dir, 'audio')], { encoding: 'utf8' }));
  app = await startApp();
});

after(async () => {
  await app?.stop();
  removeDir(dir);
});

test('a side file with translation lines gives its text, its payload and its edit record', async () => {
  const text = '[00:01.00]你好\n[00:01.00]Hello\n[00:03.00]世界\n[00:03.00]World\n';
  const f = folder({ 'Song.mp3': 'bare.mp3' }, { 'Song.lrc': text });
  const song = join(f, 'Song.mp3');
  assert.equal(await app.invoke('get_song_lyrics', { path: song }), text);
  const payload = await app.invoke('get_song_lyrics_payload', { path: song });
  assert.deepEqual(Object.keys(payload), ['rawLyrics', 'document', 'semanticLines', 'displayLines']);
  assert.equal(payload.rawLyrics, text);
  // Each pair of lines at one time is one display line with its translation (which of the two
  // is sung is the engine's choice).
  assert.deepEqual(payload.displayLines.map((l) => [l.time, [l.text, l.translation].sort()]),
    [[1, ['Hello', '你好']], [3, ['World', '世界']]]);
  assert.deepEqual(await app.invoke('get_song_lyrics_for_edit', { path: song }),
    { lyrics: text, source: 'sidecar', sourcePath: join(f, 'Song.lrc') });
  // Through a link to the folder, the side file is answered in its real place.
  const link = join(dir, 'linked-case');
  execFileSync('ln', ['-s', f, link]);
  assert.equal((await app.invoke('get_song_lyrics_for_edit', { path: join(link, 'Song.mp3') })).sourcePath,
    join(f, 'Song.lrc'));
});

test('side files are found by ASCII case, keep a BOM, and a GBK file is not read', async () => {
  const f = folder({ 'Track.MP3': 'bare.mp3', 'Bom.mp3': 'bare.mp3', 'Gbk.mp3': 'bare.mp3', 'None.mp3': 'bare.mp3' }, {
    'track.LRC': '[00:01.00]found by case',
    'Bom.lrc': '\uFEFF[00:01.00]with a mark',
    'Gbk.lrc': Buffer.from('5b30303a30312e30305dc4e3bac3', 'hex'),
  });
  assert.deepEqual(await app.invoke('get_song_lyrics_for_edit', { path: join(f, 'Track.MP3') }),
    { lyrics: '[00:01.00]found by case', source: 'sidecar', sourcePath: join(f, 'track.LRC') });
  assert.equal(await app.invoke('get_song_lyrics', { path: join(f, 'Bom.mp3') }), '\uFEFF[00:01.00]with a mark');
  for (const name of ['Gbk.mp3', 'None.mp3']) {
    assert.equal(await app.invoke('get_song_lyrics', { path: join(f, name) }), '');
    assert.deepEqual(await app.invoke('get_song_lyrics_for_edit', { path: join(f, name) }),
      { lyrics: '', source: 'empty', sourcePath: null });
    const payload = await app.invoke('get_song_lyrics_payload', { path: join(f, name) });
    assert.equal(payload.rawLyrics, '');
    assert.deepEqual(payload.displayLines, []);
  }
});

test('into a tagless MP3: one USLT frame, language XXX, no description, no ID3v1 tag', async () => {
  const f = folder({ 'Song.mp3': 'bare.mp3' });
  const song = join(f, 'Song.mp3');
  const lyrics = '  [00:01.00]第一行\n[00:02.00]second  \n';
  assert.deepEqual(await save(song, lyrics, 'embedded', join(f, 'ignored.lrc')),
    { ok: { lyrics, source: 'embedded', sourcePath: song } });
  const tags = inspect(song);
  assert.equal(tags.id3v1, false);
  assert.deepEqual(tags.frames, [{ id: 'USLT', lang: 'XXX', desc: '', text: lyrics, encoding: 3 }]);
  assert.deepEqual(tags.version, [2, 4]);
  assert.deepEqual(await app.invoke('get_song_lyrics_for_edit', { path: song }),
    { lyrics: lyrics.trim(), source: 'embedded', sourcePath: null });
  assert.deepEqual(readdirSync(f), ['Song.mp3']);

  // Blank lyrics remove the frame again.
  assert.deepEqual(await save(song, ' \n\t', 'embedded'), { ok: { lyrics: ' \n\t', source: 'embedded', sourcePath: song } });
  const after = inspect(song);
  assert.ok(!(after.frames ?? []).some((fr) => fr.id === 'USLT'), JSON.stringify(after));
  assert.equal(await app.invoke('get_song_lyrics', { path: song }), '');
});

test('into an ID3v2.3 tag with a picture and a comment only the lyrics frame changes', async () => {
  const f = folder({ 'Song.mp3': 'id3v23.mp3' });
  const song = join(f, 'Song.mp3');
  const before = inspect(song);
  assert.deepEqual(before.version, [2, 3]);
  const lyrics = '[00:01.00]歌词\n[00:02.00]lyrics';
  assert.equal((await save(song, lyrics, 'embedded')).ok.source, 'embedded');
  const tags = inspect(song);
  assert.deepEqual(tags.version, [2, 3]);
  assert.equal(tags.id3v1, false);
  // Version 2.3 has no UTF-8: the new frame is UTF-16.
  assert.deepEqual(tags.frames, [...before.frames, { id: 'USLT', lang: 'XXX', desc: '', text: lyrics, encoding: 1 }]);
  assert.equal(await app.invoke('get_song_lyrics', { path: song }), lyrics);
});

test('a USLT frame with a description is replaced, so the next load answers the saved text', async () => {
  const f = folder({ 'Song.mp3': 'uslt_desc.mp3' });
  const song = join(f, 'Song.mp3');
  assert.equal(await app.invoke('get_song_lyrics', { path: song }), '[00:01.00]old words');
  await save(song, '[00:02.00]new words', 'embedded');
  assert.equal(await app.invoke('get_song_lyrics', { path: song }), '[00:02.00]new words');
  const uslt = inspect(song).frames.filter((fr) => fr.id === 'USLT');
  assert.deepEqual(uslt, [{ id: 'USLT', lang: 'XXX', desc: '', text: '[00:02.00]new words', encoding: 3 }]);
});

test('lyrics found in a comment or under a free-form key are written back there', async () => {
  const f = folder({ 'comm.mp3': 'comm_lyrics.mp3', 'txxx.mp3': 'txxx_lyrics.mp3' }, { 'comm.lrc': 'the side file' });
  const comm = join(f, 'comm.mp3');
  // The tag comes first: the side file is not read.
  assert.deepEqual(await app.invoke('get_song_lyrics_for_edit', { path: comm }),
    { lyrics: 'line one\nline two', source: 'embedded', sourcePath: null });
  await save(comm, 'line three\nline four', 'embedded');
  assert.deepEqual(inspect(comm).frames, [
    { id: 'COMM', lang: 'eng', desc: '', text: ['a note'], encoding: 3 },
    { id: 'COMM', lang: 'XXX', desc: 'Lyrics', text: ['line three\nline four'], encoding: 3 },
  ]);
  // Blank lyrics remove the comments with that description; the other comment stays, and the
  // side file answers again.
  await save(comm, '', 'embedded');
  assert.deepEqual(inspect(comm).frames, [{ id: 'COMM', lang: 'eng', desc: '', text: ['a note'], encoding: 3 }]);
  assert.equal(await app.invoke('get_song_lyrics', { path: comm }), 'the side file');

  const txxx = join(f, 'txxx.mp3');
  await save(txxx, '[00:02.00]still free form', 'embedded');
  assert.deepEqual(inspect(txxx).frames, [{ id: 'TXXX', desc: 'LYRICS', text: ['[00:02.00]still free form'], encoding: 3 }]);
  assert.equal(await app.invoke('get_song_lyrics', { path: txxx }), '[00:02.00]still free form');
});

test('FLAC, M4A, WAV and AIFF take the lyrics in their own tags', async () => {
  const f = folder({ 'a.flac': 't.flac', 'b.m4a': 't.m4a', 'c.wav': 'pcm.wav', 'd.aiff': 't.aiff', 'e.mp3': 'flac_named.mp3' });
  const lyrics = '[00:01.00]one\n[00:02.00]two';
  const check = {
    'a.flac': (t) => {
      assert.deepEqual(t.items.lyrics, [lyrics]);
      assert.deepEqual(t.items.title, ['Song']);
    },
    'b.m4a': (t) => {
      assert.deepEqual(t.items['©lyr'], [lyrics]);
      assert.deepEqual(t.items['©nam'], ['Song']);
    },
    'c.wav': (t) => assert.deepEqual(t.frames, [{ id: 'USLT', lang: 'XXX', desc: '', text: lyrics, encoding: 3 }]),
    'd.aiff': (t) => assert.deepEqual(t.frames, [{ id: 'USLT', lang: 'XXX', desc: '', text: lyrics, encoding: 3 }]),
    // A FLAC named .mp3 is written as the FLAC it is: no ID3v2 tag in front.
    'e.mp3': (t) => assert.deepEqual(t.items.lyrics, [lyrics]),
  };
  for (const [name, verify] of Object.entries(check)) {
    const song = join(f, name);
    const detailBefore = await app.invoke('get_song_detail', { path: song });
    assert.deepEqual(await save(song, lyrics, 'embedded'), { ok: { lyrics, source: 'embedded', sourcePath: song } }, name);
    verify(inspect(song));
    assert.deepEqual(await app.invoke('get_song_lyrics_for_edit', { path: song }),
      { lyrics, source: 'embedded', sourcePath: null }, name);
    // The other fields read as before (the WAV's INFO list, the AIFF's name chunk included).
    const detailAfter = await app.invoke('get_song_detail', { path: song });
    assert.deepEqual({ ...detailAfter, file_size: 0 }, { ...detailBefore, file_size: 0 }, name);
  }
  assert.equal(readFileSync(join(f, 'e.mp3')).subarray(0, 4).toString('latin1'), 'fLaC');
  assert.deepEqual(readdirSync(f).sort(), ['a.flac', 'b.m4a', 'c.wav', 'd.aiff', 'e.mp3']);

  // Blank lyrics remove the item.
  for (const name of Object.keys(check)) {
    await save(join(f, name), '', 'embedded');
    assert.equal(await app.invoke('get_song_lyrics', { path: join(f, name) }), '', name);
  }
  assert.equal(inspect(join(f, 'a.flac')).items.lyrics, undefined);
  assert.equal(inspect(join(f, 'b.m4a')).items['©lyr'], undefined);
});

test('tags our own code reads are not rewritten: "embedded" fails and the file stays byte for byte', async () => {
  // A WAV read through our fallback, lyrics found in a RIFF INFO comment, an ADTS stream.
  const f = folder({ 'lead.wav': 'lead_id3.wav', 'info.wav': 'info_lyrics.wav', 't.aac': 't.aac' });
  assert.equal(await app.invoke('get_song_lyrics', { path: join(f, 'info.wav') }), '[00:01.00]la\n[00:02.00]la');
  for (const name of ['lead.wav', 'info.wav', 't.aac']) {
    const song = join(f, name);
    const bytes = readFileSync(song);
    const r = await save(song, '[00:01.00]x', 'embedded');
    assert.match(r.error ?? '', /cannot be rewritten.*side file/, name);
    assert.ok(readFileSync(song).equals(bytes), name);
  }
  assert.deepEqual(readdirSync(f).sort(), ['info.wav', 'lead.wav', 't.aac']);
});

test('source "empty" and "sidecar" write side files; refused targets write nothing', async () => {
  const f = folder({ 'Song.mp3': 'bare.mp3' });
  const other = folder({}, { 'Song.lrc': 'other folder' });
  const song = join(f, 'Song.mp3');
  const songBytes = readFileSync(song);
  assert.deepEqual(await save(song, '[00:01.00]a\r\n', 'empty'),
    { ok: { lyrics: '[00:01.00]a\r\n', source: 'sidecar', sourcePath: join(f, 'Song.lrc') } });
  assert.equal(readFileSync(join(f, 'Song.lrc'), 'utf8'), '[00:01.00]a\r\n');
  // The path the editor was given is accepted, in any ASCII case of the song's name.
  assert.deepEqual(await save(song, 'upper', 'sidecar', join(f, 'SONG.LRC')),
    { ok: { lyrics: 'upper', source: 'sidecar', sourcePath: join(f, 'SONG.LRC') } });
  assert.deepEqual(await save(song, 'blank target', 'sidecar', '   '),
    { ok: { lyrics: 'blank target', source: 'sidecar', sourcePath: join(f, 'Song.lrc') } });

  for (const target of [song, join(other, 'Song.lrc'), join(f, 'Other.lrc'), join(dir, 'x.lrc')]) {
    const r = await save(song, 'refused', 'sidecar', target);
    assert.match(r.error ?? '', /must be a \.lrc file with the song's name in the song's folder/, target);
  }
  assert.ok(readFileSync(song).equals(songBytes));
  assert.equal(readFileSync(join(other, 'Song.lrc'), 'utf8'), 'other folder');
  assert.equal(existsSync(join(dir, 'x.lrc')), false);
  assert.deepEqual(readdirSync(f).sort(), ['SONG.LRC', 'Song.lrc', 'Song.mp3']);

  // A deleted song: nothing is written, whatever the source.
  rmSync(song);
  rmSync(join(f, 'Song.lrc'));
  for (const source of ['sidecar', 'empty', 'embedded']) {
    assert.deepEqual(await save(song, 'x', source), { error: 'Song file does not exist' });
  }
  assert.deepEqual(readdirSync(f), ['SONG.LRC']);
});

test('arguments are decoded by key, and the source only in lower case', async () => {
  const f = folder({ 'Song.mp3': 'bare.mp3' });
  const song = join(f, 'Song.mp3');
  const r = await app.call('save_song_lyrics', { path: song, lyrics: 'x', source: 'Embedded' });
  assert.match(r.error, /^invalid args `source` for command `save_song_lyrics`/);
  assert.match((await app.call('save_song_lyrics', { path: song, source: 'sidecar' })).error,
    /^invalid args `lyrics` for command `save_song_lyrics`/);
  assert.match((await app.call('get_song_lyrics', {})).error, /^invalid args `path` for command `get_song_lyrics`/);
  assert.deepEqual(readdirSync(f), ['Song.mp3']);
});

// Reads an answer piece by piece and keeps only its length and its first bytes (the long
// answers below run to tens of MB); `onStart` is called once its head has come.
async function drained(command, args, onStart = () => {}) {
  const res = await fetch(`${app.url}invoke/${command}`, {
    method: 'POST', headers: app.headers({ 'Content-Type': 'application/json' }), body: JSON.stringify(args),
  });
  onStart();
  let bytes = 0;
  let head = '';
  for await (const piece of res.body) {
    if (head.length < 64) head += Buffer.from(piece).toString('utf8', 0, 64);
    bytes += piece.length;
  }
  return { bytes, head };
}

test('short lyric calls answer while long payloads are still being built', async () => {
  const long = Array.from({ length: 60000 }, (_, i) => {
    const ms = i * 100;
    const clock = `${String(Math.floor(ms / 60000)).padStart(2, '0')}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}.${String(Math.floor(ms / 10) % 100).padStart(2, '0')}`;
    return `[${clock}]a line of the long text ${i}\n`;
  }).join('');
  // Three times as many long payloads as the machine has cores (and the runtime workers): had
  // the long ones been built on the workers, or the short ones queued behind the compute pool,
  // more than twice that many would have begun before the short calls answered.
  const cores = availableParallelism();
  const count = 3 * cores;
  const f = folder({ 'Small.mp3': 'bare.mp3' }, {
    'Small.lrc': '[00:01.00]short\n',
    ...Object.fromEntries(Array.from({ length: count }, (_, i) => [`Long${i}.lrc`, long])),
  });
  let started = 0;
  const slow = Array.from({ length: count },
    (_, i) => drained('get_song_lyrics_payload', { path: join(f, `Long${i}.mp3`) }, () => { started += 1; }));
  // The short calls answer while the long ones are still being built (an answer starts once it
  // is): the long ones queue for the compute pool, the short ones never wait for it. A loaded
  // machine may finish a few long ones first.
  assert.equal(await app.invoke('get_song_lyrics', { path: join(f, 'Small.mp3') }), '[00:01.00]short\n');
  assert.equal((await app.invoke('get_song_lyrics_payload', { path: join(f, 'Small.mp3') })).displayLines[0].text,
    'short');
  assert.ok(started <= cores, `${started} of ${count} long payloads began before the short calls answered`);
  for (const r of await Promise.all(slow)) {
    assert.ok(r.head.startsWith('{"ok":{"rawLyrics":"[00:00.00]a line'), r.head);
    assert.ok(r.bytes > 3 * long.length, `${r.bytes} bytes`);
  }
});

test('a lyrics tag above 64 MiB counts as none, as a side file above it does', async () => {
  const f = folder({ 'Big.mp3': 'bare.mp3' }, { 'Big.lrc': '[00:01.00]from the side file\n' });
  const script = [
    'import sys',
    'from mutagen.id3 import ID3, USLT',
    'tags = ID3()',
    'tags.add(USLT(encoding=0, lang="eng", desc="", text=sys.stdin.read()))',
    'tags.save(sys.argv[1], v1=0)',
  ].join('\n');
  const text = `[00:01.00]${'a'.repeat(64 * 1024 * 1024 + 16)}`;
  execFileSync('/usr/bin/python3', ['-c', script, join(f, 'Big.mp3')], { input: text });
  assert.equal(await app.invoke('get_song_lyrics', { path: join(f, 'Big.mp3') }), '[00:01.00]from the side file\n');
  assert.deepEqual(await app.invoke('get_song_lyrics_for_edit', { path: join(f, 'Big.mp3') }),
    { lyrics: '[00:01.00]from the side file\n', source: 'sidecar', sourcePath: join(f, 'Big.lrc') });
});
