// Bridge figures: the answer time of a command while 200 event streams and 500 idle connections
// are held (goal: under 100 ms), and while a flood of idle connections without the token is
// held; the time and memory of a small range of a large file; and the peak memory for request
// bodies at the 64 MiB cap.
// Run: TAVRO_BINARY=build/tavro-player node bench/bridge.mjs
import { readFileSync, truncateSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Flood, openFileLimits } from '../tests/e2e/lib/flood.mjs';
import { removeDir, startApp, tempDir } from '../tests/e2e/lib/harness.mjs';

const MiB = 1024 * 1024;
const status = (app, key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${app.proc.pid}/status`, 'utf8'))[1]);
const mib = (kb) => `${(kb / 1024).toFixed(0)} MiB`;
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

function connect(port) {
  return new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1', () => resolve(s));
    s.on('error', reject);
  });
}

async function pings(app, n) {
  const times = [];
  for (let i = 0; i < n; i++) {
    const t = performance.now();
    await app.invoke('get_playback_progress');
    times.push(performance.now() - t);
  }
  return times;
}

function report(name, times) {
  console.log(`${name}: median ${quantile(times, 0.5).toFixed(2)} ms, p95 ${quantile(times, 0.95).toFixed(2)} ms, p99 ${quantile(times, 0.99).toFixed(2)} ms, max ${Math.max(...times).toFixed(2)} ms`);
}

// A POST whose body is sent as it is given; resolves the answer's status.
async function post(app, body) {
  const s = await connect(app.port);
  let got = '';
  const answered = new Promise((resolve) => {
    s.on('data', (d) => { got += d; if (/^HTTP\/1\.1 \d{3}/.test(got)) resolve(Number(got.slice(9, 12))); });
    s.on('close', () => resolve(Number(got.slice(9, 12)) || null));
  });
  s.write(`POST /invoke/get_playback_progress HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n`);
  s.write(body);
  const code = await answered;
  s.destroy();
  return code;
}

// A JSON argument object of about `bytes`: a list of path-like strings.
function jsonBody(bytes) {
  const item = '"/home/user/Music/Some Artist/Some Album/01 - Some Title.flac",';
  const count = Math.floor((bytes - 16) / item.length);
  const body = Buffer.alloc(bytes, 0x20);
  let at = body.write('{"paths":[');
  for (let i = 0; i < count; i++) at += body.write(item, at);
  body.write('""]}', bytes - 4);  // spaces between the items and the end are JSON whitespace
  return body;
}

const app = await startApp();
const held = [];
try {
  report('idle bridge', await pings(app, 200));
  for (let i = 0; i < 200; i++) {
    const s = await connect(app.port);
    s.write(`GET /events?window=main HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\n\r\n`);
    held.push(s);
  }
  for (let i = 0; i < 500; i++) held.push(await connect(app.port));
  await sleep(500);
  console.log(`held: 200 event streams, 500 idle connections; ${status(app, 'Threads')} threads`);
  report('under load', await pings(app, 200));
} finally {
  for (const s of held) s.destroy();
  await app.stop();
}

// A command on a connection of its own while a flood of idle connections without the token
// is held, each reopened when the bridge closes it (goal: median under 100 ms, 99th percentile
// under 500 ms). A call that has no answer within 5 s counts as 5 s; five of them end the run.
{
  const a = await startApp();
  const count = Math.min(3000, openFileLimits().soft - 500);
  const flood = await Flood.start(a.port, count);
  try {
    await sleep(1000);
    const times = [];
    let lost = 0;
    for (let i = 0; i < 200 && lost < 5; i++) {
      const t = performance.now();
      const code = await Promise.race([post(a, '{}'), sleep(5000).then(() => null)]);
      if (code !== 200) lost++;
      times.push(code === 200 ? performance.now() - t : 5000);
    }
    console.log(`held: ${count} idle connections without the token; ${status(a, 'Threads')} threads; ${lost} calls without an answer`);
    report('a new connection\'s command under the flood', times);
  } finally {
    await flood.stop();
    await a.stop();
  }
}

// One small range of a 200 MB file (goal: under 20 ms, resident memory growing under 10 MB).
{
  const a = await startApp();
  const dir = tempDir('tavro-bench-asset-');
  const big = join(dir, 'big.bin');
  writeFileSync(big, '');
  truncateSync(big, 200 * 1000 * 1000);
  try {
    await a.invoke('get_playback_progress');
    const before = status(a, 'VmRSS');
    const url = `${a.url}asset?path=${encodeURIComponent(big)}`;
    const times = [];
    for (let i = 0; i < 20; i++) {
      const t = performance.now();
      const r = await fetch(url, { headers: a.headers({ Range: 'bytes=0-1023' }) });
      await r.arrayBuffer();
      times.push(performance.now() - t);
    }
    report('Range: bytes=0-1023 of a 200 MB file', times);
    const grown = status(a, 'VmHWM') - before;
    console.log(`  peak resident ${mib(status(a, 'VmHWM'))}, ${(grown / 1024).toFixed(1)} MiB above the ${mib(before)} before`);
  } finally {
    await a.stop();
    removeDir(dir);
  }
}

// Each body in a fresh process, so that its peak stands alone.
const bodies = [
  ['one 64 MiB JSON body (a list of paths)', () => [jsonBody(64 * MiB)]],
  ['one 64 MiB JSON body (one string)', () => {
    const pad = Buffer.alloc(64 * MiB, 0x61);
    pad.write('{"pad":"', 0);
    pad.write('"}', 64 * MiB - 2);
    return [pad];
  }],
  ['one 64 MiB JSON body (a list of zeros, the parsed value\'s worst case)', () => {
    const zeros = Buffer.alloc(64 * MiB, 0x20);
    zeros.write('{"n":[', 0);
    for (let at = 6; at < 64 * MiB - 8; at += 2) zeros.write('0,', at);
    zeros.write('0]}', 64 * MiB - 3);
    return [zeros];
  }],
  ['four 60 MiB JSON bodies at once', () => [0, 1, 2, 3].map(() => jsonBody(60 * MiB))],
];
for (const [name, make] of bodies) {
  const a = await startApp();
  try {
    await a.invoke('get_playback_progress');
    const before = status(a, 'VmRSS');
    const codes = await Promise.all(make().map((b) => post(a, b)));
    console.log(`${name}: ${codes.join(' ')}; peak resident ${mib(status(a, 'VmHWM'))}, ${mib(status(a, 'VmHWM') - before)} above the ${mib(before)} before`);
  } finally {
    await a.stop();
  }
}
