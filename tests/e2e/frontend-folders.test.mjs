// The folder view in headless Chromium against the headless host, on a library of two roots
// with nested folders: chips and rows, forced root refreshes, the panel's resize, the
// management switch and its notes, folders created and deleted on disk, a root removed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeSong, openPage, startedUp } from './lib/frontend.mjs';

let dir;
let browser;
const apps = [];

before(async () => {
  dir = tempDir('tavro-frontend-folders-');
  makeSong(join(dir, 'src', 'tone.mp3'), { title: 'Tone', artist: 'Maker' });
  browser = await launchBrowser();
});

after(async () => {
  for (const a of apps) await a.stop();
  await browser?.close();
  if (dir) removeDir(dir);
});

// Roots Alpha (a.mp3, One/{1a,1b}.mp3, Two/Deep/d.mp3) and Beta (b.mp3, Inner/i.mp3).
async function appWithLibrary({ folders = true } = {}) {
  const app = await startApp();
  apps.push(app);
  const music = join(app.home, 'music');
  const files = ['Alpha/a.mp3', 'Alpha/One/1a.mp3', 'Alpha/One/1b.mp3', 'Alpha/Two/Deep/d.mp3', 'Beta/b.mp3', 'Beta/Inner/i.mp3'];
  for (const f of files) {
    mkdirSync(join(music, f, '..'), { recursive: true });
    copyFileSync(join(dir, 'src', 'tone.mp3'), join(music, f));
  }
  const alpha = join(music, 'Alpha');
  const beta = join(music, 'Beta');
  if (folders) {
    await app.invoke('add_library_folder', { path: alpha });
    await app.invoke('add_library_folder', { path: beta });
    await app.invoke('scan_library');
  }
  return { app, alpha, beta };
}

async function folderPage(app) {
  const p = await openPage(app, { browser, path: '/?view=folder', viewport: { width: 1300, height: 860 } });
  await startedUp(p, 800);
  // Roots are listed newest first by the second they were added in, so Beta may come first
  // and be the active one; the tests start on Alpha.
  const alphaChip = p.page.locator('.folder-chip', { hasText: 'Alpha' });
  await p.page.locator('.folder-chip, :text("还没有添加音乐库文件夹。")').first().waitFor({ timeout: 40000 });
  if (await alphaChip.count()) {
    if (!(await alphaChip.evaluate((e) => e.classList.contains('active')))) await alphaChip.click();
    await p.page.locator('.folder-chip.active', { hasText: 'Alpha' }).waitFor();
  }
  return p;
}

const row = (page, path) => page.locator(`.folder-row[data-path="${path}"]`);
const folderInAddress = (page) => new URL(page.url()).searchParams.get('folder');

async function manage(p) {
  await p.page.click('.mode-switch button:text("管理")');
  await p.waitForToast('注意：已进入管理模式，将会对本地文件直接进行操作');
}

async function inputDialog(page, name) {
  const dialog = page.locator('[role="dialog"][aria-label="新建文件夹"]');
  await dialog.waitFor();
  assert.equal(await dialog.locator('input').getAttribute('placeholder'), '请输入文件夹名称');
  await dialog.locator('input').fill(name);
  await dialog.locator('button:text("创建")').click();
  // The dialog fades out; the next one may only be opened once this one is gone.
  await dialog.waitFor({ state: 'detached' });
}

test('chips, rows, a forced refresh per chip click, and the panel stops at 500 px', async () => {
  const { app, alpha } = await appWithLibrary();
  const p = await folderPage(app);
  try {
    const { page, recorder } = p;
    await page.waitForSelector('.folder-chip');
    // Roots are listed newest first by the second they were added in: the two may fall in
    // one second or in two, so only the names are checked here.
    assert.deepEqual((await page.locator('.folder-chip-name').allTextContents()).sort(), ['Alpha', 'Beta']);
    await row(page, join(alpha, 'One')).waitFor();
    assert.equal(await row(page, join(alpha, 'One')).locator('.folder-sub').textContent(), '2 首');
    assert.equal(await row(page, join(alpha, 'Two')).locator('.folder-sub').textContent(), '1 个文件夹');

    const scans = () => recorder.named('scan_music_folder').filter((c) => c.body.folderPath === alpha).length;
    const before = scans();
    await page.click('.folder-chip.active');
    await until(() => scans() === before + 1, 'one scan');
    await page.click('.folder-chip.active');
    await until(() => scans() === before + 2, 'a second scan');

    // Expanding loads the children on demand.
    await row(page, join(alpha, 'Two')).locator('[aria-label="展开文件夹"]').click();
    await row(page, join(alpha, 'Two', 'Deep')).waitFor();
    assert.ok(recorder.named('get_folder_children').some((c) => c.body.folderPath === join(alpha, 'Two')));

    const panel = page.locator('.master-panel');
    assert.equal((await panel.boundingBox()).width, 240);
    const handle = await page.locator('.master-panel-handle').boundingBox();
    await page.mouse.move(handle.x + 3, handle.y + 200);
    await page.mouse.down();
    await page.mouse.move(handle.x + 403, handle.y + 200, { steps: 10 });
    await page.mouse.up();
    assert.equal((await panel.boundingBox()).width, 500);
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
  }
});

