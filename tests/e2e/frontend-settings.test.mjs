// The settings page in headless Chromium against the headless host: the general, sidebar,
// library, shortcut, appearance and desktop-lyrics tabs, the toolbox on a fixture folder with
// a stub tag editor, and the About tab's update check against a loopback stub of the API.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, linkSync, mkdirSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeImage, makeSong, openPage, startedUp } from './lib/frontend.mjs';

let dir;
let browser;
let app;
let stub;
const stubRequests = [];
let stubAnswer = { status: 200, body: {}, delayMs: 0 };

before(async () => {
  dir = tempDir('tavro-frontend-settings-');
  makeSong(join(dir, 'one', 'a.mp3'), { title: 'One', artist: 'A' });
  makeSong(join(dir, 'two', 'b.mp3'), { title: 'Two', artist: 'B' });
  makeImage(join(dir, 'skin.png'), '#3050c0');
  // The update API: answers what the test set, readable from the page's origin.
  stub = createServer((req, res) => {
    stubRequests.push({ method: req.method, url: req.url, accept: req.headers.accept });
    const { status, body, delayMs } = stubAnswer;
    setTimeout(() => {
      res.writeHead(status, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      res.end(JSON.stringify(body));
    }, delayMs);
  });
  await new Promise((resolve) => stub.listen(0, '127.0.0.1', resolve));
  browser = await launchBrowser();
  app = await startApp({ env: { TAVRO_UPDATE_API_BASE: `http://127.0.0.1:${stub.address().port}` } });
});

after(async () => {
  await app?.stop();
  await browser?.close();
  stub?.close();
  if (dir) removeDir(dir);
});

async function openSettings(a = app, options = {}) {
  const p = await openPage(a, { browser, path: '/settings', ...options });
  await startedUp(p, 400);
  await p.page.waitForSelector('.page-settings');
  return p;
}

const storedSettings = async (p) => JSON.parse((await p.storage('player_settings')) ?? '{}');
const activeTab = (page) => page.textContent('.settings-nav-item.active').then((t) => t.trim());
const tab = (page, label) => page.click(`.settings-nav-item:text-is("${label}")`);
const row = (page, label) => page.locator('.settings-row', { has: page.locator(`.settings-row-label:text-is("${label}")`) });
const rowSwitch = (page, label) =>
  page.locator('.settings-row', { has: page.locator(`.settings-row-label:has-text("${label}")`) }).locator('[role=switch]');

async function storedUntil(p, pred, what) {
  return until(async () => {
    const s = await storedSettings(p);
    return pred(s) ? s : null;
  }, what);
}

test('the general tab: first tab every time, the offset unrounded, the page-local switches inert', async () => {
  const p = await openSettings();
  try {
    const { page, recorder } = p;
    assert.equal(await activeTab(page), '常规');
    await tab(page, '关于');
    await page.click('.title-settings'); // back to the page before
    await page.waitForSelector('.page-settings', { state: 'detached' });
    await page.click('.title-settings');
    await page.waitForSelector('.page-settings');
    assert.equal(await activeTab(page), '常规');

    await row(page, '歌词同步补偿').click();
    await page.fill('.settings-offset-input', '123');
    await page.press('.settings-offset-input', 'Tab');
    await storedUntil(p, (s) => s.lyricsSyncOffset === 0.123, 'offset 0.123');
    assert.equal((await page.textContent('.settings-offset-value')).trim(), '+123 ms');

    await tab(page, '桌面歌词');
    await row(page, '同步偏移').click();
    for (const [typed, stored] of [['0', 0], ['123', 0.12], ['-2000', -1]]) {
      await page.fill('.dl-offset-input', typed);
      await page.press('.dl-offset-input', 'Tab');
      await storedUntil(p, (s) => s.lyricsSyncOffset === stored, `offset ${stored}`);
    }
    assert.equal((await page.textContent('.dl-offset-value')).trim(), '-1000 ms');

    await tab(page, '常规');
    await recorder.quiet(400);
    const before = await p.storage('player_settings');
    const from = recorder.calls.length;
    const states = [];
    for (const label of ['开机自动运行', 'GPU 加速', '自动播放']) {
      const sw = rowSwitch(page, label);
      const was = await sw.getAttribute('aria-checked');
      await sw.click();
      states.push([was, await sw.getAttribute('aria-checked')]);
    }
    assert.deepEqual(states, [['false', 'true'], ['true', 'false'], ['true', 'false']]);
    await sleep(600);
    assert.deepEqual(recorder.calls.slice(from).map((c) => c.name), []);
    assert.equal(await p.storage('player_settings'), before);
    // They start at their first positions when the tab is shown again.
    await tab(page, '外观');
    await tab(page, '常规');
    assert.equal(await rowSwitch(page, '开机自动运行').getAttribute('aria-checked'), 'false');
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
  }
});

test('clearing the cover cache, and resetting all data back to an empty start on the general tab', async () => {
  const a = await startApp();
  const p = await openSettings(a);
  try {
    const { page, recorder } = p;
    await page.evaluate(() => {
      localStorage.setItem('player_favorites', JSON.stringify(['/music/x.mp3']));
      localStorage.setItem('toolbox_musictag_path', '/opt/musictag');
    });
    await page.reload();
    await startedUp(p, 400);
    await page.click('.settings-clear-cache');
    await recorder.waitForCommand('clear_cover_cache', { answered: true });
    await p.waitForToast('封面缓存已清除');

    await page.click('.settings-reset');
    const dialog = page.locator('.confirm-modal-card');
    assert.equal(await dialog.locator('.confirm-modal-title').textContent(), '重置数据');
    // Cancel closes; confirming resets and reloads.
    await dialog.locator('button:text-is(" 取消 ")').click();
    await page.waitForSelector('.confirm-modal-card', { state: 'detached' });
    await page.click('.settings-reset');
    const reloaded = page.waitForEvent('load');
    reloaded.catch(() => {});
    await page.click('.confirm-modal-confirm');
    // The reload follows the answer (whose body the reload may take away).
    await recorder.waitForCommand('clear_all_app_data');
    await reloaded;
    await page.waitForSelector('.page-settings');
    assert.equal(new URL(page.url()).pathname, '/settings');
    assert.equal(await activeTab(page), '常规');
    await sleep(500);
    assert.equal(await p.storage('toolbox_musictag_path'), null);
    const favourites = await p.storage('player_favorites');
    assert.ok(favourites === null || favourites === '[]', favourites);
  } finally {
    await p.close();
    await a.stop();
  }
});

test('the library tab: first import, a second folder, a row, rescan with its status card, removal', async () => {
  const a = await startApp();
  // A folder large enough that its scan lasts a while.
  const big = join(dir, 'big');
  mkdirSync(big, { recursive: true });
  const seedSong = makeSong(join(dir, 'seed.flac'), { title: 'Seed', artist: 'S' });
  // Links to one file: parsed one by one, at no cost in disk space.
  for (let i = 0; i < 15000; i++) linkSync(seedSong, join(big, `song-${String(i).padStart(5, '0')}.flac`));
  const p = await openSettings(a);
  try {
    const { page, recorder } = p;
    await tab(page, '音乐库');
    await page.waitForSelector('text=当前还没有音乐文件夹，点击下方按钮开始导入');
    const one = join(dir, 'one');
    await a.host('dialog-script', { answer: one });
    await page.click('.library-import');
    await recorder.waitForCommand('add_library_folder', { answered: true });
    const [asked] = await a.host('dialog-calls');
    assert.equal(asked.title, '选择音乐文件夹');
    assert.equal(asked.directory, true);
    const folderRow = page.locator('.library-folder-row', { hasText: one });
    await folderRow.locator('.library-folder-count:text-is("1 首歌曲")').waitFor();
    assert.equal(await folderRow.locator('.library-folder-path').textContent(), one);
    await recorder.quiet(500);
    assert.deepEqual((await p.toasts()).map((t) => t.text), [], 'a first import shows no toast');

    // The second folder's scan parses 30,000 files: the status card shows, the reset waits.
    await a.host('dialog-script', { answer: big });
    let from = recorder.calls.length;
    await page.click('.library-import');
    const title = (await page.textContent('.library-status-title', { timeout: 5000 })).trim();
    assert.ok(['等待扫描', '正在扫描文件', '正在解析歌曲信息', '正在写入音乐库'].includes(title), title);
    assert.equal(await page.isDisabled('.library-import'), true);
    await tab(page, '常规');
    const reset = page.locator('.settings-reset');
    assert.equal((await reset.textContent()).trim(), '扫描中不可用');
    assert.equal(await reset.isDisabled(), true);
    await recorder.waitForCommand('scan_library', { from, answered: true, timeoutMs: 60000 });
    await until(async () => (await reset.textContent()).trim() === '重置', 'the reset button back');
    await p.waitForToast('已将文件夹加入音乐库', 60000);
    await tab(page, '音乐库');
    await page.waitForSelector('.library-folder-row:has-text("/big")');
    await page.waitForSelector('.library-status-card', { state: 'detached' });

    // A rescan of changed files shows the card too.
    const later = new Date(Date.now() + 60_000);
    utimesSync(seedSong, later, later);
    from = recorder.calls.length;
    await page.click('.library-rescan');
    await recorder.waitForCommand('scan_library', { from });
    await page.waitForSelector('.library-status-card .library-status-title', { timeout: 5000 });
    assert.equal((await page.textContent('.library-rescan')).trim(), '扫描中...');
    await recorder.waitForCommand('scan_library', { from, answered: true, timeoutMs: 60000 });
    await page.waitForSelector('.library-status-card', { state: 'detached' });

    await tab(page, '音乐库');
    await page.locator('.library-folder-row', { hasText: one }).locator('.library-folder-remove').click();
    const dialog = page.locator('.confirm-modal-card');
    assert.equal(await dialog.locator('.confirm-modal-title').textContent(), '移除文件夹');
    assert.equal(
      await dialog.locator('.confirm-modal-content').textContent(),
      `确定要从音乐库中移除 "${one}" 吗？\n歌曲会从“本地音乐”视图中消失。`,
    );
    await page.click('.confirm-modal-confirm');
    const removed = await recorder.waitForCommand('remove_library_folder', { answered: true });
    assert.deepEqual(removed.body, { path: one });
    await p.waitForToast('已从音乐库移除文件夹', 60000);
    await page.waitForSelector(`.library-folder-row:has-text("${one}")`, { state: 'detached' });
  } finally {
    await p.close();
    await a.stop();
  }
});

test('the sidebar tab hides an entry on a row click; the local-music switch does not react', async () => {
  const p = await openSettings();
  try {
    const { page } = p;
    await tab(page, '侧边栏管理');
    await page.waitForSelector('.sidebar :text-is("歌手")');
    await row(page, '歌手').click();
    await storedUntil(p, (s) => s.sidebar?.showArtists === false, 'showArtists false');
    await page.waitForSelector('.sidebar :text-is("歌手")', { state: 'detached' });
    const local = rowSwitch(page, '本地音乐');
    await local.click({ force: true });
    assert.equal(await local.getAttribute('aria-checked'), 'true');
    await row(page, '歌手').click();
    await storedUntil(p, (s) => s.sidebar?.showArtists === true, 'showArtists true');
  } finally {
    await p.close();
  }
});

test('shortcuts: a local conflict is refused with a toast, the same keys as a global binding are stored', async () => {
  const p = await openSettings();
  try {
    const { page } = p;
    await tab(page, '快捷键');
    const next = page.locator('.shortcut-row[data-action="nextSong"]');
    const local = next.locator('.shortcut-local');
    await local.click();
    assert.equal((await local.textContent()).trim(), '按下新的快捷键');
    await page.keyboard.down('Control');
    assert.equal((await local.textContent()).trim(), '按下新的快捷键', 'a modifier alone keeps capturing');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.up('Control');
    await p.waitForToast('上一首 已使用 Ctrl + Left');
    await page.keyboard.press('Escape');
    assert.equal((await local.textContent()).trim(), 'Ctrl + Right');

    const global = next.locator('.shortcut-global');
    await global.click();
    await page.keyboard.press('Control+ArrowLeft');
    const s = await storedUntil(p, (v) => v.shortcuts?.global?.nextSong?.code === 'ArrowLeft', 'the global binding');
    assert.deepEqual(s.shortcuts.global.nextSong, { code: 'ArrowLeft', ctrl: true, alt: false, shift: false, meta: false });
    assert.equal(s.shortcuts.local.nextSong.code, 'ArrowRight');
    assert.equal((await global.textContent()).trim(), 'Ctrl + Left');

    // Delete clears a binding; the defaults come back.
    await global.click();
    await page.keyboard.press('Delete');
    await storedUntil(p, (v) => v.shortcuts?.global?.nextSong === null, 'cleared');
    assert.equal((await global.textContent()).trim(), '未设置');
    await page.click('.shortcut-reset');
    await storedUntil(p, (v) => v.shortcuts?.global?.nextSong?.alt === true, 'the defaults');
  } finally {
    await p.close();
  }
});

test('shortcuts: with Control+Alt+P held by another program its global button is pale red, with the note', async () => {
  const a = await startApp();
  await a.host('shortcut-take', { shortcut: 'Control+Alt+P' });
  const p = await openSettings(a, { seed: { player_settings: JSON.stringify({ shortcuts: { globalEnabled: true } }) } });
  try {
    const { page } = p;
    await tab(page, '快捷键');
    await page.waitForSelector('.shortcut-row[data-action="togglePlay"] .shortcut-global.occupied');
    assert.equal(await page.locator('.shortcut-global.occupied').count(), 1);
    const note = await page.textContent('.shortcut-occupied-note');
    assert.equal(note, ' 淡红色背景代表热键被其他软件占用，暂时无法启用。 ');
    const [red, green, blue] = await page.$eval('.shortcut-row[data-action="togglePlay"] .shortcut-global',
      (e) => getComputedStyle(e).backgroundColor.match(/[\d.]+/g).map(Number));
    assert.ok(red > green && red > blue, `a reddish background: ${red}, ${green}, ${blue}`);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
    await a.stop();
  }
});

test('appearance: the material section on Linux and with a Windows fake; the skin dialog cancelled', async () => {
  const a = await startApp();
  const p = await openSettings(a);
  try {
    const { page } = p;
    await tab(page, '外观');
    const material = page.locator('.theme-material');
    await page.waitForSelector('.theme-material-reason:text-is("仅 Windows 10 / 11 支持。")');
    assert.match(await material.getAttribute('class'), /dimmed/);
    for (const label of ['Acrylic', 'Mica', '毛玻璃']) {
      assert.equal(await material.locator(`.theme-material-choice:has-text("${label}")`).getAttribute('aria-disabled'), 'true');
    }

    await a.host('material-capabilities-set', {
      isWindows: true,
      windowsBuildNumber: 22631,
      systemTransparencyEnabled: true,
      supportsAcrylic: true,
      supportsMica: true,
      supportsBlur: true,
    });
    await tab(page, '常规');
    await tab(page, '外观');
    await page.waitForSelector('.theme-material-reason', { state: 'detached' });
    await page.click('.theme-dynamic-choice[data-value="flow"]');
    await page.waitForSelector('.theme-material-reason:text-is("关闭动态背景或自定义皮肤后可用。")');
    for (const v of ['acrylic', 'mica', 'blur']) {
      assert.equal(await page.getAttribute(`.theme-material-choice[data-value="${v}"]`, 'aria-disabled'), 'true');
    }
    // The flow card's toggle on a static blur: flow and its panel in one click.
    await page.click('.theme-dynamic-choice[data-value="blur"]');
    await storedUntil(p, (s) => s.theme?.dynamicBgType === 'blur', 'the static blur');
    await page.click('[aria-label="展开或收起流光微调"]');
    await page.waitForSelector('.theme-flow-panel :text("流光微调")');
    await storedUntil(p, (s) => s.theme?.dynamicBgType === 'flow', 'flow');
    await page.click('.theme-dynamic-choice[data-value="none"]');
    await page.waitForSelector('.theme-flow-panel', { state: 'detached' });
    await page.click('.theme-material-choice[data-value="mica"]');
    await storedUntil(p, (s) => s.theme?.windowMaterial === 'mica' && s.theme?.dynamicBgType === 'none', 'mica');
    await until(async () => {
      const st = await a.host('window-state', { label: 'main' });
      return JSON.stringify(st.effects) === '["micaLight"]';
    }, 'the mica effect');
    assert.match(await page.getAttribute('.theme-dynamic', 'class'), /disabled/);

    const before = (await storedSettings(p)).theme.customBackground;
    await page.click('.theme-palette[data-value="custom"]');
    await page.waitForSelector('.skin-modal');
    await page.waitForSelector('.skin-preview-empty:text-is("未选择图片")');
    const image = join(dir, 'skin.png');
    await a.host('dialog-script', { answer: image });
    await page.click('.skin-preview');
    // The image applies at once.
    await storedUntil(p, (s) => s.theme?.customBackground?.imagePath === image, 'the image applied');
    const asked = (await a.host('dialog-calls')).at(-1);
    assert.deepEqual(asked.filters, [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp'] }]);
    assert.equal(asked.multiple, false);
    await page.click('.skin-cancel');
    await page.waitForSelector('.skin-modal', { state: 'detached' });
    const after = await storedUntil(p, (s) => s.theme?.customBackground?.imagePath === before.imagePath, 'restored');
    assert.deepEqual(after.theme.customBackground, before);
    assert.equal(after.theme.mode, 'custom');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
    await a.stop();
  }
});

test('desktop lyrics: the position reset is announced, a custom colour switches the scheme', async () => {
  const p = await openSettings();
  try {
    const { page, recorder } = p;
    const events = await app.events('main');
    await tab(page, '桌面歌词');
    await row(page, '重置窗口位置').locator('button:text-is("重置")').click();
    // The mini player's strip is fed through events too: only this one counts here.
    const emitted = await recorder.waitFor(
      (c) => c.kind === 'host' && c.name === 'event-emit' && c.body?.event === 'desktop-lyrics:reset-bounds',
      { answered: true },
    );
    assert.deepEqual(emitted.body, { event: 'desktop-lyrics:reset-bounds', payload: null });
    await events.next('desktop-lyrics:reset-bounds');

    // Steps stop at the limits; the reset icon shows only off the default.
    const scale = page.locator('.dl-typography[data-key="playerFontScale"]');
    assert.equal(await scale.locator('[title="重置字号"]').count(), 0);
    await scale.locator('[aria-label="+"]').click();
    await storedUntil(p, (s) => s.desktopLyrics?.playerFontScale === 1.05, 'scale 1.05');
    assert.equal((await scale.locator('.dl-value').textContent()).trim(), '105%');
    await scale.locator('[title="重置字号"]').click();
    await storedUntil(p, (s) => s.desktopLyrics?.playerFontScale === 1, 'scale 1');
    await page.waitForSelector('[title="重置字号"]', { state: 'detached' });

    await page.click('.dl-font-trigger');
    await page.waitForSelector('.dl-font-menu .font-option.current');
    await page.click('.dl-font-menu .font-option:has-text("等宽字体")');
    await storedUntil(p, (s) => s.desktopLyrics?.playerFontPreset === 'mono', 'the mono font');
    await page.waitForSelector('.dl-font-menu', { state: 'detached' });

    await page.click('.dl-scheme[data-value="custom"]');
    const dialog = page.getByRole('dialog', { name: '自定义桌面歌词配色' });
    await dialog.waitFor();
    await dialog.getByLabel('已播放颜色').fill('#aabbcc');
    const s = await storedUntil(p, (v) => v.desktopLyrics?.customPlayedColor === '#AABBCC', 'the played colour');
    assert.equal(s.desktopLyrics.colorScheme, 'custom');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  } finally {
    await p.close();
  }
});

test('the toolbox: pickers, preprocess, launch, rename from tags, refresh, and back to the start', async () => {
  const folder = join(dir, 'tidy');
  makeSong(join(folder, '01.song.flac'), { title: 'Song', artist: 'X' });
  makeSong(join(folder, 'a.flac'), { title: 'Twin', artist: 'Y' });
  makeSong(join(folder, 'b.flac'), { title: 'Twin', artist: 'Y' });
  const record = join(dir, 'musictag-args.json');
  const musictag = join(dir, 'musictag');
  writeFileSync(musictag, `#!/usr/bin/env node\nrequire('fs').writeFileSync(${JSON.stringify(record)}, JSON.stringify(process.argv.slice(2)));\n`);
  chmodSync(musictag, 0o755);

  const a = await startApp();
  const p = await openSettings(a);
  try {
    const { page, recorder } = p;
    await tab(page, '工具箱');
    assert.equal(await page.isDisabled('.toolbox-start'), true);
    await a.host('dialog-script', { answer: musictag });
    await page.click('.toolbox-pick-musictag');
    await p.waitForToast('MusicTag 路径已保存');
    const [pickedProgram] = await a.host('dialog-calls');
    assert.equal(pickedProgram.title, '选择 MusicTag 可执行文件');
    assert.deepEqual(pickedProgram.filters ?? [], []);
    assert.equal(await p.storage('toolbox_musictag_path'), musictag);
    assert.equal(await page.isDisabled('.toolbox-start'), true, 'one path is not enough');

    await a.host('dialog-script', { answer: folder });
    await page.click('.toolbox-pick-target');
    await page.waitForSelector('.toolbox-side .toolbox-side-title:has-text("共 3 首")');
    assert.equal((await a.host('dialog-calls')).at(-1).title, '选择要整理的目标文件夹');
    await page.click('.toolbox-start');

    // Preprocess: the track number goes.
    const changed = page.locator('.toolbox-preprocess tr.changed');
    await changed.first().waitFor();
    assert.deepEqual(await changed.locator('td').allTextContents(), ['★', '01.song.flac', '→', 'song.flac']);
    const apply = page.locator('.toolbox-preprocess .toolbox-apply');
    assert.equal((await apply.textContent()).trim(), '应用预处理并继续 (1)');
    await apply.click();
    await p.waitForToast('成功处理 1 个文件名');
    assert.ok(existsSync(join(folder, 'song.flac')) && !existsSync(join(folder, '01.song.flac')));

    // Tagging: the stub gets the folder as its only argument.
    await page.click('.toolbox-launch');
    await p.waitForToast('MusicTag 已启动');
    await until(() => existsSync(record), 'the stub ran');
    assert.deepEqual(JSON.parse(readFileSync(record, 'utf8')), [folder]);
    await page.click('button:text-is(" 返回上一步 ")');
    await page.waitForSelector('.toolbox-preprocess');
    await page.click('button:text-is(" 跳过此步骤 ")');

    // A tag editor that no longer exists.
    await page.evaluate(() => localStorage.setItem('toolbox_musictag_path', '/nonexistent/musictag'));
    await tab(page, '常规');
    await tab(page, '工具箱');
    await a.host('dialog-script', { answer: folder });
    await page.click('.toolbox-pick-target');
    await page.click('.toolbox-start');
    await page.click('button:text-is(" 跳过此步骤 ")');
    await page.click('.toolbox-launch');
    const failed = await until(async () => (await p.toasts()).find((t) => t.text.startsWith('启动失败: ')), 'the failure');
    assert.equal(failed.type, 'error');
    assert.match(failed.text, /^启动失败: Failed to launch program: \S/);
    await page.click('.toolbox-tagging-done');

    // Rename from the tags; the twins would get one name, so both are skipped rows.
    assert.equal(await page.inputValue('.toolbox-template'), '{title} - {artist}');
    await page.click('.toolbox-scan');
    const applyRename = page.locator('.toolbox-rename .toolbox-apply');
    await until(async () => (await applyRename.textContent()).trim() === '应用重命名 (1)', 'one rename');
    const skippedRows = () => page.locator('.toolbox-skipped-list li').evaluateAll((rows) =>
      rows.map((r) => `${r.querySelector('.toolbox-old').textContent}: ${r.querySelector('.toolbox-reason').textContent}`));
    assert.deepEqual(await skippedRows(), ['a.flac: 与其他文件的新文件名相同', 'b.flac: 与其他文件的新文件名相同']);
    // Another program takes the new name before the apply: the page says so and previews again.
    writeFileSync(join(folder, 'Song - X.flac'), 'not ours');
    await applyRename.click();
    const short = await until(async () => (await p.toasts()).find((t) => t.text === '1 个文件重命名失败，已重新预览'), 'the shortfall');
    assert.equal(short.type, 'error');
    await until(async () => (await skippedRows()).includes('song.flac: 文件夹中已有同名文件'), 'the refused row and its reason');
    assert.equal((await applyRename.textContent()).trim(), '继续下一步');
    assert.ok(existsSync(join(folder, 'song.flac')));
    rmSync(join(folder, 'Song - X.flac'));
    await page.click('.toolbox-scan');
    await until(async () => (await applyRename.textContent()).trim() === '应用重命名 (1)', 'the rename again');
    await applyRename.click();
    await p.waitForToast('成功重命名 1 个文件');
    assert.deepEqual(readdirSync(folder).sort(), ['Song - X.flac', 'a.flac', 'b.flac']);

    const from = recorder.calls.length;
    await page.click('.toolbox-refresh-button');
    const refreshed = await recorder.waitForCommand('refresh_folder_songs', { from, answered: true });
    assert.deepEqual(refreshed.body, { folderPath: folder });
    await p.waitForToast('歌曲信息已刷新');
    await page.waitForSelector('text=流程已完成');
    await page.click('button:text-is(" 完成 ")');
    await page.waitForSelector('.toolbox-step.current[data-step="setup"]');
    await page.waitForSelector('text=请选择要整理的歌曲目录');
  } finally {
    await p.close();
    await a.stop();
  }
});

test('about: the version, the repository link, and the update check against the stub', async () => {
  const p = await openSettings();
  try {
    const { page } = p;
    await tab(page, '关于');
    await page.waitForSelector('.about-version:text-is("v1.3.4")');
    const before = (await app.host('opener-calls')).length;
    await page.click('.about-repository');
    await until(async () => (await app.host('opener-calls')).length > before, 'the opener');
    assert.ok(JSON.stringify((await app.host('opener-calls')).at(-1)).includes('https://github.com/Pemrak42/TavroMusic'));

    const H = 'https://github.com/Pemrak42/TavroMusic/releases/tag/v1.3.10';
    stubAnswer = { status: 200, body: { tag_name: 'v1.3.10', html_url: H, published_at: '2026-03-07T12:00:00Z' }, delayMs: 300 };
    stubRequests.length = 0;
    await page.click('.about-check');
    await page.click('.about-check', { force: true }).catch(() => {});
    const modal = page.locator('.modal-card');
    await modal.waitFor();
    assert.equal(await modal.locator('.modal-title').textContent(), '发现新版本');
    assert.equal(
      await modal.locator('.modal-content').textContent(),
      '当前版本：v1.3.4；最新版本：v1.3.10；发布时间：2026/03/07。是否前往下载页面？',
    );
    assert.deepEqual(stubRequests, [
      { method: 'GET', url: '/repos/Pemrak42/TavroMusic/releases/latest', accept: 'application/vnd.github+json' },
    ]);
    const opened = (await app.host('opener-calls')).length;
    await modal.locator('button:text-is("前往下载")').click();
    await until(async () => (await app.host('opener-calls')).length > opened, 'the release page');
    assert.ok(JSON.stringify((await app.host('opener-calls')).at(-1)).includes(H));
    await modal.waitFor({ state: 'detached' });

    stubAnswer = { status: 403, body: { message: 'rate limited' }, delayMs: 0 };
    await page.click('.about-check');
    await modal.waitFor();
    assert.equal(await modal.locator('.modal-title').textContent(), '检查更新失败');
    assert.equal(await modal.locator('.modal-content').textContent(), '无法连接到 GitHub Releases。请确认网络可用，或稍后再试。');
    assert.ok(p.console.some((l) => l.type === 'error' && l.text.startsWith('Failed to check updates:')));
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
  }
});

test('screenshots of every tab, light and dark', async () => {
  const shots = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  for (const mode of ['light', 'dark']) {
    const p = await openSettings(app, { seed: { player_settings: JSON.stringify({ theme: { mode } }) } });
    try {
      for (const [label, name] of [['常规', 'general'], ['外观', 'theme'], ['侧边栏管理', 'sidebar'], ['桌面歌词', 'desktop-lyrics'],
        ['工具箱', 'toolbox'], ['音乐库', 'library'], ['快捷键', 'shortcuts'], ['关于', 'about']]) {
        await tab(p.page, label);
        await sleep(300);
        await p.page.screenshot({ path: join(shots, `settings-${name}-${mode}.png`) });
      }
    } finally {
      await p.close();
    }
  }
  if (process.env.TAVRO_SCREENSHOTS) console.log(`# screenshots in ${shots}`);
});
