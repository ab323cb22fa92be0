// The desktop host's start under Xvfb, each start in a private session bus (dbus-run-session)
// with a PulseAudio server of one null sink, on libraries of 0, 10,000 and 100,000 songs seeded
// into library.db: exec to the main window mapped (asked of the X server), exec to the first
// painted song rows (told by the page), exec to a quiet process tree (every process under the
// session: at most 2 CPU ticks in a second), and the Pss at rest (smaps_rollup) of the tree and
// of the processes its session's bus started outside it (the accessibility bus). Then
// starts under load (a busy loop on twice the cores): each must show its window and not crash.
// A start of its own times a small call made while the whole song list is on its way.
// Run: TAVRO_BINARY=build/tavro-player node bench/desktop.mjs
// TAVRO_BENCH_SIZES=0,10000 picks the libraries, TAVRO_BENCH_RUNS the starts of each (3),
// TAVRO_BENCH_LOAD_STARTS the starts under load (100). Then, on the 10,000 songs' library, the
// tree's CPU while a 44.1 kHz FLAC plays with the main window shown, paused, and playing with the
// player page and its visualiser open, by thread with its wakes, and the sound server's beside
// it (TAVRO_BENCH_PLAYING=0 leaves it out). Last, a first scan
// from the page: an empty library's window is handed a folder of TAVRO_BENCH_SCAN small songs
// (10,000; 0 leaves it out) by a second start, as a file manager would; the tree's Pss is
// sampled every 100 ms through the scan, and read again at rest after it. Beside each Pss, the
// Pss the tree would have alone on the machine: other programs' WebKit processes share library
// pages with ours, which lowers our Pss on a busy machine.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { copyFileSync, linkSync, mkdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { BINARY, startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { PulseServer } from '../tests/e2e/lib/pulse.mjs';
import { makeSong } from '../tests/e2e/lib/frontend.mjs';
import { generatedLibrarySql } from '../tests/e2e/lib/library_seed.mjs';
import { processName, processTree, statFields } from '../tests/e2e/lib/processes.mjs';
import { aloneKiB, rollupKiB, sessionProcesses } from './tree_memory.mjs';
import { threadSample, threadShares } from './thread_ticks.mjs';

const run = promisify(execFile);
const SIZES = (process.env.TAVRO_BENCH_SIZES ?? '0,10000,100000').split(',').map(Number);
const RUNS = Number(process.env.TAVRO_BENCH_RUNS ?? 3);
const LOAD_STARTS = Number(process.env.TAVRO_BENCH_LOAD_STARTS ?? 100);
const TICK_MS = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const PLAYING = process.env.TAVRO_BENCH_PLAYING !== '0';
const SCAN_SONGS = Number(process.env.TAVRO_BENCH_SCAN ?? 10000);
const FOLDERS = 1000;
const ARTISTS = 2000;

// Tells the wall clock when the first song row has been painted, and when the window was
// shown (an empty library has no rows).
const PAGE_SCRIPT = `if (window.__TAVRO_LABEL__ === 'main') {
  new MutationObserver((_, obs) => {
    if (!document.querySelector('.song-row')) return;
    obs.disconnect();
    requestAnimationFrame(() => setTimeout(() => console.info('tavro-bench: rows ' + Date.now())));
  }).observe(document, { childList: true, subtree: true });
}`;

