// Home and its song table in headless Chromium against the headless host: the first import,
// windowing and scroll memory, quality badges, the song information dialog, drags onto a
// playlist and within the list, the context menu, the queue panel and the library refresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, statSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { startSeeded, q, sqlite } from './lib/seeded.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeImage, makeSong, openPage, startedUp } from './lib/frontend.mjs';

let dir;
let browser;

before(async () => {
  dir = tempDir('tavro-frontend-home-');
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (dir) removeDir(dir);
});

// A tone encoded with the given codec options.
function makeTone(path, tags, codecArgs, seconds = 1) {
  mkdirSync(dirname(path), { recursive: true });
  const meta = Object.entries(tags).flatMap(([k, v]) => ['-metadata', `${k}=${v}`]);
  execFileSync('/usr/bin/ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    `sine=frequency=440:duration=${seconds}:sample_rate=44100`, ...codecArgs, ...meta, path]);
  return path;
}

const rowTitles = (page) => page.$$eval('.song-row .song-title', (els) => els.map((e) => e.textContent.trim()));

const rowPaths = (page) => page.locator('.song-row').evaluateAll((rows) => rows.map((r) => r.dataset.path));

// A library scanned from a folder before the page opens.
async function scannedApp(folder) {
  const app = await startApp();
  await app.invoke('add_library_folder', { path: folder });
  await app.invoke('scan_library');
  return app;
}

// A page on a library scanned from a folder, started and showing its rows.
async function scannedPage(folder) {
  const app = await scannedApp(folder);
  const p = await openPage(app, { browser });
  await startedUp(p);
  await p.page.waitForSelector('.song-row');
  return { app, p };
}

// Songs written straight into the database, with no library folder to rescan them.
function songsSql(songs) {
  return songs
    .map((s) => `INSERT INTO songs (path, title, artist, album, duration, added_at) VALUES (${q(s.path)}, ${q(s.title)}, ${q(s.artist ?? '')}, '', ${s.duration ?? 60}, ${s.added ?? 1});`)
    .join('\n');
}

test('a new user adds a folder: the first-import card runs, then hides and the songs show', async () => {
  const folder = join(dir, 'first');
  for (const n of ['one', 'two', 'three']) makeSong(join(folder, `${n}.mp3`), { title: n });
  const app = await startApp();
  const p = await openPage(app, { browser });
  try {
    const { page, recorder } = p;
    await startedUp(p);
    await page.getByText('音乐库空空如也，快去添加你的本地音乐吧').waitFor();
    // The scan answers a little later, so the card is seen while it runs.
    await page.route('**/invoke/scan_library', async (route) => {
      await sleep(800);
      await route.continue();
    });
    await app.host('dialog-script', { answer: folder });
    await page.click('button:text("添加本地音乐")');
    const added = await recorder.waitForCommand('add_library_folder');
    assert.equal(added.body.path, folder);
    await page.locator('.first-import-title', { hasText: '即将开始美妙的音乐之旅...' }).waitFor();
    // The finished card hides itself soon after: its texts are read in the page, in one go.
    const done = await page.waitForFunction(() => {
      const text = (sel) => document.querySelector(sel)?.textContent.trim();
      return text('.first-import-title') === '万籁俱寂，静待乐起。' && [text('.first-import-count'), text('.first-import-note')];
    }, null, { polling: 'raf', timeout: 30000 });
    assert.deepEqual(await done.jsonValue(), ['3 首已入库 · 100%', '现在可以开始浏览、搜索和播放']);
    await page.locator('.first-import').waitFor({ state: 'detached', timeout: 5000 });
    assert.deepEqual((await rowTitles(page)).sort(), ['one', 'three', 'two']);
  } finally {
    await p.close();
    await app.stop();
  }
});

test('a failed first import keeps the card with retry; a retry without the failure shows the songs', async () => {
  const folder = join(dir, 'retry');
  for (const n of ['a', 'b', 'c']) makeSong(join(folder, `${n}.mp3`), { title: n });
  const app = await startApp();
  const p = await openPage(app, { browser });
  try {
    const { page, recorder } = p;
    await startedUp(p);
    await page.route('**/invoke/scan_library', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ error: 'disk went away' }) }));
    await app.host('dialog-script', { answer: folder });
    await page.click('button:text("添加本地音乐")');
    await page.locator('.first-import-title', { hasText: '这段音乐之旅暂时被打断了' }).waitFor();
    assert.match(await page.textContent('.first-import-count'), /^导入已中断 · /);
    await page.locator('button:text("重新选择文件夹")').waitFor();
    await sleep(2000);
    assert.equal(await page.locator('.first-import').count(), 1, 'the card waits for the user');

    await page.unroute('**/invoke/scan_library');
    const from = recorder.calls.length;
    await page.click('button:text("重新扫描")');
    await recorder.waitFor((c) => c.name === 'scan_library', { from, answered: true });
    await page.locator('.first-import').waitFor({ state: 'detached', timeout: 8000 });
    assert.deepEqual((await rowTitles(page)).sort(), ['a', 'b', 'c']);
  } finally {
    await p.close();
    await app.stop();
  }
});

