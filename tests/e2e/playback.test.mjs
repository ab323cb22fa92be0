// The playback engine on a real PulseAudio server, heard through parec on the null sinks.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { PulseServer, makeTone } from './lib/pulse.mjs';

const dir = tempDir('tavro-playback-');
let pulse = null;
let skipReason = null;
let app = null;
let events = null;
let spk = null;
let hp = null;

const files = {};
const formats = [
  ['mp3', 'tone.mp3', ['-c:a', 'libmp3lame']],
  ['aac in mp4', 'tone-aac.m4a', ['-c:a', 'aac']],
  ['alac in mp4', 'tone-alac.m4a', ['-c:a', 'alac']],
  ['flac', 'tone.flac', ['-c:a', 'flac']],
  ['vorbis in ogg', 'tone.ogg', ['-c:a', 'libvorbis']],
  ['pcm in wav', 'tone.wav', ['-c:a', 'pcm_s16le']],
  ['ima adpcm in wav', 'tone-ima.wav', ['-c:a', 'adpcm_ima_wav']],
  ['ms adpcm in wav', 'tone-ms.wav', ['-c:a', 'adpcm_ms']],
  ['pcm in aiff', 'tone.aiff', ['-c:a', 'pcm_s16be']],
];

before(async () => {
  const started = await PulseServer.start(dir);
  if (started.skip) {
    skipReason = started.skip;
    console.log(`# skipping the playback tests: ${skipReason}`);
    return;
  }
  pulse = started;
  for (const [, name, codec] of formats) files[name] = makeTone(join(dir, name), { codec });
  // 0.2 for the first 5 s, then 0.8: a seek shows in the captured level.
  files.steps = makeTone(join(dir, 'steps.wav'), { seconds: 10, expr: 'if(lt(t\\,5)\\,0.2\\,0.8)*sin(2*PI*1000*t)' });
  files.long = makeTone(join(dir, 'long.flac'), { seconds: 30, codec: ['-c:a', 'flac'] });
  files.bad = join(dir, 'bad.mp3');
  writeFileSync(files.bad, Buffer.from('this is not audio at all'.repeat(200)));
  spk = pulse.capture('spk');
  hp = pulse.capture('hp');
  app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
  events = await app.events();
  // The null sink pulls slowly for its first moments; play until it runs at real time.
  await play(files['tone.flac']);
  await spk.waitFor((p) => p > 0.3, 15000);
  await sleep(1500);
  await app.invoke('pause_audio');
});

after(async () => {
  spk?.stop();
  hp?.stop();
  if (app) await app.stop();
  if (pulse) await pulse.stop();
  removeDir(dir);
});

function play(path, extra = {}) {
  return app.invoke('play_audio', { path, title: 'Tone', artist: 'Gen', album: 'Tests', cover: '', duration: 3, ...extra });
}

const now = () => performance.now();

async function heard(capture, level = 0.3, timeoutMs = 8000) {
  return capture.waitFor((p) => p >= level, timeoutMs);
}

async function silentFor(capture, ms, settle = 300) {
  await sleep(settle);
  const from = now();
  await sleep(ms);
  return capture.peak(from, now());
}

function skipIfNoPulse(t) {
  if (skipReason) { t.skip(skipReason); return true; }
  return false;
}

describe('formats, pause and volume', () => {
  test('a tone of each format is heard on the default sink', async (t) => {
    if (skipIfNoPulse(t)) return;
    for (const [label, name] of formats) {
      await play(files[name]);
      await heard(spk, 0.3, 4000).catch((e) => { throw new Error(`${label}: ${e.message}`); });
      const from = now();
      await sleep(300);
      const p = spk.peak(from, now());
      assert.ok(p > 0.4 && p < 0.6, `${label}: peak ${p}`);
    }
  });

  test('pause gives silence, resume sounds again, volume 0.5 halves the amplitude', async (t) => {
    if (skipIfNoPulse(t)) return;
    await play(files.long);
    await heard(spk);
    assert.equal(await app.invoke('pause_audio'), null);
    assert.ok(await silentFor(spk, 500) < 0.01, 'silent while paused');
    await app.invoke('resume_audio');
    await heard(spk);
    let from = now();
    await sleep(400);
    const full = spk.peak(from, now());
    await app.invoke('set_volume', { volume: 0.5 });
    await sleep(300);
    from = now();
    await sleep(400);
    const half = spk.peak(from, now());
    assert.ok(Math.abs(half / full - 0.5) < 0.05, `full ${full}, half ${half}`);
    // The value applies to the next track as well.
    await play(files['tone.wav']);
    await heard(spk, 0.2);
    from = now();
    await sleep(300);
    assert.ok(Math.abs(spk.peak(from, now()) - 0.25) < 0.03);
    await app.invoke('set_volume', { volume: 1 });
  });
});

