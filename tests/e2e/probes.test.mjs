// What a probe from outside can send or leave on the disk: paths with NUL bytes, files that are
// not regular files, held and slow connections, floods of connections, byte ranges and slow
// readers, bodies beyond the cap, long refreshes, the token cookie and other servers, and the
// data folder's own rules.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { copyFileSync, mkdirSync, statSync, readFileSync, existsSync, writeFileSync, truncateSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { gzipSync } from 'node:zlib';
import { startApp, runToExit, tempDir, removeDir, APP_ID } from './lib/harness.mjs';
import { Flood, openFileLimits } from './lib/flood.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { PulseServer, makeTone } from './lib/pulse.mjs';

const dir = tempDir('tavro-probes-');
const song = join(dir, 'good.mp3');
const covered = join(dir, 'covered.mp3');
const fifo = join(dir, 's.mp3');

before(() => {
  const ff = (...a) => execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...a]);
  ff('-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', '-c:a', 'libmp3lame', song);
  const png = join(dir, 'cover.png');
  ff('-f', 'lavfi', '-i', 'testsrc2=s=64x64', '-frames:v', '1', png);
  ff('-i', song, '-i', png, '-map', '0', '-map', '1', '-c', 'copy', '-id3v2_version', '3',
    '-metadata:s:v', 'comment=Cover (front)', covered);
  execFileSync('mkfifo', [fifo]);
});

after(() => removeDir(dir));

// Rejects when the promise has not settled in time, so that a hang fails instead of stalling.
function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// A raw connection: writes what it is given and collects what comes back.
function connect(port) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, '127.0.0.1');
    sock.received = '';
    sock.ended = new Promise((r) => sock.on('close', r));
    sock.on('data', (d) => { sock.received += d.toString('latin1'); });
    sock.on('error', () => {});
    sock.once('connect', () => resolve(sock));
    sock.once('error', reject);
  });
}

function statusOf(text) {
  const m = /^HTTP\/1\.1 (\d{3})/.exec(text);
  return m ? Number(m[1]) : null;
}