test('with no library folders there is no chip and the panel says so', async () => {
  const { app } = await appWithLibrary({ folders: false });
  const p = await folderPage(app);
  try {
    await p.page.waitForSelector('.master-panel-empty:text("还没有添加音乐库文件夹。")');
    assert.equal(await p.page.locator('.folder-chip').count(), 0);
  } finally {
    await p.close();
  }
});

test('the management switch notes after 300 ms; browse, manage, browse quickly notes only the last', async () => {
  const { app } = await appWithLibrary();
  const p = await folderPage(app);
  try {
    const { page } = p;
    const clicked = Date.now();
    await manage(p);
    const waited = Date.now() - clicked;
    assert.ok(waited >= 250, `the note came after ${waited} ms`);
    const seen = (await p.toasts()).length;
    // Three clicks in one go: through the pointer each click may take longer than the note's
    // delay on a loaded machine.
    await page.evaluate(() => {
      const button = (text) => [...document.querySelectorAll('.mode-switch button')].find((b) => b.textContent.trim() === text);
      for (const text of ['浏览', '管理', '浏览']) button(text).click();
    });
    await p.waitForToast('已退出管理模式');
    await sleep(500);
    assert.deepEqual((await p.toasts()).slice(seen).map((t) => [t.type, t.text]), [['success', '已退出管理模式']]);
  } finally {
    await p.close();
  }
});

