// Front-end boot on a library of 100,000 songs seeded into library.db, in headless Chromium
// against the headless host: navigation to the library store holding every record (and
// the front end's part of it, after get_library_songs_cached answered) and to the first song
// rows in the page, the page heap when
// settled, and the script time of each batch merge while 500 library-scan-batch events of
// 100 songs arrive through the host's event operation.
// Run: TAVRO_BINARY=build/tavro-player node bench/frontend_boot.mjs
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { keepInFront } from '../tests/e2e/lib/popups.mjs';
import { generatedLibrarySql } from '../tests/e2e/lib/library_seed.mjs';

const SONGS = Number(process.env.SONGS) || 100_000;
const FOLDERS = 1000;
const ARTISTS = 2000;
const BATCHES = 500;
const PER_BATCH = 100;

const home = tempDir('tavro-bench-');
const music = join(home, 'music');
mkdirSync(music);
const pathOf = (i) => join(music, `Album ${String(i % FOLDERS).padStart(4, '0')}`, `${String(i).padStart(5, '0')} Track.mp3`);
const artistOf = (i) => `Artist ${String(i % ARTISTS).padStart(4, '0')}`;

// The schema comes from a first start; the songs from one SQL batch.
let app = await startApp({ home });
await app.stop();
const db = join(app.dataDir, 'library.db');
const sql = generatedLibrarySql(music, SONGS, { folders: FOLDERS, artists: ARTISTS, libraryFolder: true });
execFileSync('/usr/bin/sqlite3', [db], { input: sql });

const song = (i) => ({
  id: i + 1, name: `${String(i).padStart(5, '0')} Track.mp3`, title: `Song ${String(i).padStart(5, '0')} (rescanned)`,
  path: pathOf(i), artist: artistOf(i), artist_names: [artistOf(i)], effective_artist_names: [artistOf(i)],
  album: `Album ${String(i % FOLDERS).padStart(4, '0')}`, album_artist: artistOf(i), album_key: '',
  is_various_artists_album: false, collapse_artist_credits: false, duration: 200, cover_thumb_path: null,
  bitrate: 320, sample_rate: 44100, bit_depth: 16, format: 'mp3', track_number: String(i % 20 + 1).padStart(2, '0'),
  disc_number: '1', added_at: 1600000000 + i, file_modified_at: 1600000000 + i,
});

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
app = await startApp({ home });
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  keepInFront(page);
  const cdp = await page.context().newCDPSession(page);
  // The first song row: the moment it enters the document.
  await page.addInitScript(() => {
    new MutationObserver((_, o) => {
      if (!document.querySelector('.song-row')) return;
      window.__firstRowAt = performance.now();
      o.disconnect();
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  const mark = await page.waitForFunction(
    (n) => {
      const m = performance.getEntriesByName('tavro:library-songs-applied').find((m) => m.detail?.count === n);
      return m ? { total: m.startTime, origin: performance.timeOrigin } : null;
    },
    SONGS,
    { timeout: 60000, polling: 50 },
  ).then((h) => h.jsonValue());
  // The request, from the page's timeline or its bridge worker's, in the page's time.
  const request = async (scope) => scope.evaluate(() => {
    const r = performance.getEntriesByType('resource').find((r) => r.name.endsWith('/invoke/get_library_songs_cached'));
    return r ? { origin: performance.timeOrigin, asked: r.requestStart, first: r.responseStart, answered: r.responseEnd } : null;
  });
  let res = await request(page);
  for (const w of page.workers()) res ??= await request(w);
  const shift = res.origin - mark.origin;
  const boot = { total: mark.total, asked: res.asked + shift, first: res.first + shift, answered: res.answered + shift };
  boot.afterAnswer = boot.total - boot.answered;
  const firstRows = await page.waitForFunction(() => window.__firstRowAt, null, { timeout: 60000, polling: 50 }).then((h) => h.jsonValue());
  // Settled: the silent scan of the start and the writes after it are done.
  await sleep(4000);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = (await cdp.send('Runtime.getHeapUsage')).usedSize;

  await page.evaluate(() => performance.clearMeasures('tavro:scan-batch-flush'));
  await cdp.send('Performance.enable');
  const scriptBefore = (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value;
  for (let b = 0; b < BATCHES; b++) {
    const songs = Array.from({ length: PER_BATCH }, (_, k) => song(b * PER_BATCH + k));
    await app.host('event-emit', { event: 'library-scan-batch', payload: { songs, deleted_paths: [] } });
  }
  await page.waitForFunction(
    (n) => {
      const last = performance.getEntriesByName('tavro:scan-batch-flush').length;
      return last > 0 && window.__lastFlushCount === last ? true : ((window.__lastFlushCount = last), false);
    },
    SONGS,
    { timeout: 60000, polling: 500 },
  );
  const scriptAfter = (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value;
  const flushes = await page.evaluate(() => performance.getEntriesByName('tavro:scan-batch-flush').map((m) => m.duration));
  await cdp.send('HeapProfiler.collectGarbage');
  const heapAfter = (await cdp.send('Runtime.getHeapUsage')).usedSize;

  console.log(`songs in library.db: ${SONGS}`);
  console.log(`navigation to the first song rows: ${firstRows.toFixed(0)} ms (goal < 2000 ms)`);
  console.log(`navigation to every record in the library store: ${boot.total.toFixed(0)} ms`);
  console.log(`  get_library_songs_cached asked at ${boot.asked.toFixed(0)} ms, its first byte at ${boot.first.toFixed(0)} ms, ` +
    `its last at ${boot.answered.toFixed(0)} ms`);
  console.log(`  of it after get_library_songs_cached answered: ${boot.afterAnswer.toFixed(0)} ms (goal < 700 ms)`);
  console.log(`page heap when settled: ${(heap / 1048576).toFixed(1)} MB (goal < 150 MB); after the merge: ${(heapAfter / 1048576).toFixed(1)} MB`);
  console.log(`${BATCHES} batch events of ${PER_BATCH} songs merged in ${flushes.length} flushes: script time per flush median ` +
    `${median(flushes).toFixed(1)} ms, max ${Math.max(...flushes).toFixed(1)} ms (goal < 16 ms each)`);
  console.log(`  all script time of the page meanwhile: ${((scriptAfter - scriptBefore) * 1000).toFixed(0)} ms`);
} finally {
  await browser.close();
  await app.stop();
  if (!process.env.KEEP) removeDir(home); else console.log(home);
}