async function waitFor(predicate, ms, what) {
  const deadline = Date.now() + ms;
  while (!predicate()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

const nulText = (command, key) => `invalid args \`${key}\` for command \`${command}\`: the path contains a NUL byte`;

test('a NUL byte in a path is refused naming the command and key, skipped inside a list, and never stored', async () => {
  const app = await startApp();
  try {
    const root = join(dir, 'nul-tree');
    mkdirSync(join(root, 'x', 'sub'), { recursive: true });
    const bad = `${join(root, 'x')}\u0000/y`;
    const cases = [
      ['scan_music_folder', { folderPath: bad }, 'folderPath'],
      ['scan_folder_as_playlists', { rootPath: bad }, 'rootPath'],
      ['refresh_folder_songs', { folderPath: bad }, 'folderPath'],
      ['add_library_folder', { path: bad }, 'path'],
      ['add_sidebar_folder', { path: bad }, 'path'],
      ['get_song_cover', { path: `${song}\u0000.flac` }, 'path'],
      ['get_song_cover_thumbnail', { path: `${song}\u0000.flac` }, 'path'],
      ['play_audio', { path: `${song}\u0000`, title: '', artist: '', album: '', cover: '', duration: 0 }, 'path'],
    ];
    for (const [command, args, key] of cases) {
      const r = await within(app.call(command, args), 10000, command);
      assert.deepEqual(r, { error: nulText(command, key) }, command);
    }
    assert.deepEqual(await app.invoke('get_library_folders'), []);
    assert.deepEqual(await app.invoke('get_sidebar_folders'), []);
    // Inside a list the entry is skipped as a missing path is; the rest is read.
    const parsed = await app.invoke('parse_audio_files', { paths: [`${song}\u0000.flac`, song] });
    assert.deepEqual(parsed.map((s) => s.path), [song]);
    assert.equal(parsed[0].name, 'good.mp3');
    // The process is as small as before: nothing walked the root again and again.
    const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${app.proc.pid}/status`, 'utf8'))[1]);
    assert.ok(rss < 500 * 1024, `resident ${rss} kB`);
  } finally {
    assert.equal((await app.stop()).code, 0);
  }
});

test('a FIFO under a song name answers as an unreadable file everywhere and holds nothing', async () => {
  const app = await startApp();
  let stopped = null;
  try {
    // Two calls each used to keep both permits; then every cover hung.
    for (const command of ['get_song_cover', 'get_song_cover_thumbnail']) {
      for (let i = 0; i < 3; i++) {
        assert.equal(await within(app.invoke(command, { path: fifo }), 5000, command), '', command);
      }
    }
    for (const command of ['get_song_cover', 'get_song_cover_thumbnail']) {
      const path = await within(app.invoke(command, { path: covered }), 10000, `${command} after the FIFO`);
      assert.ok(path && existsSync(path), command);
    }
    assert.deepEqual(await within(app.invoke('parse_audio_files', { paths: [fifo] }), 5000, 'parse'), []);
    for (const path of [fifo, dir, '/dev/zero']) {
      const r = await within(fetch(`${app.url}asset?path=${encodeURIComponent(path)}`, { headers: app.headers() }), 5000, `asset ${path}`);
      assert.equal(r.status, 404, path);
    }
  } finally {
    stopped = await within(app.stop(), 10000, 'SIGTERM');
  }
  assert.deepEqual(stopped, { code: 0, signal: null }, 'SIGTERM ends the process');
});

test('playing a FIFO does not wedge the player: the next song plays', async (t) => {
  const pulseDir = tempDir('tavro-probes-pulse-');
  const pulse = await PulseServer.start(pulseDir);
  if (pulse.skip) {
    t.skip(pulse.skip);
    removeDir(pulseDir);
    return;
  }
  const tone = makeTone(join(pulseDir, 'tone.flac'), { seconds: 10, codec: ['-c:a', 'flac'] });
  const app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
  let stopped = null;
  try {
    const play = (path) => app.invoke('play_audio', { path, title: 'T', artist: 'A', album: 'B', cover: '', duration: 10 });
    await play(fifo);
    await play(tone);
    const deadline = Date.now() + 8000;
    let progress = 0;
    while (Date.now() < deadline && progress < 0.3) {
      await sleep(100);
      progress = await app.invoke('get_playback_progress');
    }
    assert.ok(progress >= 0.3, `progress ${progress}`);
  } finally {
    stopped = await within(app.stop(), 10000, 'SIGTERM');
    await pulse.stop();
    removeDir(pulseDir);
  }
  assert.deepEqual(stopped, { code: 0, signal: null });
});

test('commands still answer while connections are held, and idle or slow ones are closed', async () => {
  const app = await startApp();
  const held = [];
  try {
    const ping = () => within(app.invoke('get_playback_progress'), 10000, 'ping under load');
    const head = (path, extra = '') =>
      `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\n${extra}\r\n`;
    const loads = [
      ['200 event streams and 500 idle connections', async () => {
        for (let i = 0; i < 200; i++) {
          const s = await connect(app.port);
          s.write(head('/events?window=main'));
          held.push(s);
        }
        await waitFor(() => held.every((s) => statusOf(s.received) === 200), 10000, 'the streams to open');
        for (let i = 0; i < 500; i++) held.push(await connect(app.port));
      }],
      ['64 asset requests of a FIFO', async () => {
        for (let i = 0; i < 64; i++) {
          const s = await connect(app.port);
          s.write(head(`/asset?path=${encodeURIComponent(fifo)}`));
          held.push(s);
        }
      }],
      ['100 clients sending a header line every second', async () => {
        for (let i = 0; i < 100; i++) {
          const s = await connect(app.port);
          s.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\n`);
          s.drip = setInterval(() => s.write('X-Slow: 1\r\n'), 1000);
          held.push(s);
        }
      }],
    ];
    for (const [name, load] of loads) {
      await load();
      await sleep(200);
      assert.equal(typeof (await ping()), 'number', name);
    }
    // Idle connections go after the idle time, slow senders once their request time is up.
    const idle = held.slice(200, 700);
    const slow = held.slice(-100);
    await within(Promise.all(idle.map((s) => s.ended)), 15000, 'idle connections closed');
    await within(Promise.all(slow.map((s) => s.ended)), 30000, 'slow senders closed');
    assert.ok(held.slice(0, 200).every((s) => !s.destroyed), 'event streams stay open');
    assert.equal(typeof (await ping()), 'number');
  } finally {
    for (const s of held) {
      clearInterval(s.drip);
      s.destroy();
    }
    await app.stop();
  }
});

