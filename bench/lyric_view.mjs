// Script time per animation frame of the player page's lyric view, in headless Chromium
// against the headless host playing to a private PulseAudio null sink: a 120-line song with
// word timings (an enhanced .lrc beside it), first while it plays, then while the view
// re-lays itself out on 13 frames after each size change (the window resized every 250 ms,
// so nearly every frame is a re-layout frame). The frame accounting is the one of
// bench/frontend_playback.mjs: thread time of the renderer main thread's top-level script
// tasks between two frame starts of a Chromium trace.
// Run: TAVRO_BINARY=build/tavro-player node bench/lyric_view.mjs
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { PulseServer } from '../tests/e2e/lib/pulse.mjs';
import { makeSong } from '../tests/e2e/lib/frontend.mjs';

const SECONDS = 8;
const LINES = 120;
const SCRIPT_EVENTS = new Set(['FunctionCall', 'TimerFire', 'FireAnimationFrame', 'EventDispatch', 'RunMicrotasks',
  'EvaluateScript', 'v8.callFunction', 'v8.run', 'XHRReadyStateChange', 'HandlePostMessage', 'V8.Execute']);

const stamp = (s) => {
  const m = Math.floor(s / 60);
  return `${String(m).padStart(2, '0')}:${(s - m * 60).toFixed(2).padStart(5, '0')}`;
};

// Line i starts at 1 + 2i s with six words of 0.3 s each.
function wordTimedLrc() {
  const words = ['we', 'sing', 'along', 'the', 'quiet', 'road'];
  const out = [];
  for (let i = 0; i < LINES; i++) {
    const start = 1 + 2 * i;
    const parts = words.map((w, k) => `<${stamp(start + 0.3 * k)}>${w} `);
    out.push(`[${stamp(start)}]${parts.join('')}<${stamp(start + 1.8)}>`);
  }
  return out.join('\n') + '\n';
}

const dir = tempDir('tavro-bench-');
const pulse = await PulseServer.start(dir);
if (pulse.skip) {
  console.log(`bench skipped: ${pulse.skip}`);
  process.exit(0);
}
const seconds = 2 * LINES + 10;
const song = makeSong(join(dir, 'songs', 'words.mp3'), { title: 'Words' }, { seconds });
writeFileSync(join(dir, 'songs', 'words.lrc'), wordTimedLrc());
const app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
const browser = await launchBrowser();

function framesOf(trace) {
  const events = JSON.parse(trace.toString('utf8')).traceEvents;
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain'
    && events.some((f) => f.pid === e.pid && f.name === 'FireAnimationFrame'));
  if (!main) throw new Error('no renderer main thread with animation frames in the trace');
  const own = events.filter((e) => e.pid === main.pid && e.tid === main.tid);
  const starts = own.filter((e) => e.name === 'BeginMainThreadFrame').map((e) => e.ts).sort((a, b) => a - b);
  const top = [];
  let end = -Infinity;
  for (const e of own.filter((x) => x.ph === 'X' && SCRIPT_EVENTS.has(x.name) && x.dur > 0).sort((a, b) => a.ts - b.ts)) {
    if (e.ts < end) continue;
    top.push({ ts: e.ts, ms: (e.tdur ?? e.dur) / 1000 });
    end = e.ts + e.dur;
  }
  const frames = new Array(Math.max(0, starts.length - 1)).fill(0);
  let f = 0;
  for (const e of top) {
    while (f + 1 < starts.length && starts[f + 1] <= e.ts) f++;
    if (e.ts >= starts[0] && f < frames.length) frames[f] += e.ms;
  }
  return frames;
}

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

async function measure(page, what, goal, during = async () => sleep(SECONDS * 1000)) {
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline.frame'] });
  await during();
  const frames = framesOf(await browser.stopTracing());
  console.log(`${what}: script time per animation frame over ${frames.length} frames: median ` +
    `${quantile(frames, 0.5).toFixed(2)} ms, 95th percentile ${quantile(frames, 0.95).toFixed(2)} ms, ` +
    `max ${Math.max(...frames).toFixed(2)} ms (goal < ${goal} ms at the 95th percentile)`);
}

try {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => localStorage.setItem('footer_pinned', 'true'));
  const page = await context.newPage();
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  await page.waitForSelector('.main-shell', { state: 'attached' });
  await sleep(3000);
  await app.host('drag-files', { label: 'main', kind: 'drop', paths: [song] });
  await page.waitForSelector('.player-footer [title="暂停"]', { state: 'attached' });
  await page.click('.footer-cover-slot');
  await page.waitForFunction((n) => document.querySelectorAll('.lp-line').length === n, LINES);
  await page.waitForSelector('.lp-line.is-sung');
  await sleep(2000);
  await measure(page, `player page playing, ${LINES} word-timed lines`, 4);

  await measure(page, 'player page, 13-frame re-layouts (window resized every 250 ms)', 12, async () => {
    const deadline = Date.now() + SECONDS * 1000;
    for (let i = 0; Date.now() < deadline; i++) {
      await page.setViewportSize({ width: i % 2 ? 1200 : 1180, height: 800 });
      await sleep(250);
    }
  });
  console.log('desktop-lyrics page with word colouring: not measured (that window is not built on this branch)');
  await context.close();
} finally {
  await browser.close();
  await app.stop();
  await pulse.stop();
  removeDir(dir);
}