describe('progress, seeking and the spectrum', () => {
  test('progress follows the elapsed time within 0.1 s', async (t) => {
    if (skipIfNoPulse(t)) return;
    await play(files.long);
    await heard(spk);
    await sleep(500);
    // Each reading is bracketed by the wall clock: on a loaded machine a reply can take
    // longer than the tolerance to arrive, which says nothing of the player's clock.
    const read = async () => {
      const before = now();
      const progress = await app.invoke('get_playback_progress');
      const after = now();
      return { progress, mid: (before + after) / 2, spread: (after - before) / 2 };
    };
    const r1 = await read();
    await sleep(2000);
    const r2 = await read();
    const wall = (r2.mid - r1.mid) / 1000;
    const slack = (r1.spread + r2.spread) / 1000;
    assert.ok(
      Math.abs(r2.progress - r1.progress - wall) < 0.1 + slack,
      `progress ${r2.progress - r1.progress}, wall ${wall} ± ${slack}`,
    );
    await app.invoke('pause_audio');
    // The pause reaches the player's thread after the call returns: on a loaded machine the
    // position may still move for a moment. Once it stands, it stays.
    let paused = await app.invoke('get_playback_progress');
    await until(async () => {
      const last = paused;
      await sleep(100);
      paused = await app.invoke('get_playback_progress');
      return paused === last;
    }, 'the position to stand after the pause', 5000);
    await sleep(500);
    assert.ok(Math.abs(await app.invoke('get_playback_progress') - paused) < 0.05, 'stands while paused');
  });

  test('a seek is acknowledged with its id and the clamped time, and the audio moves there', async (t) => {
    if (skipIfNoPulse(t)) return;
    await play(files.steps);
    await heard(spk, 0.15);
    let from = now();
    await sleep(300);
    assert.ok(spk.peak(from, now()) < 0.3, 'quiet part first');
    const mark = events.events.length;
    await app.invoke('seek_audio', { time: 6, isPlaying: true, requestId: 41 });
    const ack = await events.next((e) => e.event === 'seek_completed' && e.payload.request_id === 41, 5000, mark);
    assert.deepEqual(ack.payload, { request_id: 41, time: 6 });
    await heard(spk, 0.7, 2000);
    const progress = await app.invoke('get_playback_progress');
    assert.ok(progress >= 6 && progress < 6.5, `progress ${progress}`);

    await app.invoke('seek_audio', { time: -3, isPlaying: false, requestId: 42 });
    const back = await events.next((e) => e.event === 'seek_completed' && e.payload.request_id === 42, 5000, mark);
    assert.deepEqual(back.payload, { request_id: 42, time: 0 });
    assert.ok(await silentFor(spk, 400) < 0.01, 'paused by the seek');
    assert.ok(await app.invoke('get_playback_progress') < 0.05);
    await app.invoke('resume_audio');
    await heard(spk, 0.15);
    from = now();
    await sleep(300);
    assert.ok(spk.peak(from, now()) < 0.3, 'back at the quiet start');
  });

  test('the visualiser answers 48 levels peaking in the band of the played sine', async (t) => {
    if (skipIfNoPulse(t)) return;
    await play(files.long);
    await heard(spk);
    await sleep(300);
    const levels = await app.invoke('get_audio_visualizer_samples');
    assert.equal(levels.length, 48);
    const peak = levels.indexOf(Math.max(...levels));
    const edge = (x) => x * x * (16000 - 40) + 40;
    const band = [...Array(48).keys()].find((i) => edge(i / 48) <= 1000 && 1000 < edge((i + 1) / 48));
    assert.ok(Math.abs(peak - band) <= 1, `peak band ${peak}, 1 kHz lies in ${band}`);
    assert.ok(levels[peak] > 0.5 && levels.every((l) => l >= 0 && l <= 1));
    await app.invoke('pause_audio');
  });
});

