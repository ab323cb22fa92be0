// The audio output on a real sound server: the server coming and going under a running player,
// and tracks played to sinks of another rate, heard from the sinks' monitors through parec.
import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';
import { PulseServer, makeTone } from './lib/pulse.mjs';
import { toneAndSpurs } from './lib/spectrum.mjs';

const dirs = [];
const running = [];
after(async () => {
  for (const r of running.reverse()) await r.stop().catch(() => {});
  for (const d of dirs) removeDir(d);
});

// A folder with a 30-second song, and the player's environment for the server of that folder.
function setUp() {
  const dir = tempDir('tavro-server-');
  dirs.push(dir);
  const song = makeTone(join(dir, 'long.flac'), { seconds: 30, codec: ['-c:a', 'flac'] });
  const env = { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: PulseServer.addressOf(dir) };
  return { dir, song, env };
}

async function startServer(t, dir, opts) {
  const server = await PulseServer.start(dir, opts);
  if (server.skip) {
    t.skip(server.skip);
    return null;
  }
  running.push(server);
  return server;
}

async function launch(env) {
  const app = await startApp({ env });
  running.push(app);
  return app;
}

const play = (app, path, duration = 30) =>
  app.invoke('play_audio', { path, title: 'Tone', artist: 'Gen', album: 'Tests', cover: '', duration });

const names = async (app) => (await app.invoke('get_output_devices')).map((d) => d.name);

const opened = (name, selected = null) => (e) => e.event === 'audio-output-device-changed' &&
  e.payload.active_device_name === name && e.payload.selected_device_id === selected;

describe('no sound server when the player starts', () => {
  for (const [label, playFirst] of [
    ['a play sent while there is no server sounds once one starts', true],
    ['a play sent after the server started sounds', false],
  ]) {
    test(label, async (t) => {
      const { dir, song, env } = setUp();
      const app = await launch(env);
      const events = await app.events();
      const failure = await app.invoke('get_output_devices').then(() => null, (e) => e.value);
      assert.equal(typeof failure, 'string', 'listing fails');
      assert.ok(failure.length > 0, 'with a text');
      assert.deepEqual(await app.invoke('get_current_output_device'),
        { selected_device_id: null, active_device_name: null, follows_system_default: true });
      if (playFirst) await play(app, song);
      const pulse = await startServer(t, dir);
      if (!pulse) return;
      const spk = pulse.capture('spk');
      if (!playFirst) await play(app, song);
      // Liveness bound only: the player retries every few seconds by itself.
      await spk.waitFor((p) => p > 0.3, 15000);
      await events.next(opened('Speakers'), 5000);
      assert.deepEqual(await app.invoke('get_current_output_device'),
        { selected_device_id: null, active_device_name: 'Speakers', follows_system_default: true });
      assert.deepEqual((await names(app)).sort(), ['Headphones', 'Speakers']);
      spk.stop();
    });
  }
});

test('a server without a sink yet is no output, and its first sink plays the waiting song', async (t) => {
  const { dir, song, env } = setUp();
  const pulse = await startServer(t, dir, { sinks: [] });
  if (!pulse) return;
  const app = await launch(env);
  assert.deepEqual(await names(app), []);
  await play(app, song);
  // The player's retries meet the server with no sink a few times.
  await sleep(4000);
  pulse.addSink('spk', 'Speakers');
  pulse.pactl('set-default-sink', 'spk');
  const spk = pulse.capture('spk');
  await spk.waitFor((p) => p > 0.3, 15000);
  spk.stop();
  assert.deepEqual(await names(app), ['Speakers']);
});

