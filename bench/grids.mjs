// The front end on a large library, in headless Chromium against the headless host:
// frame times while the artist grid (5,000 artists) and the album grid (8,000 albums) scroll
// from top to bottom at a steady speed; the time from a click on the expander of a folder
// with 2,000 subfolders to its rows drawn; and the time from opening the statistics view to
// the drawn dashboard on 50,000 songs and 100,000 listens. The library is seeded with the
// sqlite3 shell; its song files do not exist, and the start-up scan keeps them (a walk that
// finds no file keeps the stored songs). The page is loaded once and measured after its
// library load and start-up scan; it moves between the views by its sidebar, as a user does.
// Run: TAVRO_BINARY=build/tavro-player node bench/grids.mjs (TRACE_OUT=prefix keeps the scroll traces)
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startSeeded, q } from '../tests/e2e/lib/seeded.mjs';
import { removeDir, tempDir } from '../tests/e2e/lib/harness.mjs';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { keepInFront } from '../tests/e2e/lib/popups.mjs';
import { framesOf, TASK_TRACE_CATEGORIES } from './frame_script_time.mjs';
import { trackCommands } from './page_settled.mjs';

const SONGS = 50000;
const ARTISTS = 5000;
const ALBUMS = 8000;
const LISTENS = 100000;
const SUBFOLDERS = 2000;
const SCROLL_PX_PER_S = 3000;

const home = tempDir('tavro-bench-grids-');
const root = join(home, 'music');
const big = join(root, 'Big');
for (let i = 0; i < SUBFOLDERS; i++) mkdirSync(join(big, `Sub ${String(i).padStart(4, '0')}`), { recursive: true });

const now = Math.floor(Date.now() / 1000);
// Song i: album i mod 8000, whose artist is (album mod 5000); paths under the root.
const seed = `
BEGIN;
INSERT INTO library_folders (path, added_at) VALUES (${q(root)}, ${now});
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ${SONGS})
INSERT INTO songs (id, path, title, artist, artist_names, effective_artist_names, album, album_artist, album_key,
  duration, bitrate, sample_rate, bit_depth, format, container, codec, file_size, added_at, file_modified_at)
SELECT i + 1, ${q(root)} || '/Folder ' || (i % 500) || '/Song ' || i || '.flac', 'Song ' || i,
  'Artist ' || ((i % ${ALBUMS}) % ${ARTISTS}), '["Artist ' || ((i % ${ALBUMS}) % ${ARTISTS}) || '"]',
  '["Artist ' || ((i % ${ALBUMS}) % ${ARTISTS}) || '"]', 'Album ' || (i % ${ALBUMS}),
  'Artist ' || ((i % ${ALBUMS}) % ${ARTISTS}), 'album ' || (i % ${ALBUMS}) || '::artist ' || ((i % ${ALBUMS}) % ${ARTISTS}),
  200 + i % 100, 900000, 44100, 16, 'flac', 'flac', 'flac', 30000000, ${now} - i, ${now} - i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ${ARTISTS})
INSERT INTO artists (id, name) SELECT i + 1, 'Artist ' || i FROM n;
INSERT INTO song_artists (song_id, artist_id, sort_order) SELECT id, ((id - 1) % ${ALBUMS}) % ${ARTISTS} + 1, 0 FROM songs;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ${LISTENS})
INSERT INTO play_history (song_id, song_path, played_at, event, played_seconds)
SELECT (i * 7919 % ${SONGS}) + 1,
  ${q(root)} || '/Folder ' || ((i * 7919 % ${SONGS}) % 500) || '/Song ' || (i * 7919 % ${SONGS}) || '.flac',
  ${now} - (i * 37 % 2592000), 'play', 180 FROM n;
COMMIT;`;

const app = await startSeeded(seed, { home });
const browser = await launchBrowser();
const quantile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p * xs.length))];
const fmt = (xs) =>
  `median ${quantile(xs, 0.5).toFixed(2)} ms, 95th percentile ${quantile(xs, 0.95).toFixed(2)} ms, max ${Math.max(...xs).toFixed(2)} ms`;

