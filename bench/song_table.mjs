// The song table of Home on 50,000 songs seeded into library.db, in headless Chromium against
// the headless host at 1200 x 800: navigation to the first painted rows of the all view, the
// frame intervals and each frame's work while the list scrolls from top to bottom at a steady
// speed (untraced, then again under a trace), the time until the covers of a stopped view show
// when the back end's thumbnails are warm, and the peak number of thumbnail commands in flight
// over the whole run. Every song is a link to one tagged file with a cover, so each row has a
// real cover to fetch.
// Run: TAVRO_BINARY=build/tavro-player node bench/song_table.mjs (TRACE_OUT=file keeps the scroll trace)
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { makeImage, makeSong } from '../tests/e2e/lib/frontend.mjs';
import { keepInFront } from '../tests/e2e/lib/popups.mjs';
import { framesOf, TASK_TRACE_CATEGORIES } from './frame_script_time.mjs';

const SONGS = 50_000;
const STEP_PX = 720; // per frame: 10 rows
const STOP_AT = 25_000;

const home = tempDir('tavro-bench-table-');
const music = join(home, 'music');
mkdirSync(music);
const original = makeSong(join(home, 'original.mp3'), { title: 'x' }, { cover: makeImage(join(home, 'cover.png'), '#c03050') });
const pathOf = (i) => join(music, `${String(i).padStart(5, '0')} Track.mp3`);
for (let i = 0; i < SONGS; i++) linkSync(original, pathOf(i));

let app = await startApp({ home });
await app.stop();
const db = join(app.dataDir, 'library.db');
execFileSync('/usr/bin/sqlite3', [db], {
  input: `BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${SONGS - 1})
INSERT INTO songs (id, path, title, artist, album, duration, bitrate, sample_rate, bit_depth, format, added_at, file_modified_at)
SELECT i + 1, '${music}/' || printf('%05d Track.mp3', i), printf('Song %05d', i), printf('Artist %04d', i % 2000),
  printf('Album %04d', i % 1000), 200, 320, 44100, 16, 'mp3', 1600000000 + i, 1600000000 + i FROM n;
COMMIT;`,
});

const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
app = await startApp({ home });
// Warm the back end's thumbnails of the rows around the stop.
for (let i = STOP_AT - 25; i < STOP_AT + 40; i++) await app.invoke('get_song_cover_thumbnail', { path: pathOf(i) });

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  let inFlight = 0;
  let peak = 0;
  const thumb = (r) => r.url().endsWith('/invoke/get_song_cover_thumbnail');
  context.on('request', (r) => thumb(r) && (peak = Math.max(peak, ++inFlight)));
  context.on('requestfinished', (r) => thumb(r) && inFlight--);
  context.on('requestfailed', (r) => thumb(r) && inFlight--);
  const page = await context.newPage();
  keepInFront(page);
  await page.addInitScript(() => {
    // The first frame painted after the first row entered the document.
    new MutationObserver((_, obs) => {
      if (!document.querySelector('.song-row')) return;
      obs.disconnect();
      requestAnimationFrame(() => (window.__firstRows = performance.now()));
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  const firstRows = await page.waitForFunction(() => window.__firstRows, null, { timeout: 60000, polling: 50 }).then((h) => h.jsonValue());
  await sleep(3000);

  // The frame intervals, and each frame's own work: from the frame's start to the end of its
  // tasks, layout and style included, measured by a task posted after the frame; and the same
  // from its first callback, which leaves out the wait for the frame to begin. The first pass
  // runs untraced, as a user's scroll does; the second, from the top again, under a trace for
  // each frame's main-thread time (the trace's own cost slows that pass).
  const scrollThrough = () =>
    page.evaluate(
      (step) =>
        new Promise((resolve) => {
          const el = document.querySelector('.song-table-scroll');
          const deltas = [];
          const work = [];
          const own = [];
          let last = 0;
          function frame(t) {
            const start = performance.now();
            if (last) deltas.push(t - last);
            last = t;
            if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) return resolve({ frames: deltas, work, own });
            el.scrollTop += step;
            const ch = new MessageChannel();
            ch.port1.onmessage = () => {
              const end = performance.now();
              work.push(end - t);
              own.push(end - start);
            };
            ch.port2.postMessage(0);
            requestAnimationFrame(frame);
          }
          requestAnimationFrame(frame);
        }),
      STEP_PX,
    );
  const { frames, work, own } = await scrollThrough();
  await page.evaluate(() => (document.querySelector('.song-table-scroll').scrollTop = 0));
  await sleep(2000);
  await browser.startTracing(page, { categories: TASK_TRACE_CATEGORIES });
  const traced = await scrollThrough();
  const trace = await browser.stopTracing();
  if (process.env.TRACE_OUT) (await import('node:fs')).writeFileSync(process.env.TRACE_OUT, trace);
  const thread = framesOf(trace, { allTasks: true });
  await sleep(2000);

  const covers = await page.evaluate(
    (row) =>
      new Promise((resolve) => {
        const el = document.querySelector('.song-table-scroll');
        const start = performance.now();
        el.scrollTop = row * 72;
        function shown() {
          const box = el.getBoundingClientRect();
          const visible = [...el.querySelectorAll('.song-row')].filter((r) => {
            const b = r.getBoundingClientRect();
            return b.bottom > box.top && b.top < box.bottom;
          });
          return visible.length > 0 && visible.every((r) => r.querySelector('.song-cover img')?.complete && r.querySelector('.song-cover img').naturalWidth > 0);
        }
        (function check() {
          if (shown()) return resolve(performance.now() - start);
          if (performance.now() - start > 10000) return resolve(-1);
          requestAnimationFrame(check);
        })();
      }),
    STOP_AT,
  );

  console.log(`songs in library.db: ${SONGS}, window 1200 x 800; machine load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  console.log(`navigation to the first painted rows of the all view: ${firstRows.toFixed(0)} ms (goal < 2500 ms)`);
  const fmt = (xs) => `median ${pct(xs, 0.5).toFixed(1)} ms, 95th percentile ${pct(xs, 0.95).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms`;
  console.log(`scrolling top to bottom at ${STEP_PX} px per frame, ${frames.length} frames:`);
  console.log(`  frame interval: ${fmt(frames)}`);
  console.log(`  work per frame: ${fmt(work)} (goal: 95th < 16 ms)`);
  console.log(`  the same from the frame's first callback, without the wait for the frame to begin: ${fmt(own)}`);
  console.log(`again under a trace, ${traced.frames.length} frames:`);
  console.log(`  work per frame: ${fmt(traced.work)}`);
  console.log(`  main-thread time per frame (thread time): ${fmt(thread)}`);
  console.log(`covers of the view stopped at row ${STOP_AT} shown after ${covers.toFixed(0)} ms (warm back end; goal < 300 ms)`);
  console.log(`peak thumbnail commands in flight: ${peak}`);
} finally {
  await browser.close();
  await app.stop();
  if (!process.env.KEEP) removeDir(home); else console.log(home);
}
