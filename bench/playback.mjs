// Playback figures on a private PulseAudio server, for a 44.1 kHz FLAC on a sink of its own rate
// and on a 48 kHz sink (the usual desktop rate, where the engine converts): engine CPU while it
// plays for 10 s and while it stands paused (from one second after the pause), play_audio to
// the first sound at the sink, and seek_audio to seek_completed.
// Run: TAVRO_BINARY=build/tavro-player node bench/playback.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { PulseServer, makeTone } from '../tests/e2e/lib/pulse.mjs';

const dir = tempDir('tavro-bench-');
const pulse = await PulseServer.start(dir);
if (pulse.skip) { console.log(`bench skipped: ${pulse.skip}`); process.exit(0); }
pulse.addSink('s48', 'Desk', { rate: 48000 });
const flac = makeTone(join(dir, 'a.flac'), { seconds: 60, codec: ['-c:a', 'flac'] });
const app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
const events = await app.events();
const play = () => app.invoke('play_audio', { path: flac, title: '', artist: '', album: '', cover: '', duration: 60 });
const ticks = () => {
  const f = readFileSync(`/proc/${app.proc.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime, in clock ticks (100 per second)
};
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The figures on one sink, chosen by its description (null: the default).
async function measure(sink, device) {
  if (device) {
    const mark = events.events.length;
    await app.invoke('set_output_device', { deviceId: device });
    await events.next((e) => e.event === 'audio-output-device-changed' && e.payload.active_device_name === device, 5000, mark);
  }
  const heard = pulse.capture(sink);
  try {
    await play();  // warm the sink up
    await heard.waitFor((p) => p > 0.3, 15000);
    await sleep(1500);

    const c0 = ticks();
    await sleep(10000);
    const cpu = (ticks() - c0) / 100 / 10 * 100;

    await app.invoke('pause_audio');
    await sleep(1000);
    const p0 = ticks();
    await sleep(10000);
    const pausedCpu = (ticks() - p0) / 100 / 10 * 100;

    const starts = [];
    for (let i = 0; i < 5; ++i) {
      await app.invoke('pause_audio');
      await sleep(400);
      const t0 = performance.now();
      await play();
      const heardAt = await heard.waitFor((p) => p > 0.1, 5000, t0);
      starts.push(heardAt - t0);
    }
    const seeks = [];
    for (let i = 0; i < 10; ++i) {
      const mark = events.events.length;
      const t0 = performance.now();
      await app.invoke('seek_audio', { time: 5 + i * 3, isPlaying: true, requestId: 100 + i });
      await events.next((e) => e.event === 'seek_completed' && e.payload.request_id === 100 + i, 5000, mark);
      seeks.push(performance.now() - t0);
      await sleep(100);
    }
    await app.invoke('pause_audio');
    return { cpu, pausedCpu, starts, seeks };
  } finally {
    heard.stop();
  }
}

try {
  const own = await measure('spk', null);
  const converted = await measure('s48', 'Desk');
  for (const [label, r] of [['at its own rate (44.1 kHz)', own], ['on a 48 kHz sink, converted', converted]]) {
    console.log(`${label}:`);
    console.log(`  engine CPU while a FLAC plays 10 s: ${r.cpu.toFixed(2)} % of one core (goal < 1.2 %)`);
    console.log(`  engine CPU paused, 10 s from one second after the pause: ${r.pausedCpu.toFixed(2)} % of one core (goal < 0.2 %)`);
    console.log(`  play_audio to first sound at the sink: median ${median(r.starts).toFixed(1)} ms of ${r.starts.map((x) => x.toFixed(0)).join(', ')} (goal < 100 ms, 35 ms before)`);
    console.log(`  seek_audio to seek_completed: median ${median(r.seeks).toFixed(1)} ms, max ${Math.max(...r.seeks).toFixed(1)} ms (goal < 30 ms, 6 ms before)`);
  }
  console.log(`rate conversion 44.1 -> 48 kHz while playing: ${(converted.cpu - own.cpu).toFixed(2)} % of one core more (bench_rate_conversion gives the conversion alone; goal < 0.3 %)`);
} finally {
  await app.stop();
  await pulse.stop();
  removeDir(dir);
}
