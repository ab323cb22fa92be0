// The song lists of the folder view, Recent and Favorites in headless Chromium against the
// headless host: the current folder's songs, songs moved on disk by a drop on a tree row or a
// root chip and by the batch bar, deleted from disk one by one and in a batch, and the batch
// deletes of the recent history and the favourites.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeSong, openPage, startedUp } from './lib/frontend.mjs';
import { sqlite } from './lib/seeded.mjs';
import { PLAY_STATE_KEY, savedPlayState } from './lib/saved_state.mjs';

let dir;
let browser;
const apps = [];

before(async () => {
  dir = tempDir('tavro-frontend-folder-songs-');
  makeSong(join(dir, 'src', 'tone.mp3'), { title: 'Tone', artist: 'Maker' });
  browser = await launchBrowser();
});

after(async () => {
  for (const a of apps) await a.stop();
  await browser?.close();
  if (dir) removeDir(dir);
});

// Two roots: Alpha and Beta, with the given files below them (relative to the music folder).
async function appWithFiles(files) {
  const app = await startApp();
  apps.push(app);
  const music = join(app.home, 'music');
  for (const f of files) {
    mkdirSync(join(music, f, '..'), { recursive: true });
    copyFileSync(join(dir, 'src', 'tone.mp3'), join(music, f));
  }
  const alpha = join(music, 'Alpha');
  const beta = join(music, 'Beta');
  mkdirSync(beta, { recursive: true });
  await app.invoke('add_library_folder', { path: alpha });
  await app.invoke('add_library_folder', { path: beta });
  await app.invoke('scan_library');
  return { app, alpha, beta };
}

async function folderPage(app, seed = null) {
  const p = await openPage(app, { browser, path: '/?view=folder', seed, viewport: { width: 1300, height: 860 } });
  await startedUp(p, 800);
  // Roots are listed newest first by the second they were added in, so Beta may come first
  // and be the active one; these tests start on Alpha.
  const alphaChip = p.page.locator('.folder-chip', { hasText: 'Alpha' });
  await alphaChip.waitFor({ timeout: 40000 });
  if (!(await alphaChip.evaluate((e) => e.classList.contains('active')))) await alphaChip.click();
  await p.page.locator('.folder-chip.active', { hasText: 'Alpha' }).waitFor();
  return p;
}

const row = (page, path) => page.locator(`.folder-row[data-path="${path}"]`);
const songRow = (page, path) => page.locator(`.song-row[data-path="${path}"]`);
const listed = (page) => page.locator('.song-row').evaluateAll((rows) => rows.map((r) => r.dataset.path).sort());
const stored = async (p, key) => JSON.parse((await p.storage(key)) ?? 'null');
const savedQueue = async (p) => savedPlayState(await p.storage(PLAY_STATE_KEY))?.queue;
// The saved queue as paths: it names library songs by their database id, but a save made
// before the page had the library's list (a loaded machine) names them by path, which
// restores them as well.
const savedQueuePaths = async (p, app) =>
  (await savedQueue(p))?.map((e) => (typeof e === 'number' ? sqlite(join(app.dataDir, 'library.db'), `SELECT path FROM songs WHERE id = ${e}`) : e));

async function showFolder(page, path, paths) {
  await row(page, path).click();
  await until(async () => (await listed(page)).join() === [...paths].sort().join(), `the songs of ${path}`);
}

async function manage(p) {
  await p.page.click('.mode-switch button:text("管理")');
  await p.waitForToast('注意：已进入管理模式，将会对本地文件直接进行操作');
}

async function batchSelect(page, paths) {
  await page.click('.folders-button[title="批量操作"]');
  for (const path of paths) await songRow(page, path).locator('.song-check').click();
  await until(async () => (await page.locator('.batch-count').textContent()) === `已选 ${paths.length} 首`, 'the selection');
}

