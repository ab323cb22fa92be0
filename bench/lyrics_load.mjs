// Answer times of short commands while long lyrics payloads run: eight songs whose side files are
// hostile texts of about 1 MB ask for their payloads at once (eight different texts, then eight
// of the slowest before they were made linear), and meanwhile a small get_song_lyrics, a small
// get_song_lyrics_payload and a cover are asked for, one after the other, until the eight have
// answered (goal: each short answer under 100 ms).
// Run: TAVRO_BINARY=build/tavro-player node bench/lyrics_load.mjs
import { execFileSync } from 'node:child_process';
import { copyFileSync, writeFileSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { Worker } from 'node:worker_threads';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';

const MB = 1024 * 1024;
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const clock = (ms) => `[${String(Math.floor(ms / 60000)).padStart(2, '0')}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}.${String(Math.floor(ms / 10) % 100).padStart(2, '0')}]`;
const upTo = (bytes, unit) => {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const u = unit(i);
    parts.push(u);
    size += u.length;
  }
  return parts.join('');
};

// The slowest hostile texts of bench/lyrics.cpp.
const hostile = [
  () => `${'[00:01.00]'.repeat(100000)}a\n`,
  () => upTo(MB, (i) => `[00:00.00]la ${i}\n`),
  () => `${upTo(MB - 2, (i) => clock(1000 + 10 * i))}a\n`,
  () => upTo(MB, (i) => `${clock(i * 10)}la ${i}\n`),
  () => `<tt>${upTo(MB, (i) => `<p begin="${i}ms">la</p>\n`)}`,
  () => upTo(MB, (i) => `[${i * 10},10]a(${i * 10},5)b(${i * 10 + 5},5)\n`),
  () => `[0,100]${upTo(MB, (i) => `a(${i},1)`)}\n`,
  () => `[00:01.00]${upTo(MB, (i) => `<${clock(1000 + i).slice(1, -1)}>a`)}\n`,
];

function ffmpeg(...args) {
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...args]);
}

const dir = realpathSync(tempDir('tavro-bench-lyrics-'));
const template = join(dir, 'template.mp3');
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', '-c:a', 'libmp3lame', template);
const picture = join(dir, 'cover.png');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=s=600x600', '-frames:v', '1', picture);
const coverSong = join(dir, 'cover.mp3');
copyFileSync(template, coverSong);
execFileSync('/usr/bin/python3', ['-c', [
  'import sys',
  'from mutagen.id3 import ID3, APIC',
  'tags = ID3()',
  'tags.add(APIC(encoding=3, mime="image/png", type=3, desc="", data=open(sys.argv[2], "rb").read()))',
  'tags.save(sys.argv[1])',
].join('\n'), coverSong, picture]);
const small = join(dir, 'small.mp3');
copyFileSync(template, small);
writeFileSync(join(dir, 'small.lrc'), upTo(2000, (i) => `${clock(i * 3000)}a short line ${i}\n`));
// Eight songs of each set: the eight texts, and eight copies of the lines at one time.
const songsOf = (name, makes) => makes.map((make, i) => {
  const song = join(dir, `${name}${i}.mp3`);
  copyFileSync(template, song);
  writeFileSync(join(dir, `${name}${i}.lrc`), make());
  return song;
});
const sets = [
  ['eight hostile 1 MB payloads', songsOf('mixed', hostile)],
  ['eight payloads of 1 MB of lines at one time', songsOf('same', hostile.map(() => hostile[1]))],
];

const app = await startApp();
const timed = async (command, args) => {
  const t = performance.now();
  await app.invoke(command, args);
  return performance.now() - t;
};
// The long calls run in a thread of their own, their answers read and dropped piece by piece:
// receiving tens of MB here would hold up this thread's loop, and with it the calls it times.
const longCalls = (paths) => new Promise((resolve, reject) => {
  const worker = new Worker(`
    const { workerData, parentPort } = require('node:worker_threads');
    (async () => {
      await Promise.all(workerData.paths.map(async (path) => {
        const res = await fetch(workerData.url, { method: 'POST', headers: workerData.headers, body: JSON.stringify({ path }) });
        for await (const piece of res.body) void piece;
      }));
      parentPort.postMessage('done');
    })();
  `, { eval: true, workerData: { paths, url: `${app.url}invoke/get_song_lyrics_payload`, headers: app.headers({ 'Content-Type': 'application/json' }) } });
  worker.once('message', resolve);
  worker.once('error', reject);
});
const shortCalls = [
  ['get_song_lyrics', { path: small }],
  ['get_song_lyrics_payload', { path: small }],
  ['get_song_cover', { path: coverSong }],
];
try {
  for (const [command, args] of shortCalls) await app.invoke(command, args);  // the cover is cached
  const idle = Object.fromEntries(shortCalls.map(([c]) => [c, []]));
  for (let i = 0; i < 20; i++) {
    for (const [command, args] of shortCalls) idle[command].push(await timed(command, args));
  }
  const line = (name, xs) => `${name}: median ${quantile(xs, 0.5).toFixed(1)} ms, p95 ${quantile(xs, 0.95).toFixed(1)} ms, p99 ${quantile(xs, 0.99).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms, ${xs.filter((x) => x >= 100).length} of ${xs.length} calls at 100 ms or more`;
  console.log('idle:');
  for (const [command] of shortCalls) console.log(`  ${line(command, idle[command])}`);
  for (const [name, slow] of sets) {
    const loaded = Object.fromEntries(shortCalls.map(([c]) => [c, []]));
    const rounds = [];
    for (let round = 0; round < 2; round++) {
      const t0 = performance.now();
      let running = true;
      const done = longCalls(slow).then(() => { running = false; });
      while (running) {
        for (const [command, args] of shortCalls) loaded[command].push(await timed(command, args));
      }
      await done;
      rounds.push(performance.now() - t0);
    }
    console.log(`while ${name} run (they took ${rounds.map((ms) => (ms / 1000).toFixed(2)).join(' s, ')} s):`);
    for (const [command] of shortCalls) console.log(`  ${line(command, loaded[command])}`);
  }
} finally {
  await app.stop();
  removeDir(dir);
}