test('500 songs: only the window with 20 rows of overscan is rendered; the position survives a visit to settings', async () => {
  const songs = Array.from({ length: 500 }, (_, i) => ({ path: `/nowhere/s${String(i).padStart(3, '0')}.mp3`, title: `Song ${String(i).padStart(3, '0')}` }));
  const app = await startSeeded(songsSql(songs));
  const p = await openPage(app, { browser });
  try {
    const { page } = p;
    await startedUp(p);
    await page.waitForSelector('.song-row[data-index="0"]');
    const check = async () => {
      const { top, h, rows } = await page.evaluate(() => {
        const el = document.querySelector('.song-table-scroll');
        const box = el.getBoundingClientRect();
        return {
          top: el.scrollTop,
          h: el.clientHeight,
          rows: [...el.querySelectorAll('[data-index]')].map((r) => ({
            index: Number(r.dataset.index),
            y: Math.round(r.getBoundingClientRect().top - box.top + el.scrollTop),
          })),
        };
      });
      const first = Math.floor(top / 72);
      const start = Math.max(0, first - 20);
      const end = Math.min(500, first + Math.ceil(h / 72) + 20);
      // Each rendered row stands at its own place in the list, whatever its element's place.
      const indices = rows.map((r) => r.index).sort((a, b) => a - b);
      assert.deepEqual(indices, Array.from({ length: end - start }, (_, i) => start + i), `at ${top}`);
      assert.deepEqual(rows.filter((r) => r.y !== r.index * 72), [], `at ${top}`);
    };
    await check();
    assert.equal(await page.textContent('.song-row[data-index="8"] .song-number'), '09');
    await page.evaluate(() => (document.querySelector('.song-table-scroll').scrollTop = 250 * 72 + 30));
    // The table follows the position in the next animation frame, which a loaded machine
    // may draw late.
    await until(() => check().then(() => true, () => false), 'the window at the new position', 30000).catch(check);
    await check();
    const before = await page.evaluate(() => document.querySelector('.song-table-scroll').scrollTop);

    await page.click('.title-bar [title="设置"]');
    await page.waitForURL(/\/settings$/);
    await sleep(400);
    await page.goBack();
    await page.waitForURL((u) => u.pathname === '/');
    const scrolled = () => page.evaluate(() => document.querySelector('.song-table-scroll')?.scrollTop ?? -1);
    // Restored over the next frames once the list can scroll that far.
    await until(async () => Math.abs((await scrolled()) - before) <= 2, 'the position restored', 30000).catch(() => {});
    const after = await scrolled();
    assert.ok(Math.abs(after - before) <= 2, `${after} vs ${before}`);
  } finally {
    await p.close();
    await app.stop();
    removeDir(app.home);
  }
});