describe('output devices', () => {
  test('both sinks are listed by name', async (t) => {
    if (skipIfNoPulse(t)) return;
    const devices = await app.invoke('get_output_devices');
    const names = devices.map((d) => d.name);
    assert.ok(names.includes('Speakers') && names.includes('Headphones'), JSON.stringify(devices));
    for (const d of devices) assert.equal(d.id, d.name);
    assert.deepEqual(await app.invoke('get_current_output_device'),
      { selected_device_id: null, active_device_name: 'Speakers', follows_system_default: true });
  });

  test('choosing a device moves the sound; an unknown name falls back; null follows again', async (t) => {
    if (skipIfNoPulse(t)) return;
    await play(files.long);
    await heard(spk);
    let mark = events.events.length;
    await app.invoke('set_output_device', { deviceId: 'Headphones' });
    let ev = await events.next('audio-output-device-changed', 5000, mark);
    assert.deepEqual(ev.payload, { selected_device_id: 'Headphones', active_device_name: 'Headphones', follows_system_default: false });
    await heard(hp);
    assert.ok(await silentFor(spk, 400) < 0.01, 'the speakers fell silent');

    mark = events.events.length;
    await app.invoke('set_output_device', { deviceId: 'headphones ' });
    ev = await events.next('audio-output-device-changed', 5000, mark);
    assert.deepEqual(ev.payload, { selected_device_id: 'headphones ', active_device_name: 'Speakers', follows_system_default: false });
    await heard(spk);
    assert.deepEqual(await app.invoke('get_current_output_device'), ev.payload);

    mark = events.events.length;
    await app.invoke('set_output_device', {});
    ev = await events.next('audio-output-device-changed', 5000, mark);
    assert.deepEqual(ev.payload, { selected_device_id: null, active_device_name: 'Speakers', follows_system_default: true });
  });

  test('following the system default moves the sound within about a second and keeps the position', async (t) => {
    if (skipIfNoPulse(t)) return;
    await play(files.long);
    await heard(spk);
    await sleep(1000);
    const before = await app.invoke('get_playback_progress');
    const mark = events.events.length;
    const switched = now();
    pulse.pactl('set-default-sink', 'hp');
    try {
      const ev = await events.next('audio-output-device-changed', 3000, mark);
      assert.deepEqual(ev.payload, { selected_device_id: null, active_device_name: 'Headphones', follows_system_default: true });
      assert.ok(now() - switched < 2000);
      await heard(hp);
      const after = await app.invoke('get_playback_progress');
      assert.ok(after >= before && after < before + 2.5, `before ${before}, after ${after}`);
    } finally {
      pulse.pactl('set-default-sink', 'spk');
      await events.next((e) => e.event === 'audio-output-device-changed' && e.payload.active_device_name === 'Speakers', 5000, mark);
    }
  });
});

describe('the end of a track', () => {
  test('is told once it has sounded, with its path and play number; a replaced play is not told', async (t) => {
    if (skipIfNoPulse(t)) return;
    const mark = events.events.length;
    await play(files.long, { playId: 1 });
    await heard(spk);
    await play(files['tone.flac'], { playId: 2 });
    const start = await heard(spk);
    const ev = await events.next((e) => e.event === 'playback-ended', 15000, mark);
    const toldAt = now();
    assert.deepEqual(ev.payload, { path: files['tone.flac'], play_id: 2 });
    // The 3 s tone was heard to its end before the word, and nothing sounds after it.
    assert.ok(toldAt - start > 2500, `told ${toldAt - start} ms after the tone began`);
    assert.ok(spk.peak(toldAt - 1500, toldAt - 700) > 0.3, 'the tone sounded until shortly before');
    assert.ok(await silentFor(spk, 800, 100) < 0.01, 'silent after the end');
    await sleep(500);
    assert.deepEqual(events.events.slice(mark).filter((e) => e.event.startsWith('playback-')).map((e) => e.payload.play_id), [2]);
  });
});

describe('files that do not play', () => {
  test('an undecodable or missing file plays nothing and is told as failed with its reason, and the next play works', async (t) => {
    if (skipIfNoPulse(t)) return;
    await play(files.long);
    await heard(spk);
    const progress = await app.invoke('get_playback_progress');
    const cases = [
      [files.bad, 'no playable audio stream'],
      [join(dir, 'missing.flac'), 'No such file or directory (os error 2)'],
    ];
    for (const [i, [path, error]] of cases.entries()) {
      const mark = events.events.length;
      assert.equal(await play(path, { playId: 50 + i }), null);
      const ev = await events.next((e) => e.event === 'playback-failed', 5000, mark);
      assert.deepEqual(ev.payload, { path, play_id: 50 + i, position: 0, error });
      assert.ok(await silentFor(spk, 500) < 0.01, `${path} is silent`);
      assert.equal(events.events.slice(mark).filter((e) => e.event.startsWith('playback-')).length, 1, 'told once');
    }
    // The counters keep the last track's position.
    const kept = await app.invoke('get_playback_progress');
    assert.ok(kept >= progress && kept < progress + 3);
    await play(files['tone.flac']);
    await heard(spk);
  });

  test('without a session bus start-up printed the one media-controls line', (t) => {
    if (skipIfNoPulse(t)) return;
    const lines = app.stdout.split('\n').filter(Boolean);
    assert.equal(lines.length, 1, app.stdout);
    assert.match(lines[0], /^Failed to initialize media controls: /);
  });
});