// Scrolls the grid at a steady speed, one step per animation frame; answers the frame
// intervals and each frame's own work (from the frame's start to the end of its tasks,
// layout and style included, measured by a task posted after the frame).
async function scrollGrid(page) {
  return page.evaluate(async (speed) => {
    const el = document.querySelector('.grid-scroll');
    el.scrollTop = 0;
    await new Promise((r) => setTimeout(r, 300));
    const intervals = [];
    const work = [];
    let last = performance.now();
    const start = last;
    await new Promise((resolve) => {
      const step = (t) => {
        intervals.push(t - last);
        last = t;
        el.scrollTop = ((t - start) / 1000) * speed;
        void el.offsetHeight;
        const frameStart = t;
        const ch = new MessageChannel();
        ch.port1.onmessage = () => work.push(performance.now() - frameStart);
        ch.port2.postMessage(0);
        if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) resolve();
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    return { intervals: intervals.slice(1), work, height: el.scrollHeight };
  }, SCROLL_PX_PER_S);
}

const TRACE_SECONDS = 20;
const navItem = (label) => `.sidebar-nav-item:has-text("${label}")`;

try {
  const context = await browser.newContext({ viewport: { width: 1300, height: 900 } });
  const settled = trackCommands(context);
  const page = await context.newPage();
  keepInFront(page);
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  await page.waitForSelector('.main-shell', { state: 'attached' });
  console.log(`start-up work through after ${await settled()} ms`);

  for (const [label, card, what] of [['歌手', '.artist-card', `${ARTISTS} artists`], ['专辑', '.album-card', `${ALBUMS} albums`]]) {
    await page.click(navItem(label));
    await page.waitForSelector(card, { timeout: 60000 });
    await settled();
    await browser.startTracing(page, { categories: TASK_TRACE_CATEGORIES });
    // A whole scroll's trace at 60 frames a second outgrows the longest string Node can parse:
    // only its first part is traced.
    const scrolling = scrollGrid(page);
    await Promise.race([scrolling, sleep(TRACE_SECONDS * 1000)]);
    const trace = await browser.stopTracing();
    if (process.env.TRACE_OUT) (await import('node:fs')).writeFileSync(`${process.env.TRACE_OUT}-${card.slice(1)}.json`, trace);
    const thread = framesOf(trace, { allTasks: true });
    const { intervals, work, height } = await scrolling;
    console.log(`${what} (${height} px scrolled at ${SCROLL_PX_PER_S} px/s over ${intervals.length} frames):`);
    console.log(`  frame interval: ${fmt(intervals)}`);
    console.log(`  work per frame: ${fmt(work)} (goal < 16 ms at the 95th percentile)`);
    console.log(`  main-thread time per frame (trace of the first ${TRACE_SECONDS} s, thread time): ${fmt(thread)}`);
  }

  await page.click(navItem('文件夹'));
  const row = `.folder-row[data-path="${big}"]`;
  await page.waitForSelector(`${row} .folder-expander`, { timeout: 60000 });
  await settled();
  // Drawn: the subfolder rows that fit the panel are in the page (the first and the one
  // at the panel's bottom), then one more frame.
  const expandMs = await page.evaluate(
    async ({ sel, first, last }) => {
      // The grids' thumbnail requests may have filled the resource timing buffer.
      performance.clearResourceTimings();
      const t0 = performance.now();
      document.querySelector(`${sel} .folder-expander`).click();
      await new Promise((resolve) => {
        const f = () => {
          if (document.querySelector(first) && document.querySelector(last)) requestAnimationFrame(() => resolve());
          else requestAnimationFrame(f);
        };
        f();
      });
      return performance.now() - t0;
    },
    {
      sel: row,
      first: `.folder-row[data-path="${join(big, 'Sub 0000')}"]`,
      last: `.folder-row[data-path="${join(big, 'Sub 0014')}"]`,
    },
  );
  const drawnRows = await page.locator('.master-panel .folder-row').count();
  const childrenMs = await page.evaluate(() =>
    performance.getEntriesByType('resource').filter((e) => e.name.includes('/invoke/get_folder_children')).map((e) => e.duration).pop() ?? 0,
  );
  console.log(`expanding a folder of ${SUBFOLDERS} subfolders: ${expandMs.toFixed(0)} ms to its rows drawn, ` +
    `of which ${childrenMs.toFixed(0)} ms for get_folder_children, ${drawnRows} tree rows in the page (goal < 300 ms)`);

  // The aggregates are rebuilt from the history on the first statistics read: done before.
  await app.invoke('get_behavior_stats', { timeRange: { type: 'Days7' } });
  await settled();
  const dashboardMs = await page.evaluate(async () => {
    const item = [...document.querySelectorAll('.sidebar-nav-item')].find((e) => e.textContent.includes('统计'));
    const t0 = performance.now();
    item.click();
    await new Promise((resolve) => {
      const f = () => {
        if (document.querySelector('.behavior-stats .stats-card[data-card="播放次数"]')) requestAnimationFrame(() => resolve());
        else requestAnimationFrame(f);
      };
      f();
    });
    return performance.now() - t0;
  });
  const plays = await page.locator('.stats-card[data-card="播放次数"] .stats-card-value').textContent();
  console.log(`statistics view on ${SONGS} songs and ${LISTENS} listens: ${dashboardMs.toFixed(0)} ms to the drawn dashboard ` +
    `(${plays} plays in 7 days; goal < 1000 ms)`);
  await context.close();
} finally {
  await browser.close();
  await app.stop();
  removeDir(home);
}