test('quality badges follow the formats; "SQ" explains itself on hover', async () => {
  const folder = join(dir, 'badges');
  makeTone(join(folder, 'sq.flac'), { title: 'SQ song' }, ['-c:a', 'flac', '-sample_fmt', 's16']);
  makeTone(join(folder, 'hr.flac'), { title: 'HR song' }, ['-c:a', 'flac', '-sample_fmt', 's32', '-bits_per_raw_sample', '24']);
  makeTone(join(folder, 'hq.mp3'), { title: 'HQ song' }, ['-c:a', 'libmp3lame', '-b:a', '320k'], 3);
  makeTone(join(folder, 'plain.mp3'), { title: 'Plain song' }, ['-c:a', 'libmp3lame', '-b:a', '256k'], 3);
  const { app, p } = await scannedPage(folder);
  try {
    const { page } = p;
    const badge = (title) =>
      page.$$eval('.song-row', (rows, t) => {
        const row = rows.find((r) => r.querySelector('.song-title').textContent.trim() === t);
        return row?.querySelector('.quality-badge')?.dataset.tier ?? null;
      }, title);
    assert.equal(await badge('SQ song'), 'SQ');
    assert.equal(await badge('HR song'), 'HR');
    assert.equal(await badge('HQ song'), 'HQ');
    assert.equal(await badge('Plain song'), null);
    await page.hover('.quality-badge[data-tier="SQ"]');
    assert.equal((await page.textContent('.quality-tooltip-title')).trim(), '标准无损');
  } finally {
    await p.close();
    await app.stop();
  }
});

test('song information of a 30 s FLAC, and its lyrics saved to a side file', async () => {
  const folder = join(dir, 'info');
  const flac = makeTone(join(folder, 'thirty.flac'), { title: 'Thirty' }, ['-c:a', 'flac', '-sample_fmt', 's16'], 30);
  const app = await scannedApp(folder);
  const p = await openPage(app, { browser });
  try {
    const { page, recorder } = p;
    await startedUp(p);
    await page.click('.song-row', { button: 'right' });
    await page.click('.song-menu-entry:has-text("查看歌曲信息")');
    await page.locator('.song-info-title', { hasText: '歌曲信息' }).waitFor();
    const field = async (label) => (await page.textContent(`dd[data-field="${label}"]`)).trim();
    await until(async () => (await field('文件大小')) !== '无', 'the detail');
    assert.equal(await field('音乐时长'), '0:30');
    assert.equal(await field('格式'), 'FLAC');
    assert.equal(await field('位深'), '16 bit');
    assert.equal(await field('采样率'), '44.1 kHz');
    const size = statSync(flac).size;
    const expected = size >= 1024 * 1024 ? `${(size / 1048576).toFixed(size / 1048576 >= 100 ? 0 : size / 1048576 >= 10 ? 1 : 2)} MB`
      : `${(size / 1024).toFixed(size / 1024 >= 100 ? 0 : size / 1024 >= 10 ? 1 : 2)} KB`;
    assert.equal(await field('文件大小'), expected);

    const text = '[00:01.00]第一行\n[00:02.00]second';
    await page.click(':text("编辑歌词")');
    await page.fill('.song-info-editor', text);
    await page.click('.song-info-lyrics-actions button:text("保存")');
    const saved = await recorder.waitForCommand('save_song_lyrics', { answered: true });
    assert.equal(saved.body.source, 'empty');
    assert.equal(readFileSync(join(folder, 'thirty.lrc'), 'utf8'), text);

    await page.click('.song-info-buttons button:text("关闭")');
    await page.locator('.song-info-stage').waitFor({ state: 'detached' });
    await page.click('.song-row', { button: 'right' });
    await page.click('.song-menu-entry:has-text("查看歌曲信息")');
    await until(async () => (await page.inputValue('.song-info-editor')) === text, 'the saved text');
    assert.equal(await page.isDisabled('.song-info-lyrics-actions button:text("保存")'), true);
  } finally {
    await p.close();
    await app.stop();
  }
});