// A command on a connection of its own, as a new page or client sends it: its head goes
// through the bridge's door like any other connection's.
async function freshCall(app) {
  const s = await connect(app.port);
  s.write(`POST /invoke/get_playback_progress HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}`);
  await s.ended;
  return statusOf(s.received);
}

const procStatus = (app, key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${app.proc.pid}/status`, 'utf8'))[1]);

test('no flood keeps a command from its answer', async (t) => {
  const app = await startApp();
  t.after(() => app.stop());
  const answers = async (what) => {
    for (let i = 0; i < 5; i++) assert.equal(await within(freshCall(app), 5000, what), 200, what);
  };

  await t.test('thousands of idle connections without the token, each reopened when closed', async () => {
    const count = Math.min(3000, openFileLimits().soft - 500);
    const flood = await Flood.start(app.port, count);
    try {
      await answers(`${count} idle connections`);
      // They wait without a thread of their own.
      assert.ok(procStatus(app, 'Threads') < 200, `${procStatus(app, 'Threads')} threads`);
    } finally {
      await flood.stop();
    }
    await answers('after the flood');
  });

  await t.test('a low limit of open files is raised to the hard limit at start', async () => {
    const { hard } = openFileLimits();
    const low = await startApp({ wrapper: ['prlimit', `--nofile=256:${hard}`] });
    try {
      assert.deepEqual(openFileLimits(low.proc.pid), { soft: hard, hard });
    } finally {
      await low.stop();
    }
  });

  await t.test('event streams beyond the limit are refused with 503', async () => {
    const open = async () => {
      const s = await connect(app.port);
      s.write(`GET /events?window=main HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\n\r\n`);
      await within(waitFor(() => statusOf(s.received), 10000, 'a stream answer'), 11000, 'event stream');
      return s;
    };
    const streams = [];
    try {
      for (let i = 0; i < 256; i++) streams.push(await open());
      assert.ok(streams.every((s) => statusOf(s.received) === 200), 'the first 256 open');
      const over = await open();
      assert.equal(statusOf(over.received), 503);
      await over.ended;
      await answers('256 event streams');
      // A stream that ends makes room for another.
      streams.pop().destroy();
      let again = null;
      const deadline = Date.now() + 10000;
      while (Date.now() < deadline) {
        again = await open();
        streams.push(again);
        if (statusOf(again.received) === 200) break;
        await sleep(100);
      }
      assert.equal(statusOf(again.received), 200);
    } finally {
      for (const s of streams) s.destroy();
    }
  });
});

// The parts of a multipart/byteranges body: each one's Content-Range and bytes.
function byteRangeParts(body, boundary) {
  const text = body.toString('latin1');
  const pieces = text.split(`--${boundary}`);
  assert.equal(pieces[0], '');
  assert.equal(pieces.at(-1), '--\r\n');
  return pieces.slice(1, -1).map((p) => {
    const at = p.indexOf('\r\n\r\n');
    return {
      range: /\r\nContent-Range: ([^\r]*)/.exec(p.slice(0, at))[1],
      data: Buffer.from(p.slice(at + 4, -2), 'latin1'),
    };
  });
}

test('/asset reads only the asked ranges of a file: a few, none overlapping', async (t) => {
  const app = await startApp();
  t.after(() => app.stop());
  const file = join(dir, 'ranges.bin');
  const bytes = randomBytes(1 << 20);
  writeFileSync(file, bytes);
  const size = bytes.length;
  const get = (path, range) => fetch(`${app.url}asset?path=${encodeURIComponent(path)}`, { headers: app.headers(range ? { Range: range } : {}) });

  await t.test('the whole file, one range or several bring the file\'s own bytes', async () => {
    const cases = [
      [undefined, 200, [[0, size - 1]]],
      ['bytes=0-1023', 206, [[0, 1023]]],
      ['bytes=1000-', 206, [[1000, size - 1]]],
      ['bytes=-100', 206, [[size - 100, size - 1]]],
      ['bytes=5-99999999', 206, [[5, size - 1]]],
      ['bytes=10-19,0-4,500000-500099', 206, [[10, 19], [0, 4], [500000, 500099]]],
      ['bytes=0-9,10-19', 206, [[0, 9], [10, 19]]],
    ];
    for (const [range, status, parts] of cases) {
      const r = await get(file, range);
      assert.equal(r.status, status, range);
      const body = Buffer.from(await r.arrayBuffer());
      if (parts.length === 1) {
        const [a, b] = parts[0];
        assert.ok(body.equals(bytes.subarray(a, b + 1)), `${range}: ${body.length} bytes`);
        assert.equal(r.headers.get('content-range'), status === 206 ? `bytes ${a}-${b}/${size}` : null, range);
      } else {
        const boundary = /^multipart\/byteranges; boundary=(\S+)$/.exec(r.headers.get('content-type'))?.[1];
        assert.ok(boundary, r.headers.get('content-type'));
        assert.deepEqual(byteRangeParts(body, boundary),
          parts.map(([a, b]) => ({ range: `bytes ${a}-${b}/${size}`, data: bytes.subarray(a, b + 1) })), range);
      }
    }
  });

  await t.test('too many, overlapping or unsatisfiable ranges: 416', async () => {
    const cases = [
      'bytes=0-1,2-3,4-5,6-7,8-9,10-11,12-13,14-15,16-17',
      'bytes=0-,0-',
      'bytes=0-99,50-149',
      `bytes=${size}-`,
      `bytes=0-1,${size + 10}-`,
    ];
    for (const range of cases) {
      const r = await get(file, range);
      assert.equal(r.status, 416, range);
      assert.equal(r.headers.get('content-range'), `bytes */${size}`, range);
      await r.arrayBuffer();
    }
  });

  await t.test('a large file costs the bytes sent, not the file', async () => {
    const big = join(dir, 'big.bin');
    writeFileSync(big, '');
    truncateSync(big, 200 * 1000 * 1000);
    const before = procStatus(app, 'VmHWM');
    const ranges = await Promise.all(Array.from({ length: 10 }, () => get(big, 'bytes=0-1023').then(async (r) => [r.status, (await r.arrayBuffer()).byteLength])));
    assert.deepEqual(ranges, Array(10).fill([206, 1024]));
    // The whole file, taken as it comes.
    const r = await get(big);
    let length = 0;
    for await (const chunk of r.body) length += chunk.length;
    assert.equal(length, 200 * 1000 * 1000);
    const grown = procStatus(app, 'VmHWM') - before;
    assert.ok(grown < 64 * 1024, `peak resident grew by ${grown} kB`);
  });
});

test('a reader that takes large replies slowly gets all of them', async () => {
  const app = await startApp();
  try {
    const file = join(dir, 'large.bin');
    const bytes = randomBytes(24 * 1024 * 1024);
    writeFileSync(file, bytes);
    const digest = createHash('sha256').update(bytes).digest('hex');
    // Eight at once, each taking a piece every half second for 12 s (the server's buffer
    // stays full all that time), then the rest as fast as it comes.
    const slowRead = async () => {
      const s = net.connect(app.port, '127.0.0.1');
      const ended = new Promise((r) => s.on('close', r));
      s.on('error', () => {});
      s.pause();
      s.write(`GET /asset?path=${encodeURIComponent(file)} HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\nConnection: close\r\n\r\n`);
      const chunks = [];
      const slowUntil = Date.now() + 12000;
      while (Date.now() < slowUntil && !s.destroyed) {
        const chunk = s.read();
        if (chunk) chunks.push(chunk);
        await sleep(500);
      }
      s.on('data', (d) => chunks.push(d));
      s.resume();
      await within(ended, 60000, 'the rest of the reply');
      const all = Buffer.concat(chunks);
      const at = all.indexOf('\r\n\r\n');
      return { status: statusOf(all.subarray(0, at).toString('latin1')), body: all.subarray(at + 4) };
    };
    const replies = await Promise.all(Array.from({ length: 8 }, slowRead));
    for (const { status, body } of replies) {
      assert.equal(status, 200);
      assert.equal(body.length, bytes.length);
      assert.equal(createHash('sha256').update(body).digest('hex'), digest);
    }
  } finally {
    await app.stop();
  }
});

// Sends a POST head and then body pieces until the answer comes or the pieces run out.
async function postInPieces(app, { headers, pieces }) {
  const s = await connect(app.port);
  s.write(`POST /invoke/get_playback_progress HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\n${headers}\r\n`);
  for (const piece of pieces()) {
    if (statusOf(s.received) || s.destroyed) break;
    if (!s.write(piece)) await Promise.race([new Promise((r) => s.once('drain', r)), s.ended]);
  }
  await within(Promise.race([waitFor(() => statusOf(s.received), 20000, 'an answer'), s.ended]), 25000, 'answer');
  s.destroy();
  return statusOf(s.received);
}

test('bodies over 64 MiB are refused with 413 in every transfer form, as they arrive', async () => {
  const app = await startApp();
  try {
    const MiB = 1024 * 1024;
    const block = Buffer.alloc(MiB, 0x20);
    const chunked = (mib) => function* () {
      for (let i = 0; i < mib; i++) yield Buffer.concat([Buffer.from(`${MiB.toString(16)}\r\n`), block, Buffer.from('\r\n')]);
      yield '0\r\n\r\n';
    };
    const bomb = gzipSync(Buffer.alloc(100 * MiB, 0x20));
    const cases = [
      ['chunked, 80 MiB', 'Transfer-Encoding: chunked\r\n', chunked(80), 413],
      ['chunked, 1 GiB', 'Transfer-Encoding: chunked\r\n', chunked(1024), 413],
      ['a declared length over the cap', `Content-Length: ${64 * MiB + 1}\r\n`, function* () { yield block; }, 413],
      ['gzip that inflates past the cap', `Content-Encoding: gzip\r\nContent-Length: ${bomb.length}\r\n`, function* () { yield bomb; }, 413],
      ['a transfer coding other than chunked', 'Transfer-Encoding: gzip, chunked\r\n', function* () { yield '0\r\n\r\n'; }, 400],
    ];
    for (const [name, headers, pieces, status] of cases) {
      assert.equal(await postInPieces(app, { headers, pieces }), status, name);
    }
    // A body at the cap is read and answered.
    const json = Buffer.alloc(64 * MiB, 0x20);
    json.write('{}', 0);
    const ok = await postInPieces(app, { headers: `Content-Length: ${json.length}\r\n`, pieces: function* () { yield json; } });
    assert.equal(ok, 200);
    assert.equal(typeof (await app.invoke('get_playback_progress')), 'number', 'still answering');
  } finally {
    await app.stop();
  }
});

test('a long refresh does not hold up other commands', async () => {
  const app = await startApp();
  try {
    const root = join(dir, 'refresh');
    mkdirSync(root, { recursive: true });
    for (let i = 0; i < 5000; i++) copyFileSync(song, join(root, `s${i}.mp3`));
    // The refresh prints its status line when its work is done, before it answers.
    const done = () => app.stdout.includes('[刷新] 新增: 5000 首');
    const refresh = app.invoke('refresh_folder_songs', { folderPath: root });
    await sleep(100);
    await app.invoke('get_playback_progress');
    await sleep(50);
    assert.ok(!done(), 'another command was answered while the refresh worked');
    assert.equal((await refresh).length, 5000);
    await waitFor(done, 5000, 'the status line');
  } finally {
    await app.stop();
  }
});

test('the token cookie reaches no other server on 127.0.0.1 or localhost', async () => {
  const app = await startApp();
  const seen = [];
  const other = http.createServer((req, res) => {
    seen.push({ host: req.headers.host, path: req.url, cookie: req.headers.cookie ?? '' });
    res.setHeader('Content-Type', 'text/html');
    res.end('<p>another server</p>');
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(`${app.pageUrl}?token=${app.token}`);
    assert.equal(new URL(page.url()).search, '');
    // The page itself is let in by its cookie.
    const status = await page.evaluate(async () => (await fetch('/invoke/get_playback_progress', { method: 'POST', body: '{}' })).status);
    assert.equal(status, 200);
    const port = other.address().port;
    for (const host of ['127.0.0.1', 'localhost']) await page.goto(`http://${host}:${port}/`);
    assert.deepEqual([...new Set(seen.filter((s) => s.path === '/').map((s) => s.host))], [`127.0.0.1:${port}`, `localhost:${port}`]);
    for (const s of seen) assert.ok(!s.cookie.includes('tavro_token'), `${s.host}${s.path} got ${s.cookie}`);
  } finally {
    await browser.close();
    other.close();
    await app.stop();
  }
});