// Presses a song row right of the selection zone and moves to the target in small steps.
async function dragTo(page, path, target) {
  const from = await songRow(page, path).boundingBox();
  const to = await target.boundingBox();
  const start = { x: from.x + from.width * 0.75, y: from.y + from.height / 2 };
  const end = { x: to.x + to.width / 2, y: to.y + to.height / 2 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) {
    await page.mouse.move(start.x + ((end.x - start.x) * i) / 12, start.y + ((end.y - start.y) * i) / 12);
    await sleep(20);
  }
  await page.mouse.up();
}

async function dialog(page, title) {
  const d = page.locator(`[role="dialog"][aria-label="${title}"]`);
  await d.waitFor();
  return d;
}

test('the current folder lists its songs; in management mode a song is removed from disk, the list, the queue and the favourites', async () => {
  const { app, alpha } = await appWithFiles(['Alpha/a.mp3', 'Alpha/One/1a.mp3', 'Alpha/One/1b.mp3']);
  const one = join(alpha, 'One');
  const [a1, b1] = [join(one, '1a.mp3'), join(one, '1b.mp3')];
  const p = await folderPage(app, { player_favorites: JSON.stringify([a1, b1]) });
  try {
    const { page } = p;
    await until(async () => (await listed(page)).join() === join(alpha, 'a.mp3'), 'the root song');
    await showFolder(page, one, [a1, b1]);
    await songRow(page, a1).dblclick();
    await p.recorder.waitFor((c) => c.name === 'play_audio' && c.body.path === a1, { answered: true });
    await until(async () => (await savedQueuePaths(p, app))?.includes(b1), 'the folder queued');

    await songRow(page, a1).click({ button: 'right' });
    await page.waitForSelector('.song-menu');
    assert.equal(await page.locator('.song-menu-entry:has-text("从本地移除")').count(), 0, 'none while browsing');
    await page.keyboard.press('Escape');
    await page.mouse.click(1200, 120);

    await manage(p);
    await songRow(page, b1).click({ button: 'right' });
    await page.click('.song-menu-entry:has-text("从本地移除")');
    const d = await dialog(page, '永久删除文件');
    assert.equal(await d.locator('.modal-content').textContent(), "确定要从磁盘中永久删除歌曲 'Tone' 吗？此操作不可逆！");
    await d.locator('button:text("永久删除")').click();
    await until(async () => (await listed(page)).join() === a1, 'the row to leave');
    assert.equal(existsSync(b1), false);
    assert.ok(existsSync(a1));
    await until(async () => (await stored(p, 'player_favorites'))?.join() === a1, 'the favourite to leave');
    await until(async () => (await savedQueuePaths(p, app))?.join() === a1, 'the queue to lose it');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('a song gone from disk: the folder header\'s "刷新文件夹" counts it, and it leaves the favourites, its playlist and the count there', async () => {
  const { app, alpha } = await appWithFiles(['Alpha/a.mp3', 'Alpha/b.mp3']);
  const [a, b] = [join(alpha, 'a.mp3'), join(alpha, 'b.mp3')];
  const playlists = JSON.stringify([{ id: 'p1', name: '晨跑', songPaths: [a, b], createdAt: '2026-01-02' }]);
  const p = await folderPage(app, { player_favorites: JSON.stringify([a, b]), player_custom_playlists: playlists });
  try {
    const { page } = p;
    await until(async () => (await listed(page)).join() === [a, b].join(), 'the root songs');
    const count = page.locator('.sidebar-playlist', { hasText: '晨跑' }).locator('.sidebar-playlist-count');
    assert.equal(await count.textContent(), '2 首');
    unlinkSync(b);
    await page.click('.folders-button[title="刷新文件夹"]');
    await p.waitForToast('刷新成功，检测到少了 1 首歌曲');
    assert.ok(!(await p.toasts()).some((t) => t.text === '刷新成功'), JSON.stringify(await p.toasts()));
    await until(async () => (await listed(page)).join() === a, 'the row to leave');
    await until(async () => (await stored(p, 'player_favorites'))?.join() === a, 'the favourite to leave');
    await until(async () => (await stored(p, 'player_custom_playlists'))?.[0].songPaths.join() === a, 'the playlist to lose it');
    await until(async () => (await count.textContent()) === '1 首', 'the sidebar count');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('songs dropped on a tree row or a root chip move after "Move Files"; a same-named file is kept; the current folder asks nothing', async () => {
  const { app, alpha, beta } = await appWithFiles(['Alpha/One/1a.mp3', 'Alpha/One/1b.mp3', 'Alpha/Two/x.mp3']);
  const [one, two] = [join(alpha, 'One'), join(alpha, 'Two')];
  const [a1, b1] = [join(one, '1a.mp3'), join(one, '1b.mp3')];
  // Two already holds a 1b.mp3 of its own, which the move must not replace.
  writeFileSync(join(two, '1b.mp3'), 'not a song');
  const p = await folderPage(app, { player_favorites: JSON.stringify([a1]) });
  try {
    const { page } = p;
    await manage(p);
    await showFolder(page, one, [a1, b1]);
    await batchSelect(page, [a1, b1]);
    await dragTo(page, a1, row(page, two));
    let d = await dialog(page, 'Move Files');
    assert.equal(await d.locator('.modal-content').textContent(), "Move 2 file(s) to folder 'Two'?");
    await d.locator('button:text("确定")').click();
    await p.waitForToast('已成功移动 1 首歌曲到 "Two"');
    assert.ok(existsSync(join(two, '1a.mp3')) && !existsSync(a1));
    assert.equal(readFileSync(join(two, '1b.mp3'), 'utf8'), 'not a song');
    assert.ok(existsSync(b1));
    await until(async () => (await listed(page)).join() === b1, 'the moved row to leave');
    await until(async () => (await stored(p, 'player_favorites'))?.join() === join(two, '1a.mp3'), 'the favourite under its new path');
    await page.click('.folders-batch-bar button:text("完成")');

    // Onto the current folder: no question, and the ghost goes.
    await dragTo(page, b1, row(page, one));
    await until(async () => (await page.locator('.drag-ghost').count()) === 0, 'the ghost to go');
    await sleep(300);
    assert.equal(await page.locator('[role="dialog"][aria-label="Move Files"]').count(), 0);

    await dragTo(page, b1, page.locator('.folder-chip', { hasText: 'Beta' }));
    d = await dialog(page, 'Move Files');
    assert.equal(await d.locator('.modal-content').textContent(), "Move 1 file(s) to folder 'Beta'?");
    await d.locator('button:text("确定")').click();
    await p.waitForToast('Files moved successfully');
    assert.ok(existsSync(join(beta, '1b.mp3')) && !existsSync(b1));
    await until(async () => (await listed(page)).length === 0, 'the folder empty');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('the batch bar moves the selection into a folder of the active root', async () => {
  const { app, alpha } = await appWithFiles(['Alpha/One/1a.mp3', 'Alpha/One/1b.mp3', 'Alpha/Two/x.mp3']);
  const [one, two] = [join(alpha, 'One'), join(alpha, 'Two')];
  const songs = [join(one, '1a.mp3'), join(one, '1b.mp3')];
  const p = await folderPage(app);
  try {
    const { page } = p;
    await manage(p);
    await showFolder(page, one, songs);
    await batchSelect(page, songs);
    await page.click('.folders-batch-bar button[title="批量移动到文件夹"]');
    const d = await dialog(page, '移动 2 首歌曲到文件夹');
    assert.deepEqual(await d.locator('.move-modal-entry').evaluateAll((e) => e.map((x) => x.dataset.path)), [alpha, one, two]);
    await d.locator(`.move-modal-entry[data-path="${two}"]`).click();
    await p.waitForToast('已成功移动 2 首歌曲到 "Two"');
    assert.ok(existsSync(join(two, '1a.mp3')) && existsSync(join(two, '1b.mp3')));
    await until(async () => (await page.locator('.folders-batch-bar').count()) === 0, 'batch mode to end');
    await showFolder(page, two, [join(two, '1a.mp3'), join(two, '1b.mp3'), join(two, 'x.mp3')]);
  } finally {
    await p.close();
  }
});

test('a batch delete of 5 files, 2 of them gone already, deletes 3 and reports 2', async () => {
  const names = ['1', '2', '3', '4', '5'].map((n) => `Alpha/Five/${n}.mp3`);
  const { app, alpha } = await appWithFiles(names);
  const five = join(alpha, 'Five');
  const songs = ['1', '2', '3', '4', '5'].map((n) => join(five, `${n}.mp3`));
  const p = await folderPage(app);
  try {
    const { page } = p;
    await manage(p);
    await showFolder(page, five, songs);
    await batchSelect(page, songs);
    unlinkSync(songs[1]);
    unlinkSync(songs[3]);
    await page.click('.folders-batch-bar button[title="删除本地歌曲"]');
    const d = await dialog(page, '删除本地歌曲');
    assert.equal(await d.locator('.modal-content').textContent(), '确定要删除选中的 5 首本地歌曲吗？此操作会删除磁盘上的真实文件，且不可恢复。');
    await d.locator('button:text("删除")').click();
    await p.waitForToast('已删除 3 首本地歌曲');
    await p.waitForToast('2 首歌曲删除失败');
    for (const s of songs) assert.equal(existsSync(s), false);
    await until(async () => (await listed(page)).join() === [songs[1], songs[3]].sort().join(), 'the deleted rows to leave');
    await until(async () => (await page.locator('.folders-batch-bar').count()) === 0, 'batch mode to end');
  } finally {
    await p.close();
  }
});

test('Recent and Favorites list their songs; batch "删除" removes the selected records', async () => {
  const { app, alpha } = await appWithFiles(['Alpha/a.mp3', 'Alpha/b.mp3', 'Alpha/c.mp3']);
  const [a, b, c] = ['a', 'b', 'c'].map((n) => join(alpha, `${n}.mp3`));
  for (const s of [a, b, c]) await app.invoke('add_to_history', { songPath: s });
  const p = await openPage(app, {
    browser,
    path: '/recent',
    seed: { player_favorites: JSON.stringify([a, b, c]) },
    viewport: { width: 1300, height: 860 },
  });
  try {
    const { page, recorder } = p;
    await until(async () => (await listed(page)).join() === [a, b, c].join(), 'the recent songs');
    await page.click('.song-page-button:text("批量操作")');
    for (const s of [a, c]) await songRow(page, s).locator('.song-check').click();
    await page.click('.song-page-button:text("删除")');
    let d = await dialog(page, '删除记录');
    assert.equal(await d.locator('.modal-content').textContent(), '确定要删除选中的 2 条播放记录吗？');
    await d.locator('button:text("删除")').click();
    const removed = await recorder.waitForCommand('remove_from_recent_history', { answered: true });
    assert.deepEqual([...removed.body.songPaths].sort(), [a, c]);
    await until(async () => (await listed(page)).join() === b, 'one record left');

    await page.click('.sidebar-nav-item[data-nav="favorites"]');
    await until(async () => (await listed(page)).join() === [a, b, c].join(), 'the favourites');
    await page.click('.song-page-button:text("批量操作")');
    for (const s of [a, b]) await songRow(page, s).locator('.song-check').click();
    await page.click('.song-page-button:text("删除")');
    d = await dialog(page, '移除歌曲');
    assert.equal(await d.locator('.modal-content').textContent(), '确定要从收藏中移除选中的 2 首歌曲吗？');
    await d.locator('button:text("移除")').click();
    await until(async () => (await stored(p, 'player_favorites'))?.join() === c, 'one favourite left');
    await until(async () => (await listed(page)).join() === c, 'one row left');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});