test('new folders from a tree row and from a root chip; the same name again fails', async () => {
  const { app, alpha, beta } = await appWithLibrary();
  const p = await folderPage(app);
  try {
    const { page } = p;
    await manage(p);
    const one = join(alpha, 'One');
    await row(page, one).click({ button: 'right' });
    await page.click('.folder-context-menu button:text("新建文件夹")');
    await inputDialog(page, 'new');
    await p.waitForToast('Created folder: new');
    assert.ok(statSync(join(one, 'new')).isDirectory());
    await until(() => folderInAddress(page) === join(one, 'new'), 'the new folder in the address');
    await row(page, join(one, 'new')).waitFor();

    await row(page, one).click({ button: 'right' });
    await page.click('.folder-context-menu button:text("新建文件夹")');
    await inputDialog(page, 'new');
    await p.waitForToast('Failed to create folder: Folder already exists');

    await page.locator('.folder-chip', { hasText: 'Beta' }).click({ button: 'right' });
    await page.click('.folder-context-menu button:text("新建文件夹")');
    await inputDialog(page, 'new');
    await p.waitForToast('已创建文件夹: new');
    assert.ok(statSync(join(beta, 'new')).isDirectory());
    await until(() => folderInAddress(page) === join(beta, 'new'), 'the chip folder in the address');
    assert.equal(await page.locator('.folder-chip.active .folder-chip-name').textContent(), 'Beta');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('the chip × removes the root from the library only; the other root becomes active', async () => {
  const { app, alpha } = await appWithLibrary();
  const p = await folderPage(app);
  try {
    const { page, recorder } = p;
    await page.locator('.folder-chip', { hasText: 'Alpha' }).locator('[title="移除文件夹"]').click();
    const dialog = page.locator('[role="dialog"][aria-label="移除文件夹"]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.modal-content').textContent(), '确定要移除“Alpha”吗？这不会删除本地文件。');
    await dialog.locator('button:text("移除")').click();
    const removed = await recorder.waitForCommand('remove_library_folder', { answered: true });
    assert.equal(removed.body.path, alpha);
    await until(async () => (await page.locator('.folder-chip-name').allTextContents()).join() === 'Beta', 'one chip left');
    await until(async () => (await page.locator('.folder-chip.active .folder-chip-name').count()) === 1, 'Beta active');
    assert.ok(existsSync(join(alpha, 'a.mp3')) && existsSync(join(alpha, 'One', '1a.mp3')));
  } finally {
    await p.close();
  }
});

test('deleting the current folder from the tree removes it on disk and makes its parent current', async () => {
  const { app, alpha } = await appWithLibrary();
  const p = await folderPage(app);
  try {
    const { page } = p;
    await manage(p);
    const two = join(alpha, 'Two');
    const deep = join(two, 'Deep');
    await row(page, two).locator('[aria-label="展开文件夹"]').click();
    await row(page, deep).click();
    await until(() => folderInAddress(page) === deep, 'Deep current');
    await row(page, deep).click({ button: 'right' });
    await page.click('.folder-context-menu button:text("删除文件夹（本地）")');
    const dialog = page.locator('[role="dialog"][aria-label="永久删除文件夹"]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.modal-content').textContent(), `确定要永久删除文件夹 '${deep}' 吗？此操作不可逆！`);
    await dialog.locator('button:text("永久删除")').click();
    await p.waitForToast('Folder deleted permanently');
    assert.equal(existsSync(deep), false);
    await until(() => folderInAddress(page) === two, 'the parent current');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('a folder of 16 subfolders opens and closes with the animation, one of 17 at once', async () => {
  const { app, alpha } = await appWithLibrary();
  const [small, large] = [join(alpha, 'Small'), join(alpha, 'Large')];
  for (let i = 0; i < 16; i++) mkdirSync(join(small, `s${i}`), { recursive: true });
  for (let i = 0; i < 17; i++) mkdirSync(join(large, `l${i}`), { recursive: true });
  const p = await folderPage(app);
  try {
    const { page } = p;
    // Whether any row moved in or out while the expander was clicked and its rows came or went.
    const animates = (folder, child, open) =>
      page.evaluate(
        async ({ folder, child, open }) => {
          let seen = false;
          const look = () => (seen ||= !!document.querySelector('.folder-enter, .folder-leave'));
          const watcher = new MutationObserver(look);
          watcher.observe(document.querySelector('.master-panel-tree'), { subtree: true, childList: true, attributes: true });
          document.querySelector(`.folder-row[data-path="${folder}"] .folder-expander`).click();
          await new Promise((resolve) => {
            const f = () => (!!document.querySelector(`.folder-row[data-path="${child}"]`) === open ? resolve() : requestAnimationFrame(f));
            f();
          });
          look();
          watcher.disconnect();
          return seen;
        },
        { folder, child, open },
      );
    await row(page, small).waitFor();
    assert.equal(await animates(small, join(small, 's0'), true), true);
    await sleep(400);
    assert.equal(await animates(small, join(small, 's0'), false), true);
    assert.equal(await animates(large, join(large, 'l0'), true), false);
    assert.equal(await animates(large, join(large, 'l0'), false), false);
  } finally {
    await p.close();
  }
});

test('the tree keeps its scroll position per root, across another page and another root', async () => {
  const { app, alpha, beta } = await appWithLibrary();
  const pad = (i) => String(i).padStart(2, '0');
  for (let i = 0; i < 40; i++) {
    mkdirSync(join(alpha, `f${pad(i)}`), { recursive: true });
    mkdirSync(join(beta, `g${pad(i)}`), { recursive: true });
  }
  const p = await folderPage(app);
  try {
    const { page } = p;
    const tree = page.locator('.master-panel-tree');
    const top = () => tree.evaluate((e) => e.scrollTop);
    // Scrolls the tree and lets its scroll event through.
    async function scrollTo(y) {
      await tree.evaluate((e, to) => (e.scrollTop = to), y);
      await until(async () => (await top()) === y, `the tree at ${y}`);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    }
    async function chooseRoot(name) {
      await page.click(`.folder-chip:has-text("${name}")`);
      await page.locator('.folder-chip.active', { hasText: name }).waitFor();
    }
    await row(page, join(alpha, 'f00')).waitFor();
    await scrollTo(500);

    await page.click('.sidebar-nav-item[data-nav="albums"]');
    await page.waitForSelector('.page-albums');
    await page.click('.sidebar-nav-item[data-nav="folder"]');
    await until(async () => (await top()) === 500, 'the position after a visit to Albums', 20000);

    await chooseRoot('Beta');
    await row(page, join(beta, 'g00')).waitFor();
    await until(async () => (await top()) === 0, 'Beta from its top');
    await scrollTo(240);
    await chooseRoot('Alpha');
    await until(async () => (await top()) === 500, "Alpha's position", 20000);
    await chooseRoot('Beta');
    await until(async () => (await top()) === 240, "Beta's position", 20000);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('screenshots of the folder view, browse and manage, light and dark', async () => {
  const shots = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  const { app, alpha } = await appWithLibrary();
  const p = await folderPage(app);
  try {
    const { page } = p;
    await row(page, join(alpha, 'Two')).locator('[aria-label="展开文件夹"]').click();
    await sleep(600);
    await page.screenshot({ path: join(shots, 'folders-browse-light.png') });
    await manage(p);
    await row(page, join(alpha, 'One')).click({ button: 'right' });
    await sleep(300);
    await page.screenshot({ path: join(shots, 'folders-manage-light.png') });
    await page.keyboard.press('Escape');
    await page.mouse.click(900, 600);
    await page.click('.title-theme[title="切换深色"]');
    await sleep(500);
    await page.screenshot({ path: join(shots, 'folders-manage-dark.png') });
    await page.click('.mode-switch button:text("浏览")');
    await sleep(400);
    await page.screenshot({ path: join(shots, 'folders-browse-dark.png') });
    await page.click('.title-theme[title="切换浅色"]');
  } finally {
    await p.close();
  }
});
