import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { symlinkSync, copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';

const generator = new URL('../fixtures/make_audio_fixtures.py', import.meta.url).pathname;
let app;
let dir;
let files;

before(async () => {
  dir = tempDir('tavro-parse-');
  files = JSON.parse(execFileSync('/usr/bin/python3', [generator, join(dir, 'audio')], { encoding: 'utf8' }));
  app = await startApp();
});

after(async () => {
  await app?.stop();
  if (dir) removeDir(dir);
});

async function parseOne(name) {
  const records = await app.invoke('parse_audio_files', { paths: [files[name]] });
  assert.equal(records.length, 1, `${name} gives one record`);
  return records[0];
}

// container, codec, bit depth, sample rate, duration and bitrate per generated format.
const formats = [
  ['t.mp3', { format: 'mp3', container: 'mpeg', codec: 'mp3', bit_depth: null, sample_rate: 44100, duration: 3 }],
  ['t.m4a', { format: 'm4a', container: 'mp4', codec: 'aac', sample_rate: 44100, duration: 3 }],
  ['alac.m4a', { format: 'm4a', container: 'mp4', codec: 'alac', bit_depth: 16, sample_rate: 44100, duration: 3 }],
  ['t.aac', { format: 'aac', container: 'aac', codec: 'aac', bit_depth: null, sample_rate: 44100 }],
  ['t.flac', { format: 'flac', container: 'flac', codec: null, bit_depth: 16, sample_rate: 44100, duration: 3 }],
  ['t.ogg', { format: 'ogg', container: 'ogg', codec: 'vorbis', bit_depth: null, sample_rate: 44100, duration: 3 }],
  ['opus.ogg', { format: 'ogg', container: 'ogg', codec: 'opus', bit_depth: null, sample_rate: 48000, duration: 3 }],
  ['pcm.wav', { format: 'wav', container: 'wav', bit_depth: 16, sample_rate: 44100, duration: 3, bitrate: 706 }],
  ['ima.wav', { format: 'wav', container: 'wav', bit_depth: 4, sample_rate: 44100, duration: 3 }],
  ['t.aiff', { format: 'aiff', container: 'aiff', bit_depth: 16, sample_rate: 44100, duration: 3, title: 'Aiff Song' }],
  ['flac_named.mp3', { format: 'mp3', container: 'flac', bit_depth: 16, duration: 3 }],
  ['gbk.wav', { container: 'wav', title: '你好啊A', artist: 'Pop', sample_rate: 8000, duration: 1 }],
  ['lead_id3.wav', { container: 'wav', title: 'Lead ID3', artist: 'Walker', codec: 'pcm', bit_depth: 16, sample_rate: 8000, duration: 1, bitrate: 128 }],
  ['01 Intro.flac', { title: '01 Intro', artist: '未知歌手', album: '未知专辑', album_artist: '未知歌手', album_key: '未知专辑::未知歌手', artist_names: ['未知歌手'] }],
  ['id3.mp3', { title: 'Tagged', artist_names: ['Singer', 'Guest'], album_key: 'blue hour::singer feat. guest', track_number: '3', disc_number: '1/2' }],
];

test('parse_audio_files reads each format as the table says', async () => {
  for (const [name, expected] of formats) {
    const record = await parseOne(name);
    for (const [key, value] of Object.entries(expected)) {
      assert.deepEqual(record[key], value, `${name}: ${key}`);
    }
    assert.ok(record.bitrate > 0, `${name}: a bitrate`);
  }
});

test('tagged files keep track text, split artists and carry the parser defaults', async () => {
  const r = await parseOne('t.mp3');
  assert.equal(r.track_number, '3/12');
  assert.equal(r.disc_number, '1/2');
  assert.deepEqual(r.artist_names, ['A', 'B']);
  assert.deepEqual(r.effective_artist_names, ['A', 'B']);
  assert.equal(r.album_artist, 'A & B');
  assert.equal(r.id, null);
  assert.equal(r.cover_thumb_path, null);
  assert.equal(r.is_various_artists_album, false);
  assert.equal(r.name, 't.mp3');
  assert.equal(r.path, files['t.mp3']);
  assert.ok(r.file_size > 0 && r.file_modified_at > 0 && r.added_at > 0);
  assert.equal(Object.keys(r).length, 25);
});

test('non-songs, missing paths and repeated spellings are skipped; order is kept', async () => {
  const link = join(dir, 'link.mp3');
  symlinkSync(files['t.mp3'], link);
  const paths = [
    files['t.flac'], files['folder.mp3'], join(dir, 'missing.mp3'), files['cover.jpg'], files['song.lrc'],
    files['t.mp3'], files['t.mp3'].replace('/audio/', '/audio/./'), link, files['t.opus'], files['t.ogg'], '',
  ];
  const records = await app.invoke('parse_audio_files', { paths });
  assert.deepEqual(records.map((r) => r.name), ['t.flac', 't.mp3', 't.ogg']);
  assert.deepEqual(await app.invoke('parse_audio_files', { paths: [] }), []);
});

test('damaged, random and empty files give records with defaults, never a failure', async () => {
  for (const name of ['truncated.mp3', 'truncated.flac', 'huge_chunk.wav', 'random.m4a', 'empty.ogg']) {
    const r = await parseOne(name);
    assert.equal(r.name, name);
    assert.ok(r.title.length > 0);
  }
  const empty = await parseOne('empty.ogg');
  assert.deepEqual([empty.duration, empty.bitrate, empty.sample_rate, empty.bit_depth, empty.codec, empty.container],
    [0, 0, 0, null, null, 'ogg']);
  const random = await parseOne('random.m4a');
  assert.equal(random.artist, '未知歌手');
  assert.equal(random.container, 'mp4');
});

test('a link to a file whose name is not UTF-8 is skipped', async () => {
  const odd = Buffer.concat([Buffer.from(join(dir, 'odd-')), Buffer.from([0xff, 0xfe]), Buffer.from('.mp3')]);
  copyFileSync(files['t.mp3'], odd);
  const link = join(dir, 'to-odd.mp3');
  symlinkSync(odd, link);
  assert.deepEqual(await app.invoke('parse_audio_files', { paths: [link, files['t.ogg']] }).then((r) => r.map((x) => x.name)), ['t.ogg']);
});

test('an upper-case extension is accepted and a bad argument is refused', async () => {
  copyFileSync(files['t.mp3'], join(dir, 'SONG.MP3'));
  const [r] = await app.invoke('parse_audio_files', { paths: [join(dir, 'SONG.MP3')] });
  assert.equal(r.format, 'mp3');
  const bad = await app.call('parse_audio_files', { paths: 'x' });
  assert.ok('error' in bad);
});