// Asks for the whole song list as the page does (the message channel, as text, in the compact
// form), and 30 ms later for a small answer over the page's own route for small calls (a
// request of the page) and a small read of the library beside it; tells how long each took.
const PROBE_SCRIPT = `if (window.__TAVRO_LABEL__ === 'main') addEventListener('load', () => setTimeout(async () => {
  const ch = window.webkit.messageHandlers.tavro;
  const viaChannel = (command, args) => ch.postMessage(JSON.stringify({ kind: 'invoke', command, args, answer: 'rows' })).then((t) => JSON.parse(t));
  const viaFetch = (command, args) => fetch('/invoke/' + command, { method: 'POST', body: JSON.stringify(args) })
    .then((r) => { if (!r.ok) throw new Error(r.status); return r.json(); });
  const timed = async (call, command, args) => { const t = performance.now(); await call(command, args); return performance.now() - t; };
  const big = timed(viaChannel, 'get_library_songs_cached', {});
  await new Promise((r) => setTimeout(r, 30));
  const [small, read] = await Promise.all([timed(viaFetch, 'is_directory', { path: '/' }), timed(viaFetch, 'get_sidebar_folders', {})]);
  console.info('tavro-bench: probe ' + small.toFixed(1) + ' ' + (await big).toFixed(1) + ' ' + read.toFixed(1));
}, 3000));`;

// A library database of `songs` records, made once; each start gets a fresh copy.
async function seededDatabase(songs) {
  const home = tempDir('tavro-bench-seed-');
  const app = await startApp({ home });
  await app.stop();
  const db = join(app.dataDir, 'library.db');
  // The music folder is a library folder: each start scans it, as a real user's does.
  const sql = generatedLibrarySql(join(home, 'music'), songs, { folders: FOLDERS, artists: ARTISTS, libraryFolder: true });
  if (sql) execFileSync('sqlite3', [db], { input: sql });
  // The songs' files exist (links to one short song without a picture), as in a real library:
  // a missing file's cover would fail, and be asked for again, all the time.
  if (songs) {
    // A file takes at most 65,000 links on ext4: one file for each 50,000 songs.
    const ones = Array.from({ length: Math.ceil(songs / 50000) }, (_, k) => makeSong(join(home, `one${k}.mp3`), { title: 'One' }));
    for (let f = 0; f < Math.min(songs, FOLDERS); f++) mkdirSync(join(home, 'music', `Album ${String(f).padStart(4, '0')}`), { recursive: true });
    for (let i = 0; i < songs; i++) {
      linkSync(ones[Math.floor(i / 50000)], join(home, 'music', `Album ${String(i % FOLDERS).padStart(4, '0')}`, `${String(i).padStart(5, '0')} Track.mp3`));
    }
    // The stored sizes and times are the files' own, as after a scan: a start's scan leaves them.
    for (const one of ones) utimesSync(one, 1600000000, 1600000000);
    const born = ones.map((one) => statSync(one, { bigint: true }).birthtimeMs / 1000n);
    const sets = ones.map((one, k) => `UPDATE songs SET file_size = ${statSync(one).size}, file_modified_at = 1600000000, added_at = ${born[k]} WHERE (id - 1) / 50000 = ${k};`);
    execFileSync('sqlite3', [db, sets.join(' ')]);
    // One scan, so that the library is as a scan left it (the albums grouped as it groups
    // them): a start's own scan then finds nothing to write, as for a user's next start.
    const scanned = await startApp({ home });
    await scanned.invoke('scan_library');
    await scanned.stop();
  }
  return { db, dataDir: app.dataDir, home };
}

async function startX() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => {
    let buf = '';
    proc.stdio[3].on('data', (d) => {
      buf += d;
      if (buf.includes('\n')) resolve(`:${buf.trim()}`);
    });
  });
  for (;;) {
    try {
      await run('xdpyinfo', ['-display', display]);
      break;
    } catch {
      await sleep(50);
    }
  }
  return { display, stop: () => proc.kill('SIGKILL') };
}

function ticks(pids) {
  let sum = 0;
  for (const p of pids) {
    const f = statFields(p);
    if (f) sum += Number(f[11]) + Number(f[12]);
  }
  return sum;
}

async function mapped(display) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Tavro Player$'],
      { env: { ...process.env, DISPLAY: display } });
    return stdout.trim().length > 0;
  } catch {
    return false;
  }
}