// Drags a row by the mouse to a point, in small steps.
async function dragRow(page, fromSelector, to) {
  const box = await page.locator(fromSelector).boundingBox();
  await page.mouse.move(box.x + box.width * 0.7, box.y + box.height / 2);
  await page.mouse.down();
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(box.x + box.width * 0.7 + ((to.x - box.x - box.width * 0.7) * i) / steps,
      box.y + box.height / 2 + ((to.y - box.y - box.height / 2) * i) / steps);
    await sleep(20);
  }
  return async () => {
    await page.mouse.up();
  };
}

test('a row dragged onto a sidebar playlist is added once; a drag within the list sets a custom order', async () => {
  const songs = ['A', 'B', 'C', 'D'].map((t) => ({ path: `/nowhere/${t.toLowerCase()}.mp3`, title: t }));
  const playlists = JSON.stringify([{ id: 'p1', name: '晨跑', songPaths: [], createdAt: '2026-01-02' }]);
  const app = await startSeeded(songsSql(songs));
  const p = await openPage(app, { browser, seed: { player_custom_playlists: playlists } });
  try {
    const { page } = p;
    await startedUp(p);
    await page.waitForSelector('.song-row[data-index="3"]');
    const target = await page.locator('.playlist-drop-target[data-playlist-id="p1"]').boundingBox();
    assert.ok(target, 'the sidebar lists the playlist');
    const centre = { x: target.x + target.width / 2, y: target.y + target.height / 2 };
    let release = await dragRow(page, '.song-row[data-index="0"]', centre);
    await page.locator('.drag-ghost').waitFor();
    if (process.env.TAVRO_SCREENSHOTS) await page.screenshot({ path: join(process.env.TAVRO_SCREENSHOTS, 'home-drag-ghost.png') });
    await release();
    await p.waitForToast('已添加 1 首歌曲到 晨跑');
    release = await dragRow(page, '.song-row[data-index="0"]', centre);
    await release();
    await p.waitForToast('歌曲已存在于歌单');

    const rowB = await page.locator('.song-row[data-index="1"]').boundingBox();
    release = await dragRow(page, '.song-row[data-index="3"]', { x: rowB.x + rowB.width / 2, y: rowB.y + 10 });
    await release();
    await until(async () => (await p.storage('player_local_sort_mode')) === 'custom', 'the custom order');
    await until(async () => JSON.parse((await p.storage('player_local_custom_order')) ?? '[]').length === 4, 'the stored order');
    assert.deepEqual(JSON.parse(await p.storage('player_local_custom_order')), ['/nowhere/a.mp3', '/nowhere/d.mp3', '/nowhere/b.mp3', '/nowhere/c.mp3']);
    assert.deepEqual(await rowTitles(page), ['A', 'D', 'B', 'C']);
  } finally {
    await p.close();
    await app.stop();
    removeDir(app.home);
  }
});

test('the context menu in view "all": no disk removal, removal from the list keeps the file, an Unknown artist', async () => {
  const folder = join(dir, 'menu');
  const kept = makeSong(join(folder, 'kept.mp3'), { title: 'Kept', artist: 'Someone' });
  makeSong(join(folder, 'nobody.mp3'), { title: 'Nobody', artist: 'Unknown' });
  const app = await scannedApp(folder);
  const p = await openPage(app, { browser });
  try {
    const { page } = p;
    await startedUp(p);
    const row = (title) => page.locator('.song-row', { has: page.locator('.song-title', { hasText: title }) });
    await row('Kept').click({ button: 'right' });
    await page.waitForSelector('.song-menu');
    assert.equal(await page.locator('.song-menu-entry:has-text("从本地移除")').count(), 0);
    await page.click('.song-menu-entry:has-text("从列表移除")');
    await until(async () => (await rowTitles(page)).length === 1, 'the row to leave');
    assert.ok(existsSync(kept), 'the file stays');

    await row('Nobody').click({ button: 'right' });
    await page.click('.song-menu-entry:has-text("查看歌手")');
    await p.waitForToast('当前歌曲缺少歌手信息');
  } finally {
    await p.close();
    await app.stop();
  }
});

