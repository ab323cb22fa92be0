// The recent page in headless Chromium against the headless host: the songs newest first
// whatever the local sort mode, the search over them, and the tabs "歌单" and "专辑" with the
// playlists and albums of the recent plays, whose cards open their views.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeSong, openPage, startedUp } from './lib/frontend.mjs';

let dir;
let browser;
let app;
let songs;

// Alpha (album Shapes) played first, then Mid and Zed (album Colours); Zed last.
before(async () => {
  dir = tempDir('tavro-frontend-recent-');
  browser = await launchBrowser();
  app = await startApp();
  const music = join(app.home, 'music');
  songs = {
    alpha: makeSong(join(music, 's1.mp3'), { title: 'Alpha', artist: 'Painter', album: 'Shapes' }),
    mid: makeSong(join(music, 's2.mp3'), { title: 'Mid', artist: 'Painter', album: 'Colours' }),
    zed: makeSong(join(music, 's3.mp3'), { title: 'Zed', artist: 'Painter', album: 'Colours' }),
    never: makeSong(join(music, 's4.mp3'), { title: 'Never', artist: 'Painter', album: 'Unplayed' }),
  };
  await app.invoke('add_library_folder', { path: music });
  await app.invoke('scan_library');
  for (const [i, s] of [songs.alpha, songs.mid, songs.zed].entries()) {
    // Plays a second apart keep their order in whole seconds.
    if (i) await sleep(1100);
    await app.invoke('add_to_history', { songPath: s });
  }
});

after(async () => {
  await app?.stop();
  await browser?.close();
  if (dir) removeDir(dir);
});

const rowPaths = (page) => page.locator('.song-row').evaluateAll((rows) => rows.map((r) => r.dataset.path));
const playlists = () => JSON.stringify([
  { id: 'p1', name: 'Morning', songPaths: [songs.zed, songs.never], createdAt: '2026-01-02' },
  { id: 'p2', name: 'Unheard', songPaths: [songs.never], createdAt: '2026-01-03' },
]);

test('"最近播放" lists the last-played song first whatever the sort mode; a search by title filters it', async () => {
  for (const mode of ['title', 'added_at_asc', 'custom']) {
    const p = await openPage(app, { browser, path: '/recent', seed: { player_local_sort_mode: mode } });
    try {
      const { page } = p;
      await startedUp(p);
      await until(async () => (await rowPaths(page)).join() === [songs.zed, songs.mid, songs.alpha].join(), `newest first under ${mode}`, 30000);
      await page.fill('.title-search-input', 'ZE');
      await until(async () => (await rowPaths(page)).join() === songs.zed, `the search under ${mode}`);
      await page.fill('.title-search-input', '');
      await until(async () => (await rowPaths(page)).length === 3, `all again under ${mode}`);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  }
});

test('the tabs "歌单" and "专辑" show the recent playlists and albums; a card opens its view', async () => {
  const p = await openPage(app, { browser, path: '/recent', seed: { player_custom_playlists: playlists() } });
  try {
    const { page } = p;
    await startedUp(p);
    const cards = (kind) => page.locator(`.recent-catalog[data-kind="${kind}"] .recent-catalog-card`);
    const texts = (kind) => cards(kind).evaluateAll((els) => els.map((e) => [e.querySelector('.album-name').textContent, e.querySelector('.album-meta').textContent.trim()]));

    await page.click('.recent-tab:text("歌单")');
    await cards('playlists').first().waitFor();
    assert.deepEqual(await texts('playlists'), [['Morning', '2首']]);
    assert.equal(await page.locator('.song-row').count(), 0, 'no song list on a catalog tab');
    assert.equal(await page.locator('.song-page-button:text("批量操作")').count(), 0);
    await cards('playlists').first().click();
    await page.waitForSelector('.playlist-detail-header');
    assert.deepEqual(Object.fromEntries(new URL(page.url()).searchParams), { view: 'playlist', filter: 'p1' });
    await until(async () => (await rowPaths(page)).length === 2, 'the playlist songs');

    await page.click('.sidebar-nav-item[data-nav="recent"]');
    await page.click('.recent-tab:text("专辑")');
    await cards('albums').first().waitFor();
    assert.deepEqual(await texts('albums'), [['Colours', 'Painter'], ['Shapes', 'Painter']]);
    await cards('albums').nth(1).click();
    await page.waitForSelector('.album-detail-header');
    assert.equal(new URL(page.url()).searchParams.get('view'), 'album');
    await until(async () => (await rowPaths(page)).join() === songs.alpha, 'the album song');

    await page.click('.sidebar-nav-item[data-nav="recent"]');
    await page.click('.recent-tab:text("单曲")');
    await until(async () => (await rowPaths(page)).length === 3, 'the songs again');
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
  }
});