describe('a sound server restarted under a playing song', () => {
  for (const [label, chosen, sink] of [
    ['the default device', null, 'spk'],
    ['a chosen device', 'Headphones', 'hp'],
  ]) {
    test(`${label} opens again and the song plays on from its place without a command`, async (t) => {
      const { dir, song, env } = setUp();
      let pulse = await startServer(t, dir);
      if (!pulse) return;
      const app = await launch(env);
      const events = await app.events();
      if (chosen) {
        await app.invoke('set_output_device', { deviceId: chosen });
        await events.next(opened(chosen, chosen), 5000);
      }
      const name = chosen ?? 'Speakers';
      let heard = pulse.capture(sink);
      await play(app, song);
      await heard.waitFor((p) => p > 0.3, 15000);
      await sleep(1500);
      heard.stop();
      const before = await app.invoke('get_playback_progress');

      const mark = events.events.length;
      await pulse.kill();
      // The new server has a sink the old one had not.
      pulse = await startServer(t, dir, { sinks: [['spk', 'Speakers'], ['hp', 'Headphones'], ['desk', 'Desk']] });
      const sinks = Object.fromEntries(['spk', 'hp', 'desk'].map((s) => [s, pulse.capture(s)]));
      heard = sinks[sink];
      // Liveness bound only: at a load of 40 on 8 cores the new server's start and the
      // player's retries (every 1.5 s) have taken over 15 s. A failure tells where the
      // song went instead, if anywhere, and whether the player is still there.
      await heard.waitFor((p) => p > 0.3, 30000).catch(async (e) => {
        const peaks = Object.entries(sinks).map(([s, c]) => `${s} ${c.peak(0).toFixed(2)}`).join(', ');
        throw await app.died(new Error(`${e.message} (peaks: ${peaks})`));
      });
      for (const c of Object.values(sinks)) c.stop();
      const ev = await events.next(opened(name, chosen), 5000, mark);
      assert.equal(ev.payload.follows_system_default, chosen === null);
      const progress = await app.invoke('get_playback_progress');
      assert.ok(progress >= before && progress < before + 20, `before ${before}, after ${progress}`);
      assert.deepEqual((await names(app)).sort(), ['Desk', 'Headphones', 'Speakers']);
    });
  }
});

// The first `n` samples in a row of a tone of `hz` with no dropout in them: no two samples in a
// row at exactly 0, which a sine of these rates never gives (a loaded machine may starve the
// stream now and then), and none off the sine that its two before give (a piece lost on the
// way, where the capture of a loaded machine may drop one): either splashes over the whole
// spectrum. A sine of 0.5 with spurs 90 dB down is off by 1e-4 at most.
function gapFree(samples, n, hz, rate) {
  const c = 2 * Math.cos((2 * Math.PI * hz) / rate);
  let start = 0;
  for (let i = 1; i < samples.length; ++i) {
    if (samples[i] === 0 && samples[i - 1] === 0) start = i + 1;
    else if (i >= start + 2 && Math.abs(samples[i] - c * samples[i - 1] + samples[i - 2]) > 1e-3) start = i;
    if (i + 1 - start >= n) return samples.subarray(start, start + n);
  }
  return null;
}

describe('a track of another rate than the device', () => {
  for (const [fileRate, sinkRate] of [[44100, 48000], [48000, 44100]]) {
    test(`a 15 kHz tone at ${fileRate} Hz on a ${sinkRate} Hz sink: images and aliases 90 dB down, the level kept`, async (t) => {
      const { dir, env } = setUp();
      const pulse = await startServer(t, dir);
      if (!pulse) return;
      pulse.addSink('fine', 'Fine', { rate: sinkRate, format: 'float32le' });
      const tone = makeTone(join(dir, `tone-${fileRate}.wav`),
        { seconds: 12, rate: fileRate, expr: '0.5*sin(2*PI*15000*t)', codec: ['-c:a', 'pcm_f32le'] });
      const app = await launch(env);
      const events = await app.events();
      await app.invoke('set_output_device', { deviceId: 'Fine' });
      await events.next(opened('Fine', 'Fine'), 5000);
      const heard = pulse.capture('fine', { format: 'float32le', rate: sinkRate, latencyMs: 250 });
      await play(app, tone, 12);
      const start = await heard.waitFor((p) => p > 0.3, 15000);
      const n = 1 << 16;
      // From half a second after the onset, whose edge splashes over the spectrum itself.
      let window = null;
      while (!window && performance.now() < start + 11000) {
        await sleep(500);
        window = gapFree(heard.samples(start + 500), n, 15000, sinkRate);
      }
      heard.stop();
      assert.ok(window, 'a stretch of 64 Ki samples without dropouts');
      const r = toneAndSpurs(window, sinkRate, 15000);
      assert.ok(r.spurDb <= -90, `the strongest other line: ${r.spurDb.toFixed(1)} dB at ${r.spurHz.toFixed(0)} Hz`);
      const level = 20 * Math.log10(r.amplitude / 0.5);
      assert.ok(Math.abs(level) <= 0.5, `tone ${level.toFixed(2)} dB from the file's`);
    });
  }
});