// The page believes play_audio succeeded, with no sound device.
async function fakePlayback(page) {
  await page.route('**/invoke/play_audio', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":null}' }));
}

test('the queue panel clears the queue after asking; the footer goes and playback pauses', async () => {
  const folder = join(dir, 'queue');
  makeSong(join(folder, 'q1.mp3'), { title: 'Q1' }, { seconds: 20 });
  makeSong(join(folder, 'q2.mp3'), { title: 'Q2' }, { seconds: 20 });
  const app = await scannedApp(folder);
  // Pinned, the footer's controls do not fade (and stop taking clicks) while the pointer rests.
  const p = await openPage(app, { browser, seed: { footer_pinned: 'true' } });
  try {
    const { page, recorder } = p;
    await startedUp(p);
    await fakePlayback(page);
    await page.dblclick('.song-row[data-index="0"]');
    await page.waitForSelector('.player-layer');
    await page.click('.player-layer [title="播放队列"]');
    await page.locator('.queue-title', { hasText: '播放队列' }).waitFor();
    await page.click('.queue-clear');
    await page.locator('.modal-content', { hasText: '确定要清空当前播放队列吗？此操作不会影响本地文件。' }).waitFor();
    const from = recorder.calls.length;
    await page.click('.modal-confirm:text("清空")');
    await recorder.waitFor((c) => c.name === 'pause_audio', { from });
    await page.locator('.player-layer').waitFor({ state: 'detached' });
  } finally {
    await p.close();
    await app.stop();
  }
});

test('"刷新音乐库" after the playing song was deleted outside: it stops, toasts and leaves the list', async () => {
  const folder = join(dir, 'refresh');
  const gone = makeSong(join(folder, 'gone.mp3'), { title: 'Gone' }, { seconds: 20 });
  makeSong(join(folder, 'stays.mp3'), { title: 'Stays' }, { seconds: 20 });
  const app = await scannedApp(folder);
  const p = await openPage(app, { browser });
  try {
    const { page, recorder } = p;
    await startedUp(p);
    await fakePlayback(page);
    await page.locator('.song-row', { has: page.locator('.song-title', { hasText: 'Gone' }) }).dblclick();
    await page.waitForSelector('.player-layer');
    rmSync(gone);
    const from = recorder.calls.length;
    await page.click('.home-button[title="刷新音乐库"]');
    await recorder.waitFor((c) => c.name === 'scan_library', { from });
    await recorder.waitFor((c) => c.name === 'pause_audio', { from });
    await p.waitForToast('当前歌曲已不存在');
    await p.waitForToast('刷新成功，检测到少了 1 首歌曲');
    assert.deepEqual(await rowTitles(page), ['Stays']);
  } finally {
    await p.close();
    await app.stop();
  }
});

test('batch "移动到文件夹" in view "all": the dialog lists the watched folders; the chosen one takes both songs', async () => {
  const music = join(dir, 'move');
  const [a, b, c] = ['a', 'b', 'c'].map((n) => makeSong(join(music, 'src', `${n}.mp3`), { title: n.toUpperCase() }));
  const target = join(music, 'Target');
  const other = join(music, 'Other');
  mkdirSync(target, { recursive: true });
  const o = makeSong(join(other, 'o.mp3'), { title: 'O' });
  const app = await scannedApp(music);
  const p = await openPage(app, { browser, seed: { player_watched_folders: JSON.stringify([target, other]) } });
  try {
    const { page, recorder } = p;
    await startedUp(p);
    await page.waitForSelector(`.song-row[data-path="${a}"]`);
    await page.click('.home-button[title="批量操作"]');
    for (const s of [a, b]) await page.locator(`.song-row[data-path="${s}"] .song-check`).click();
    await page.click('.home-button:text("移动到文件夹")');
    const dialog = page.locator('.move-modal[role="dialog"]');
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute('aria-label'), '移动 2 首歌曲到文件夹');
    const entries = dialog.locator('.move-modal-entry');
    assert.deepEqual(await entries.evaluateAll((els) => els.map((e) => e.dataset.path)), [target, other]);
    assert.deepEqual(await dialog.locator('.move-modal-name').allTextContents(), ['Target', 'Other']);
    assert.deepEqual(await dialog.locator('.move-modal-count').allTextContents(), ['0 首', '1 首']);

    await dialog.locator(`.move-modal-entry[data-path="${target}"]`).click();
    await p.waitForToast('已成功移动 2 首歌曲到 "Target"');
    const move = recorder.named('batch_move_music_files');
    assert.equal(move.length, 1);
    assert.deepEqual([...move[0].body.paths].sort(), [a, b]);
    await dialog.waitFor({ state: 'detached' });
    await page.locator('.home-button[title="批量操作"]').waitFor();
    const moved = ['a', 'b'].map((n) => join(target, `${n}.mp3`));
    for (const s of [a, b]) assert.equal(existsSync(s), false, `${s} left its folder`);
    for (const s of moved) assert.ok(existsSync(s), `${s} arrived`);
    assert.deepEqual(sqlite(join(app.dataDir, 'library.db'), 'SELECT path FROM songs ORDER BY path').split('\n'), [...moved, o, c].sort());
    await until(async () => (await rowPaths(page)).sort().join() === [...moved, o, c].sort().join(), 'the rows under their new paths');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
    await app.stop();
  }
});

