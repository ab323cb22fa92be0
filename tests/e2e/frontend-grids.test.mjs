// The artist and album grids in headless Chromium against the headless host: letter groups
// and rows at 1300 px, drag reordering into the custom order (not while searching), the album
// columns, and screenshots.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeImage, makeSong, openPage } from './lib/frontend.mjs';

const artists = ['Aa', 'Ab', 'Ac', 'Ad', 'Ae', 'Af', 'Ag', 'Ah', 'Ai', 'Aj', 'Ak'];
let dir;
let browser;
let app;

before(async () => {
  dir = tempDir('tavro-frontend-grids-');
  browser = await launchBrowser();
  app = await startApp();
  const music = join(app.home, 'music');
  mkdirSync(music, { recursive: true });
  const cover = makeImage(join(dir, 'blue.png'), '#3050d0', 64);
  artists.forEach((name, i) =>
    makeSong(join(music, `${name}.mp3`), { title: `Song ${name}`, artist: name, album: `Album ${name}` }, i % 3 ? {} : { cover }),
  );
  await app.invoke('add_library_folder', { path: music });
  await app.invoke('scan_library');
});

after(async () => {
  await app?.stop();
  await browser?.close();
  if (dir) removeDir(dir);
});

async function gridPage(path) {
  // The page opens at this size: a later resize reaches the grid only when a loaded
  // machine gets round to drawing, which no fixed number of frames bounds.
  const p = await openPage(app, { browser, path, viewport: { width: 1300, height: 900 } });
  await p.recorder.waitForCommand('scan_library', { answered: true, timeoutMs: 45000 });
  await p.page.waitForSelector(path === '/artists' ? '.artist-card' : '.album-card');
  return p;
}

const rowShape = (page, selector) =>
  page.evaluate(
    (sel) =>
      [...document.querySelectorAll('.grid-scroll > .grid-letter:not(.pinned), .grid-scroll > .grid-row')].map((el) =>
        el.classList.contains('grid-letter') ? el.textContent.trim() : el.querySelectorAll(sel).length,
      ),
    selector,
  );

async function dragCard(page, from, to) {
  const a = await page.locator('.artist-card').nth(from).boundingBox();
  const b = await page.locator('.artist-card').nth(to).boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2 + 10, { steps: 3 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
}

test('artists at 1300 px: a header A and rows of 4, 4 and 3; a drag of the third onto the first stores 3, 1, 2', async () => {
  const p = await gridPage('/artists');
  try {
    const { page } = p;
    assert.deepEqual(await rowShape(page, '.artist-card'), ['A', 4, 4, 3]);
    const names = await page.locator('.artist-card').evaluateAll((els) => els.map((e) => e.dataset.name));
    assert.deepEqual(names, artists);

    // With a search text the same drag changes nothing.
    await page.fill('.title-search-input', 'A');
    await dragCard(page, 2, 0);
    await sleep(400);
    assert.notEqual(await p.storage('player_artist_sort_mode'), 'custom');
    await page.fill('.title-search-input', '');

    await dragCard(page, 2, 0);
    await until(async () => (await p.storage('player_artist_sort_mode')) === 'custom', 'the custom sort mode');
    const order = await until(async () => {
      const v = JSON.parse((await p.storage('player_artist_custom_order')) ?? '[]');
      return v.length ? v : null;
    }, 'the custom order');
    assert.deepEqual(order.slice(0, 3), ['Ac', 'Aa', 'Ab']);
    // No headers in the custom order; the grid follows it.
    await until(async () => (await rowShape(page, '.artist-card'))[0] === 4, 'rows without a header');
    assert.deepEqual(
      (await page.locator('.artist-card').evaluateAll((els) => els.map((e) => e.dataset.name))).slice(0, 3),
      ['Ac', 'Aa', 'Ab'],
    );
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
  }
});

test('albums at 1300 px show 6 columns; a click opens the album view', async () => {
  const p = await gridPage('/albums');
  try {
    const { page } = p;
    const shape = await rowShape(page, '.album-card');
    assert.equal(shape[0], 'A');
    assert.deepEqual(shape.slice(1), [6, 5]);
    const tops = await page.locator('.grid-row').first().locator('.album-card').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().top));
    assert.equal(new Set(tops).size, 1);
    await page.locator('.album-card').first().click();
    await page.waitForURL((u) => new URL(u).searchParams.get('view') === 'album');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('screenshots of both grids, light and dark', async () => {
  const shots = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  for (const [path, name] of [['/artists', 'artists'], ['/albums', 'albums']]) {
    const p = await gridPage(path);
    try {
      await sleep(800);
      await p.page.screenshot({ path: join(shots, `${name}-light.png`) });
      await p.page.click('.title-theme[title="切换深色"]');
      await sleep(500);
      await p.page.screenshot({ path: join(shots, `${name}-dark.png`) });
      await p.page.click('.title-theme[title="切换浅色"]');
    } finally {
      await p.close();
    }
  }
});
