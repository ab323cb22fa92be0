// Playback figures on a private PulseAudio server: engine CPU while a FLAC plays for 10 s and
// while it stands paused (from one second after the pause), play_audio to the first sound at
// the sink, and seek_audio to seek_completed.
// Run: TAVRO_BINARY=build/tavro-player node bench/playback.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { PulseServer, makeTone } from '../tests/e2e/lib/pulse.mjs';

const dir = tempDir('tavro-bench-');
const pulse = await PulseServer.start(dir);
if (pulse.skip) { console.log(`bench skipped: ${pulse.skip}`); process.exit(0); }
const flac = makeTone(join(dir, 'a.flac'), { seconds: 60, codec: ['-c:a', 'flac'] });
const spk = pulse.capture('spk');
const app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
const events = await app.events();
const play = () => app.invoke('play_audio', { path: flac, title: '', artist: '', album: '', cover: '', duration: 60 });
const ticks = () => {
  const f = readFileSync(`/proc/${app.proc.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime, in clock ticks (100 per second)
};
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  await play();  // warm the sink up
  await spk.waitFor((p) => p > 0.3, 15000);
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
    const heardAt = await spk.waitFor((p) => p > 0.1, 5000, t0);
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
  console.log(`engine CPU while a FLAC plays 10 s: ${cpu.toFixed(2)} % of one core (goal < 1.2 %)`);
  console.log(`engine CPU paused, 10 s from one second after the pause: ${pausedCpu.toFixed(2)} % of one core (goal < 0.2 %)`);
  console.log(`play_audio to first sound at the sink: median ${median(starts).toFixed(1)} ms of ${starts.map((x) => x.toFixed(0)).join(', ')} (goal < 100 ms, 35 ms before)`);
  console.log(`seek_audio to seek_completed: median ${median(seeks).toFixed(1)} ms, max ${Math.max(...seeks).toFixed(1)} ms (goal < 30 ms, 6 ms before)`);
} finally {
  spk.stop();
  await app.stop();
  await pulse.stop();
  removeDir(dir);
}