test('a search by a title that is not in the file name finds the song in the custom-sorted, artist and album views', async () => {
  const music = join(dir, 'titles');
  const tags = (title) => ({ title, artist: 'Painter', album: 'Colours' });
  const moon = makeSong(join(music, 'x1.mp3'), tags('Moonlight'));
  makeSong(join(music, 'x2.mp3'), tags('Sunrise'));
  makeSong(join(music, 'x3.mp3'), tags('Dusk'));
  const app = await scannedApp(music);
  const [album] = await app.invoke('get_library_album_catalog');
  const views = [
    ['the all-songs view in the custom order', '/'],
    ['the artist view', '/?view=artist&filter=Painter'],
    ['the album view', `/?view=album&filter=${encodeURIComponent(album.key)}`],
  ];
  const p = await openPage(app, { browser, seed: { player_local_sort_mode: 'custom' } });
  try {
    const { page } = p;
    await startedUp(p);
    for (const [what, address] of views) {
      await page.goto(new URL(address, app.pageUrl).href);
      await until(async () => (await rowPaths(page)).length === 3, `the three songs in ${what}`, 30000);
      await page.fill('.title-search-input', 'moonLIGHT');
      await until(async () => (await rowPaths(page)).join() === moon, `the song found in ${what}`, 30000);
    }
    assert.equal(await p.storage('player_local_sort_mode'), 'custom');
  } finally {
    await p.close();
    await app.stop();
  }
});

test('no blank band below a list without the footer; with the footer the list ends above it', async () => {
  const folder = join(dir, 'band');
  for (const n of ['one', 'two']) makeSong(join(folder, `${n}.mp3`), { title: n }, { seconds: 20 });
  const { app, p } = await scannedPage(folder);
  try {
    const { page } = p;
    // What lies between the list's bottom and the window's.
    const band = () =>
      page.evaluate(() => Math.round(window.innerHeight - document.querySelector('.song-table-scroll').getBoundingClientRect().bottom));
    assert.equal(await band(), 0);
    await fakePlayback(page);
    await page.dblclick('.song-row[data-index="0"]');
    await page.waitForSelector('.player-layer');
    await until(async () => (await band()) === 80, 'room for the footer');
  } finally {
    await p.close();
    await app.stop();
  }
});