// A fresh home with a copy of the seeded library, and the environment of a start in it.
function startHome(seed, x, pulse, pageScript) {
  const home = tempDir('tavro-bench-desk-');
  const dataDir = join(home, '.local', 'share', 'com.nuvix.tavroplayer');
  mkdirSync(dataDir, { recursive: true });
  copyFileSync(seed.db, join(dataDir, 'library.db'));
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
  const env = {
    ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), DISPLAY: x.display,
    PULSE_SERVER: pulse.address, TAVRO_WEBVIEW_CONSOLE: '1', TAVRO_TEST_PAGE_SCRIPT: pageScript,
  };
  delete env.XDG_DATA_HOME;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return { home, env };
}

// The player started in a session bus of its own, with the page script; its output and its end
// as they come.
function launch(seed, x, pulse, script, args = []) {
  const { home, env } = startHome(seed, x, pulse, script);
  const exec = Date.now();
  const proc = spawn('dbus-run-session', ['--', BINARY, ...args], { env, cwd: home, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (d) => { out += d; });
  proc.stderr.on('data', (d) => { out += d; });
  let ended = null;
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve((ended = { code, signal }))));
  return { home, env, exec, proc, exited, output: () => out, ended: () => ended };
}

// One start: resolves its times (ms after exec) and its memory at rest, or a failure.
async function start(seed, x, pulse, { measure = true, probe = false, deadlineMs = 120000 } = {}) {
  const { home, exec, proc, exited, output, ended } = launch(seed, x, pulse, probe ? PROBE_SCRIPT : PAGE_SCRIPT);
  const r = { failure: null };
  try {
    const deadline = exec + deadlineMs;
    while (r.mapped === undefined || (measure && seed.songs && r.rows === undefined) || (probe && r.probe === undefined)) {
      if (ended()) throw new Error(`ended ${JSON.stringify(ended())}`);
      if (Date.now() > deadline) throw new Error('no window or rows in time');
      if (r.mapped === undefined && (await mapped(x.display))) r.mapped = Date.now() - exec;
      const rows = /tavro-bench: rows (\d+)/.exec(output());
      if (rows && r.rows === undefined) r.rows = Number(rows[1]) - exec;
      const answered = /tavro-bench: probe ([\d.]+) ([\d.]+) ([\d.]+)/.exec(output());
      if (answered) r.probe = { small: Number(answered[1]), big: Number(answered[2]), read: Number(answered[3]) };
      await sleep(20);
    }
    if (measure) {
      r.quiet = (await quietAt(proc, ended, deadline)) - exec;
      await sleep(2000);
      r.pss = rollupKiB(sessionProcesses(proc.pid, home));
      r.alone = aloneKiB(sessionProcesses(proc.pid, home))?.total;
    }
  } catch (e) {
    r.failure = `${e.message}\n${output().slice(-1500)}`;
  }
  await stopTree(proc, exited, home);
  if (/pas panic|WebProcess didn't exit|crashed/i.test(output())) r.failure ??= `crash words:\n${output().slice(-1500)}`;
  rmSync(home, { recursive: true, force: true });
  return r;
}

// When the tree became quiet: the start of the first second, sampled every 100 ms, in which
// it used 2 ticks at most.
async function quietAt(proc, ended, deadline) {
  const samples = [];
  for (;;) {
    if (ended()) throw new Error(`ended ${JSON.stringify(ended())}`);
    const now = Date.now();
    samples.push([now, ticks(processTree(proc.pid))]);
    const back = samples.findLast(([t]) => t <= now - 1000);
    if (back && samples.at(-1)[1] - back[1] <= 2) return back[0];
    if (now > deadline) throw new Error('never quiet');
    await sleep(100);
  }
}

// The session's end does not end the player: every process of the start is asked, then
// killed when it has not ended within 10 s.
async function stopTree(proc, exited, home) {
  const pids = sessionProcesses(proc.pid, home);
  const signal = (name) => pids.forEach((p) => { try { process.kill(p, name); } catch { /* gone */ } });
  signal('SIGTERM');
  for (let t = 0; t < 100 && pids.some((p) => statFields(p)); t++) await sleep(100);
  signal('SIGKILL');
  await exited;
}

// Tells when the song opened at start plays, then pauses it 14 s later, plays it again with the
// player page (and its visualiser) open 14 s after that, each as a click on the page's controls.
const PLAYING_SCRIPT = `if (window.__TAVRO_LABEL__ === 'main') {
  const say = (what) => console.info('tavro-bench: ' + what + ' ' + Date.now());
  const wait = (sel) => new Promise((resolve) => {
    const t = setInterval(() => { const e = document.querySelector(sel); if (e) { clearInterval(t); resolve(e); } }, 200);
  });
  addEventListener('load', async () => {
    await wait('.player-footer [title="暂停"]');
    say('playing');
    await new Promise((r) => setTimeout(r, 14000));
    (await wait('.player-footer [title="暂停"]')).click();
    await wait('.player-footer [title="播放"]');
    say('paused');
    await new Promise((r) => setTimeout(r, 14000));
    (await wait('.player-footer [title="播放"]')).click();
    (await wait('.footer-cover-slot')).click();
    await wait('.visualizer-strip canvas');
    say('visualiser');
  });
}`;

// The tree's share of one core over the 10 s that begin 3 s after each of the page's marks.
async function playingCpu(seed, x, pulse, song) {
  const { home, proc, output } = launch(seed, x, pulse, PLAYING_SCRIPT, [song]);
  const result = {};
  try {
    for (const mark of ['playing', 'paused', 'visualiser']) {
      const deadline = Date.now() + 90000;
      let at;
      while (!(at = new RegExp(`tavro-bench: ${mark} (\\d+)`).exec(output()))) {
        if (Date.now() > deadline) throw new Error(`never ${mark}\n${output().slice(-1500)}`);
        await sleep(100);
      }
      await sleep(Math.max(0, Number(at[1]) + 3000 - Date.now()));
      const t0 = Date.now();
      const tree = processTree(proc.pid);
      const k0 = tree.map((p) => ticks([p]));
      const threads0 = threadSample(tree);
      const server0 = ticks([pulse.proc.pid]);
      await sleep(10000);
      const ms = Date.now() - t0;
      const threads = threadShares(threads0, threadSample(tree), ms, TICK_MS);
      result[`${mark} threads`] = threads.map((t) => `${t.key} ${t.share.toFixed(1)} % ${t.wakes.toFixed(0)}/s`).join(', ');
      result[`${mark} wakes`] = threads.reduce((sum, t) => sum + t.wakes, 0);
      const share = tree.map((p, i) => ((ticks([p]) - k0[i]) * TICK_MS) / ms * 100);
      result[mark] = share.reduce((a, b) => a + b, 0);
      // Outside the tree, but spent for it: how the stream is set up moves work there.
      result[`${mark} sound server`] = ((ticks([pulse.proc.pid]) - server0) * TICK_MS) / ms * 100;
      result[`${mark} by process`] = tree.map((p, i) => `${processName(p)} ${share[i].toFixed(1)}`).filter((t) => !t.endsWith(' 0.0')).join(', ');
    }
  } catch (e) {
    result.failure = e.message;
  }
  const pids = processTree(proc.pid);
  pids.forEach((p) => { try { process.kill(p, 'SIGKILL'); } catch { /* gone */ } });
  rmSync(home, { recursive: true, force: true });
  return result;
}

// An MPEG audio file's frames without the ID3v2 tag it may begin with.
function audioFrames(file) {
  const b = readFileSync(file);
  if (b.toString('latin1', 0, 3) !== 'ID3') return b;
  const size = ((b[6] & 0x7f) << 21) | ((b[7] & 0x7f) << 14) | ((b[8] & 0x7f) << 7) | (b[9] & 0x7f);
  return b.subarray(10 + size + (b[5] & 0x10 ? 10 : 0));
}

// An ID3v2.3 tag of Latin-1 text frames.
function id3(frames) {
  const body = Buffer.concat(Object.entries(frames).map(([id, text]) => {
    const value = Buffer.from(`\0${text}`, 'latin1');
    const head = Buffer.alloc(10);
    head.write(id, 0, 'latin1');
    head.writeUInt32BE(value.length, 4);
    return Buffer.concat([head, value]);
  }));
  const head = Buffer.from([0x49, 0x44, 0x33, 3, 0, 0, 0, 0, 0, 0]);
  for (let i = 0; i < 4; i++) head[6 + i] = (body.length >> (7 * (3 - i))) & 0x7f;
  return Buffer.concat([head, body]);
}

// `songs` short MP3 files, each with tags of its own, in the seeded library's folders.
function scanFolder(dir, songs) {
  const frames = audioFrames(makeSong(join(dir, 'tone.mp3'), {}, { seconds: 0.5 }));
  const music = join(dir, 'music');
  for (let i = 0; i < songs; i++) {
    const album = `Album ${String(i % FOLDERS).padStart(4, '0')}`;
    const artist = `Artist ${String(i % ARTISTS).padStart(4, '0')}`;
    if (i < FOLDERS) mkdirSync(join(music, album), { recursive: true });
    const tag = id3({ TIT2: `Song ${String(i).padStart(5, '0')}`, TPE1: artist, TALB: album, TRCK: String(i % 20 + 1) });
    writeFileSync(join(music, album, `${String(i).padStart(5, '0')} Track.mp3`), Buffer.concat([tag, frames]));
  }
  return music;
}

// Tells when a scan's progress says it is done.
const SCAN_SCRIPT = `if (window.__TAVRO_LABEL__ === 'main') addEventListener('load', () => {
  const host = window.__tavroHost;
  const dispatch = host.dispatch;
  host.dispatch = (event, payload) => {
    dispatch(event, payload);
    if (event === 'library-scan-progress' && payload && payload.done) console.info('tavro-bench: scanned ' + Date.now() + ' ' + payload.total + (payload.failed ? ' failed' : ''));
  };
});`;

// An empty library's window at rest is handed a folder of songs by a second start; the tree's
// Pss (and its anonymous part, which other programs do not share) every 100 ms from then on
// until the tree is quiet after the scan, and the Pss at rest after it.
async function firstScan(seed, x, pulse, music) {
  const { home, env, exec, proc, exited, output, ended } = launch(seed, x, pulse, SCAN_SCRIPT);
  const r = { failure: null };
  try {
    while (!(await mapped(x.display))) {
      if (ended()) throw new Error(`ended ${JSON.stringify(ended())}`);
      if (Date.now() > exec + 120000) throw new Error('no window in time');
      await sleep(50);
    }
    await quietAt(proc, ended, exec + 120000);
    await sleep(2000);
    r.before = total(rollupKiB(sessionProcesses(proc.pid, home)));
    const filesBefore = aloneKiB(sessionProcesses(proc.pid, home))?.files;
    const handed = Date.now();
    await run(BINARY, [music], { env, cwd: home });
    let peak = { pss: 0, anon: 0 };
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        const tree = sessionProcesses(proc.pid, home);
        const pss = rollupKiB(tree);
        const anon = total(rollupKiB(tree, 'Pss_Anon'));
        if (total(pss) > peak.pss) peak = { pss: total(pss), by: pss, anon: Math.max(anon, peak.anon) };
        else if (anon > peak.anon) peak.anon = anon;
        await sleep(100);
      }
    })();
    try {
      const deadline = handed + 600000;
      let scanned;
      while (!(scanned = /tavro-bench: scanned (\d+) (\d+)( failed)?/.exec(output()))) {
        if (ended()) throw new Error(`ended ${JSON.stringify(ended())}`);
        if (Date.now() > deadline) throw new Error('the scan never ended');
        await sleep(100);
      }
      if (scanned[3] || Number(scanned[2]) !== SCAN_SONGS) throw new Error(`the scan ended with ${scanned[2]} songs${scanned[3] ?? ''}`);
      r.scanned = Number(scanned[1]) - handed;
      r.quiet = (await quietAt(proc, ended, deadline)) - handed;
    } finally {
      sampling = false;
      await sampler;
    }
    r.peak = peak;
    await sleep(2000);
    r.after = rollupKiB(sessionProcesses(proc.pid, home));
    const alone = aloneKiB(sessionProcesses(proc.pid, home));
    r.alone = alone?.total;
    // Alone, the peak's anonymous memory and the pages of files the tree held before or after.
    if (alone && filesBefore) r.peakAlone = peak.anon + Math.max(total(filesBefore), total(alone.files));
  } catch (e) {
    r.failure = `${e.message}\n${output().slice(-1500)}`;
  }
  await stopTree(proc, exited, home);
  if (/pas panic|WebProcess didn't exit|crashed/i.test(output())) r.failure ??= `crash words:\n${output().slice(-1500)}`;
  rmSync(home, { recursive: true, force: true });
  return r;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (kib) => (kib / 1024).toFixed(0);
const total = (by) => Object.values(by).reduce((a, b) => a + b, 0);
const byProcess = (by) => Object.entries(by).filter(([, k]) => k >= 512).map(([n, k]) => `${n} ${mib(k)}`).join(', ');

const x = await startX();
const pulseDir = tempDir('tavro-bench-pulse-');
const pulse = await PulseServer.start(pulseDir, { sinks: [['null', 'Null']] });
if (pulse.skip) throw new Error(pulse.skip);
const seeds = [];
try {
  for (const songs of SIZES) {
    const seed = { ...(await seededDatabase(songs)), songs };
    seeds.push(seed);
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      const r = await start(seed, x, pulse);
      if (r.failure) console.log(`  ${songs} songs, start ${i + 1} failed: ${r.failure}`);
      else runs.push(r);
    }
    if (!runs.length) continue;
    const pss = runs.map((r) => total(r.pss));
    const last = runs.at(-1).pss;
    console.log(`${songs} songs (median of ${runs.length}):`);
    console.log(`  exec -> main window mapped: ${(median(runs.map((r) => r.mapped)) / 1000).toFixed(2)} s`);
    if (songs) console.log(`  exec -> first song rows painted: ${(median(runs.map((r) => r.rows)) / 1000).toFixed(2)} s`);
    console.log(`  exec -> tree quiet: ${(median(runs.map((r) => r.quiet)) / 1000).toFixed(2)} s`);
    // Each start's own figures: on a shared machine one slow start shows here, not in a median.
    const s = (ms) => (ms / 1000).toFixed(2);
    console.log(`  each start (mapped${songs ? ' / rows' : ''} / quiet, s): ${runs.map((r) => [r.mapped, ...(songs ? [r.rows] : []), r.quiet].map(s).join(' / ')).join(', ')}`);
    console.log(`  Pss at rest: ${mib(median(pss))} MiB (last start: ${byProcess(last)})`);
    if (runs.every((r) => r.alone)) {
      const alone = runs.map((r) => total(r.alone));
      console.log(`  Pss alone at rest: ${mib(median(alone))} MiB (last start: ${byProcess(runs.at(-1).alone)})`);
    }
    if (songs) {
      const p = await start(seed, x, pulse, { measure: false, probe: true });
      if (p.failure) console.log(`  ${songs} songs, the call probe failed: ${p.failure}`);
      else console.log(`  a small call made 30 ms into get_library_songs_cached: ${p.probe.small.toFixed(0)} ms, a small read of the library: ${p.probe.read.toFixed(0)} ms (the list: ${p.probe.big.toFixed(0)} ms)`);
    }
  }

  const playSeed = seeds.find((s) => s.songs === 10000);
  if (PLAYING && playSeed) {
    const song = makeSong(join(pulseDir, 'songs', 'tone.flac'), { title: 'Tone' }, { seconds: 120 });
    const r = await playingCpu(playSeed, x, pulse, song);
    if (r.failure) console.log(`CPU while playing: failed: ${r.failure}`);
    else {
      console.log(`CPU of the tree, ${playSeed.songs} songs, a 44.1 kHz FLAC:`);
      console.log(`  playing, main window shown: ${r.playing.toFixed(1)} % of a core (goal < 4 %; ${r['playing by process']})`);
      console.log(`  paused: ${r.paused.toFixed(1)} % (goal < 1 %; ${r['paused by process']})`);
      console.log(`  playing, player page and visualiser: ${r.visualiser.toFixed(1)} % (goal < 12 %; ${r['visualiser by process']})`);
      const server = ['playing', 'paused', 'visualiser'].map((m) => `${m} ${r[`${m} sound server`].toFixed(1)}`).join(', ');
      console.log(`  the sound server meanwhile (not in the tree): ${server} %`);
      for (const m of ['playing', 'paused', 'visualiser']) {
        console.log(`  ${m}, by thread (% of a core, wakes a second; ${r[`${m} wakes`].toFixed(0)} wakes a second in all): ${r[`${m} threads`]}`);
      }
    }
  }

  if (SCAN_SONGS > 0) {
    let seed = seeds.find((s) => s.songs === 0);
    if (!seed) seeds.push((seed = { ...(await seededDatabase(0)), songs: 0 }));
    const dir = tempDir('tavro-bench-scan-');
    try {
      const music = scanFolder(dir, SCAN_SONGS);
      const r = await firstScan(seed, x, pulse, music);
      if (r.failure) console.log(`a first scan from the page failed: ${r.failure}`);
      else {
        console.log(`A first scan of ${SCAN_SONGS} songs from the page (Pss at rest before it: ${mib(r.before)} MiB):`);
        console.log(`  the scan's progress done: ${(r.scanned / 1000).toFixed(1)} s; the tree quiet: ${(r.quiet / 1000).toFixed(1)} s`);
        console.log(`  peak Pss: ${mib(r.peak.pss)} MiB (${byProcess(r.peak.by)}); peak anonymous Pss: ${mib(r.peak.anon)} MiB`);
        console.log(`  Pss at rest after it: ${mib(total(r.after))} MiB (${byProcess(r.after)})`);
        if (r.alone) {
          console.log(`  alone: peak about ${mib(r.peakAlone)} MiB (its anonymous Pss and the pages of files the tree held); at rest after it ${mib(total(r.alone))} MiB (${byProcess(r.alone)})`);
        }
      }
    } finally {
      removeDir(dir);
    }
  }

  if (LOAD_STARTS > 0) {
    // TAVRO_BENCH_BUSY=0: the machine is loaded by other work already (its load is told).
    const loops = process.env.TAVRO_BENCH_BUSY === '0' ? 0 : 2 * cpus().length;
    const busy = Array.from({ length: loops }, () => spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }));
    const loads = [];
    try {
      const seed = seeds.find((s) => s.songs === 10000) ?? seeds.at(-1);
      let failed = 0;
      for (let i = 0; i < LOAD_STARTS; i++) {
        loads.push(loadavg()[0]);
        const r = await start(seed, x, pulse, { measure: false });
        if (r.failure) {
          failed++;
          console.log(`  start ${i + 1} under load failed: ${r.failure}`);
        }
      }
      console.log(`${LOAD_STARTS} starts under load (${busy.length} busy loops, load average ${Math.min(...loads).toFixed(0)}–${Math.max(...loads).toFixed(0)} on ${cpus().length} cores, ${seed.songs} songs): ${failed} failed`);
    } finally {
      for (const b of busy) b.kill('SIGKILL');
    }
  }
} finally {
  x.stop();
  pulse.proc.kill('SIGKILL');
  removeDir(pulseDir);
  for (const s of seeds) removeDir(s.home);
}