describe('MPRIS under a private session bus', () => {
  let bus = null;
  let mpris = null;
  let address = null;
  let busChild = null;

  before(async () => {
    bus = spawn('dbus-run-session', ['--', process.execPath, '-e',
      'console.log(process.pid + " " + process.env.DBUS_SESSION_BUS_ADDRESS); setInterval(() => {}, 1e9)'], { stdio: ['ignore', 'pipe', 'ignore'] });
    address = await new Promise((resolve, reject) => {
      let out = '';
      bus.stdout.on('data', (d) => {
        out += d;
        if (!out.includes('\n')) return;
        const [pid, addr] = out.trim().split(' ');
        busChild = Number(pid);
        resolve(addr);
      });
      bus.on('exit', (c) => reject(new Error(`dbus-run-session exited ${c}`)));
    });
    const env = { DBUS_SESSION_BUS_ADDRESS: address, SDL_AUDIODRIVER: 'dummy' };
    mpris = await startApp({ env });
  });

  after(async () => {
    if (mpris) await mpris.stop();
    // dbus-run-session ends with its child and takes the bus down with it.
    if (busChild) { try { process.kill(busChild, 'SIGTERM'); } catch { /* gone */ } }
    bus?.stdout.destroy();
    bus?.kill('SIGTERM');
    bus?.unref();
  });

  const dbus = (...args) => execFileSync('dbus-send', ['--session', '--print-reply',
    '--dest=org.mpris.MediaPlayer2.velmora_music', '/org/mpris/MediaPlayer2', ...args],
  { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, encoding: 'utf8' });
  const prop = (iface, name) => dbus('org.freedesktop.DBus.Properties.Get', `string:${iface}`, `string:${name}`);

  test('shows what the commands set and turns buttons into events', async () => {
    assert.equal(mpris.stdout, '', 'no media-controls failure line');
    const ev = await mpris.events();
    assert.match(prop('org.mpris.MediaPlayer2', 'Identity'), /"Velmora Music"/);
    // Names the desktop entry, so the desktop shows the player's own name and icon.
    assert.match(prop('org.mpris.MediaPlayer2', 'DesktopEntry'), /"com\.nuvix\.tavroplayer"/);
    await mpris.invoke('play_audio', { path: join(dir, 'none.flac'), title: '标题 One', artist: 'Artist A', album: 'Album B', cover: '/covers/a b#.jpg', duration: 215 });
    const meta = prop('org.mpris.MediaPlayer2.Player', 'Metadata');
    for (const want of ['"标题 One"', '"Artist A"', '"Album B"', 'int64 215000000', '"file:///covers/a%20b%23.jpg"']) {
      assert.ok(meta.includes(want), `${want} in ${meta}`);
    }
    assert.match(prop('org.mpris.MediaPlayer2.Player', 'PlaybackStatus'), /"Playing"/);

    dbus('org.mpris.MediaPlayer2.Player.Next');
    await ev.next('player:next', 5000);
    assert.equal(ev.named('player:next')[0].payload, null);
    dbus('org.mpris.MediaPlayer2.Player.PlayPause');
    await ev.next('player:pause', 5000);

    await mpris.invoke('pause_audio');
    assert.match(prop('org.mpris.MediaPlayer2.Player', 'PlaybackStatus'), /"Paused"/);
    dbus('org.mpris.MediaPlayer2.Player.PlayPause');
    await ev.next('player:play', 5000);
    dbus('org.mpris.MediaPlayer2.Player.Previous');
    await ev.next('player:prev', 5000);

    await mpris.invoke('update_playback_metadata', { title: 'Two', artist: '', album: '', cover: '  ', duration: 0, isPlaying: true });
    const two = prop('org.mpris.MediaPlayer2.Player', 'Metadata');
    assert.ok(two.includes('"Two"') && !two.includes('mpris:length') && !two.includes('artUrl'), two);
    assert.match(prop('org.mpris.MediaPlayer2.Player', 'PlaybackStatus'), /"Playing"/);
  });
});