// Pictures to look at, not compared: Home's views, a drag ghost and the first-import card.
test('screenshots of Home in the all, artist, album and playlist views, light and dark', async () => {
  const shots = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  const folder = join(dir, 'shots');
  const red = makeImage(join(dir, 'shot-red.png'), '#d02030');
  const blue = makeImage(join(dir, 'shot-blue.png'), '#2050d0');
  const tags = (title, i) => ({ title, artist: i % 2 ? 'Painter' : 'Painter/Sculptor', album: i % 3 ? 'Colours' : 'Shapes', track: String(i + 1) });
  const titles = ['Amber', 'Blue Hour', 'Cinder', '大海', 'Echo', 'Fable', 'Glow', 'Harbour'];
  titles.forEach((t, i) => makeSong(join(folder, `${String(i).padStart(2, '0')}.mp3`), tags(t, i), { cover: i % 2 ? blue : red, seconds: 2 + i }));
  makeTone(join(folder, 'lossless.flac'), { title: 'Lossless', artist: 'Painter', album: 'Colours' }, ['-c:a', 'flac', '-sample_fmt', 's32', '-bits_per_raw_sample', '24']);

  for (const look of ['light', 'dark']) {
    const app = await startApp();
    const playlists = JSON.stringify([{ id: 'p1', name: '晨跑', songPaths: [], createdAt: '2026-01-02' }]);
    const p = await openPage(app, {
      browser,
      seed: { player_custom_playlists: playlists, player_settings: JSON.stringify({ theme: { mode: look } }) },
    });
    try {
      const { page } = p;
      await startedUp(p);
      await page.route('**/invoke/scan_library', async (route) => {
        await sleep(2500);
        await route.continue();
      });
      await app.host('dialog-script', { answer: folder });
      await page.click('button:text("添加本地音乐")');
      await page.locator('.first-import-title', { hasText: '即将开始美妙的音乐之旅...' }).waitFor();
      await sleep(400);
      await page.screenshot({ path: join(shots, `home-first-import-${look}.png`) });
      await page.locator('.first-import').waitFor({ state: 'detached', timeout: 15000 });
      await page.waitForSelector('.song-cover img');
      await sleep(800);
      await page.screenshot({ path: join(shots, `home-all-${look}.png`) });

      const target = await page.locator('.playlist-drop-target').boundingBox();
      const release = await dragRow(page, '.song-row[data-index="1"]', { x: target.x + 60, y: target.y + target.height / 2 });
      await page.locator('.drag-ghost img').waitFor();
      await sleep(300);
      await page.screenshot({ path: join(shots, `home-drag-ghost-${look}.png`) });
      await release();
      await p.waitForToast('已添加 1 首歌曲到 晨跑');

      await page.click('.song-row[data-index="0"]', { button: 'right' });
      await page.click('.song-menu-entry:has-text("查看专辑")');
      await page.waitForSelector('.album-detail-header');
      await sleep(900);
      await page.screenshot({ path: join(shots, `home-album-${look}.png`) });

      await page.click('.song-row[data-index="0"]', { button: 'right' });
      await page.click('.song-menu-entry:has-text("查看歌手")');
      if (await page.locator('.song-submenu').count()) await page.click('.song-submenu .song-menu-entry >> nth=0');
      await page.waitForSelector('.artist-detail-header');
      await sleep(900);
      await page.screenshot({ path: join(shots, `home-artist-${look}.png`) });
      await page.click('.detail-tab:text("专辑")');
      await page.waitForSelector('.artist-album-card');
      await sleep(600);
      await page.screenshot({ path: join(shots, `home-artist-albums-${look}.png`) });

      await page.click('.playlist-drop-target[data-playlist-id="p1"]');
      await page.waitForSelector('.playlist-detail-header');
      await sleep(900);
      await page.screenshot({ path: join(shots, `home-playlist-${look}.png`) });
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
      await app.stop();
    }
  }
  if (process.env.TAVRO_SCREENSHOTS) console.log(`# screenshots in ${shots}`);
});
