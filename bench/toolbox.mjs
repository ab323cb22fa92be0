// The toolbox on a folder of 2,000 songs, in headless Chromium against the headless host:
// the time from " 开始流程 " to the drawn preprocess preview, and from "扫描并预览" to the
// drawn rename preview, the back end's preview_rename included. Goal: under 2 s each.
// Run: TAVRO_BINARY=build/tavro-player node bench/toolbox.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { makeSong } from '../tests/e2e/lib/frontend.mjs';
import { keepInFront } from '../tests/e2e/lib/popups.mjs';

const SONGS = 2000;
const RUNS = 3;

const home = tempDir('tavro-bench-toolbox-');
const folder = join(home, 'tidy');
mkdirSync(folder);
// Each copy gets a title of its own (the digits patched in place), so that no two songs are
// proposed one name, which the preview would skip.
const seed = readFileSync(makeSong(join(home, 'seed.flac'), { title: 'Seed 0000', artist: 'Singer' }));
const digits = seed.indexOf('Seed 0000') + 5;
for (let i = 0; i < SONGS; i++) {
  const number = String(i).padStart(4, '0');
  seed.write(number, digits);
  writeFileSync(join(folder, `${number}.track ${i}.flac`), seed);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const app = await startApp({ home });
const browser = await launchBrowser();
const toPreprocess = [];
const toRename = [];
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  keepInFront(page);
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  await page.goto(new URL('/settings', app.pageUrl).href);
  await page.waitForSelector('.page-settings');
  for (let run = 0; run < RUNS; run++) {
    await page.click('.settings-nav-item:text-is("常规")');
    await page.click('.settings-nav-item:text-is("工具箱")');
    await app.host('dialog-script', { answer: '/bin/true' });
    await page.click('.toolbox-pick-musictag');
    await app.host('dialog-script', { answer: folder });
    await page.click('.toolbox-pick-target');
    await page.waitForSelector(`.toolbox-side-title:has-text("共 ${SONGS} 首")`, { timeout: 120000 });

    let t0 = Date.now();
    await page.click('.toolbox-start');
    await page.waitForFunction(
      (n) => document.querySelectorAll('.toolbox-preprocess tbody tr.changed').length === n,
      SONGS,
      { polling: 'raf', timeout: 60000 },
    );
    toPreprocess.push(Date.now() - t0);

    await page.click('button:text-is(" 跳过此步骤 ")');
    await page.click('.toolbox-tagging-done');
    t0 = Date.now();
    await page.click('.toolbox-scan');
    await page.waitForFunction(
      (n) => document.querySelectorAll('.toolbox-rename-list li').length === n,
      SONGS,
      { polling: 'raf', timeout: 60000 },
    );
    toRename.push(Date.now() - t0);
  }
  console.log(`toolbox, ${SONGS} songs, median of ${RUNS}:`);
  console.log(`  " 开始流程 " to the drawn preprocess preview: ${median(toPreprocess)} ms (runs ${toPreprocess.join(', ')})`);
  console.log(`  "扫描并预览" to the drawn rename preview: ${median(toRename)} ms (runs ${toRename.join(', ')})`);
} finally {
  await browser.close();
  await app.stop();
  removeDir(home);
}