test('the data folder is private and held by one instance', async (t) => {
  const app = await startApp();
  try {
    await app.invoke('get_library_folders');
    const mode = (p) => statSync(p).mode & 0o777;
    assert.equal(mode(app.dataDir), 0o700);
    for (const f of ['library.db', 'library.db-wal', 'library.db-shm']) assert.equal(mode(join(app.dataDir, f)), 0o600, f);

    await t.test('two Host headers and OPTIONS', async () => {
      const ask = async (text) => {
        const s = await connect(app.port);
        s.write(text);
        await within(waitFor(() => statusOf(s.received), 5000, 'an answer'), 6000, text);
        s.destroy();
        return statusOf(s.received);
      };
      const h = `Host: 127.0.0.1:${app.port}\r\nX-Tavro-Token: ${app.token}\r\n`;
      const cases = [
        [`GET / HTTP/1.1\r\n${h}Host: evil.example\r\n\r\n`, 403],
        [`GET / HTTP/1.1\r\nHost: evil.example\r\n${h}\r\n`, 403],
        [`OPTIONS /invoke/get_playback_progress HTTP/1.1\r\n${h}\r\n`, 405],
        [`OPTIONS /events HTTP/1.1\r\n${h}\r\n`, 405],
        [`OPTIONS /nothing-here HTTP/1.1\r\n${h}\r\n`, 404],
        [`TRACE / HTTP/1.1\r\n${h}\r\n`, 405],
      ];
      for (const [text, status] of cases) assert.equal(await ask(text), status, text.split('\r\n')[0]);
    });

    await t.test('a second instance on the same data folder is refused and leaves bridge.json', async () => {
      const bridge = readFileSync(join(app.dataDir, 'bridge.json'), 'utf8');
      mkdirSync(join(app.home, 'other-run'), { mode: 0o700 });
      const r = await runToExit(['--headless', '--port', '0'], { home: app.home, env: { XDG_RUNTIME_DIR: join(app.home, 'other-run') } });
      assert.notEqual(r.code, 0);
      assert.match(r.stderr, new RegExp(`another running instance uses the data folder ${app.dataDir}`));
      assert.equal(readFileSync(join(app.dataDir, 'bridge.json'), 'utf8'), bridge);
      assert.equal(typeof (await app.invoke('get_playback_progress')), 'number');
    });
  } finally {
    await app.stop();
  }
  await t.test('a database that cannot be opened names the data folder', async () => {
    const home = tempDir();
    const data = join(home, '.local', 'share', APP_ID);
    mkdirSync(join(data, 'library.db'), { recursive: true });
    const r = await runToExit(['--headless', '--port', '0'], { home });
    assert.notEqual(r.code, 0);
    assert.ok(r.stderr.includes(`data folder ${data}`), r.stderr);
    removeDir(home);
  });
});
