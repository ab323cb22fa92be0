// The main window's shell in headless Chromium against the headless host: title bar and
// window operations, theme and material, the sidebar's playlists, the drop overlay, the
// footer's idle state and pin, the one cover that travels between the footer and the player
// page, and the flow background's cover colours.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeImage, makeSong, openPage } from './lib/frontend.mjs';
import { decodePng } from './lib/png.mjs';

let dir;
let browser;
let app;

before(async () => {
  dir = tempDir('tavro-frontend-shell-');
  makeImage(join(dir, 'red.png'), '#e01010');
  makeSong(join(dir, 'src', 'red.mp3'), { title: 'Red', artist: 'Painter', album: 'Colours' }, { cover: join(dir, 'red.png') });
  browser = await launchBrowser();
  app = await startApp();
});

after(async () => {
  await app?.stop();
  await browser?.close();
  if (dir) removeDir(dir);
});

const state = (a = app) => a.host('window-state', { label: 'main' });
const isDark = (page) => page.evaluate(() => document.documentElement.classList.contains('dark'));

// A loaded machine (two test runs at once) has answered the start-up calls 10 s late.
async function ready(p) {
  await p.recorder.waitForCommand('consume_pending_open_paths', { answered: true, timeoutMs: 30000 });
  await p.recorder.waitFor((c) => c.name === 'window-focus', { answered: true, timeoutMs: 30000 });
  await p.recorder.quiet(500);
}

test('the theme button switches the scheme and the window backing; the window theme is refused and logged', async () => {
  const p = await openPage(app, { browser });
  try {
    await ready(p);
    const { page } = p;
    assert.equal(await isDark(page), false);
    assert.deepEqual((await state()).background, [250, 250, 250, 255]);

    await page.click('.title-theme[title="切换深色"]');
    await until(async () => (await state()).background?.[0] === 18, 'the dark backing');
    assert.equal(await isDark(page), true);
    const dark = await state();
    assert.deepEqual(dark.background, [18, 18, 18, 255]);
    assert.deepEqual(dark.effects, []);
    assert.equal(dark.shadow, true);

    await page.click('.title-theme[title="切换浅色"]');
    await until(async () => (await state()).background?.[0] === 250, 'the light backing');
    assert.equal(await isDark(page), false);

    const errors = p.console.filter((l) => l.type === 'error').map((l) => l.text);
    assert.ok(errors.some((t) => t.startsWith('Failed to set window theme:')), errors.join('\n'));
    assert.ok(errors.some((t) => t.startsWith('Failed to set window background color:')), 'the webview colour is refused');
    assert.ok(!errors.some((t) => t.startsWith('Failed to apply window material:')));
    assert.deepEqual(p.violations, []);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('20 starts with a dark theme stored: the window backing ends dark in every one', async () => {
  const seed = { player_settings: JSON.stringify({ theme: { mode: 'dark' } }) };
  const backings = [];
  for (let start = 0; start < 20; start++) {
    // A backing that no start gives: each start must leave its own.
    await app.host('window-set-background-color', { label: 'main', color: [1, 2, 3, 255] });
    const p = await openPage(app, { browser, seed });
    try {
      await ready(p);
      assert.equal(await isDark(p.page), true);
      backings.push((await state()).background.join(','));
    } finally {
      await p.close();
    }
  }
  assert.deepEqual(backings, Array(20).fill('18,18,18,255'));
});

test('minimise and maximise reach the window; the maximise button then restores; focus re-applies the material', async () => {
  const p = await openPage(app, { browser });
  try {
    await ready(p);
    const { page, recorder } = p;
    await page.click('.title-maximize[title="最大化"]');
    await until(async () => (await state()).maximized, 'maximised');
    await page.waitForSelector('.title-maximize[title="还原"]');
    await page.click('.title-maximize');
    await until(async () => !(await state()).maximized, 'restored');
    await page.click('.title-bar [title="最小化"]');
    await until(async () => (await state()).minimized, 'minimised');

    // Gaining the focus applies the material at once and again 120 ms later.
    await app.host('window-unminimize', { label: 'main' });
    await recorder.quiet(300);
    const from = recorder.calls.length;
    await app.host('window-focus', { label: 'main' });
    const backings = () => recorder.calls.slice(from).filter((c) => c.name === 'window-set-background-color');
    await until(() => backings().length >= 2, 'the material applied twice');
    await recorder.quiet(600);
    assert.equal(backings().length, 2);
  } finally {
    await p.close();
  }
});

test('close hides the window with closeToTray, and ends the process with 0 without it', async () => {
  const tray = await startApp();
  const p = await openPage(tray, { browser, seed: { player_settings: JSON.stringify({ closeToTray: true }) } });
  try {
    await ready(p);
    await p.page.click('.title-close');
    await until(async () => (await state(tray)).visible === false, 'hidden');
    await sleep(300);
    assert.equal(tray.proc.exitCode, null, 'the process lives');
    assert.ok(await state(tray));
  } finally {
    await p.close();
    await tray.stop();
  }

  const plain = await startApp();
  const q = await openPage(plain, { browser });
  try {
    await ready(q);
    await q.page.click('.title-close');
    const ended = await Promise.race([plain.exited, sleep(5000).then(() => null)]);
    assert.deepEqual(ended, { code: 0, signal: null });
  } finally {
    await q.close();
    await plain.stop();
  }
});

test('playlists: created through the dialog, selected with Ctrl, deleted together after asking', async () => {
  const p = await openPage(app, { browser });
  try {
    await ready(p);
    const { page } = p;
    for (const name of ['晨跑', '夜曲']) {
      await page.click('.sidebar [title="新建歌单"]');
      const dialog = await page.waitForSelector('.modal-card:has-text("新建播放列表")');
      const confirm = await dialog.$('button:text("创建")');
      assert.equal(await confirm.isDisabled(), true, 'a blank name cannot be confirmed');
      await page.fill('.modal-input', '   ');
      assert.equal(await confirm.isDisabled(), true);
      await page.fill('.modal-input', ` ${name} `);
      await confirm.click();
      await page.waitForSelector(`.sidebar-playlist-name:text("${name}")`);
      await page.waitForSelector('.modal-card', { state: 'detached' });
    }
    const stored = await until(async () => {
      const list = JSON.parse((await p.storage('player_custom_playlists')) ?? '[]');
      return list.length === 2 ? list : null;
    }, 'the stored playlists');
    assert.deepEqual(stored.map((x) => x.name), ['晨跑', '夜曲']);

    await page.click('.sidebar-playlist-name:text("晨跑")');
    await page.click('.sidebar-playlist-name:text("夜曲")', { modifiers: ['Control'] });
    assert.equal(await page.locator('.sidebar-playlist.is-selected').count(), 2);
    await page.click('.sidebar-playlist-name:text("夜曲")', { button: 'right' });
    const menu = await page.waitForSelector('.playlist-context-menu');
    assert.equal(await menu.$eval('.context-menu-title', (e) => e.textContent), '已选中 2 个歌单');
    assert.equal(await menu.$('button:text-is("播放")'), null, 'no play with two selected');
    await page.click('.playlist-context-menu button:text("删除选中的 2 个歌单")');
    const ask = await page.waitForSelector('.modal-card:has-text("删除播放列表")');
    assert.equal(await ask.$eval('.modal-content', (e) => e.textContent), '确定要删除 2 个播放列表吗？');
    await page.click('.modal-card button:text-is("删除")');
    await page.waitForSelector('.sidebar-playlist', { state: 'detached' });
    await until(async () => (await p.storage('player_custom_playlists')) === '[]', 'the playlists gone');
  } finally {
    await p.close();
  }
});

test('with every sidebar switch off no navigation entry shows, the playlists do', async () => {
  const off = Object.fromEntries(
    ['showLocalMusic', 'showArtists', 'showAlbums', 'showFavorites', 'showRecent', 'showFolders', 'showStatistics'].map((k) => [k, false]),
  );
  const playlists = [{ id: '1', name: '留着', songPaths: [], createdAt: '2026-01-01' }];
  const p = await openPage(app, {
    browser,
    seed: { player_settings: JSON.stringify({ sidebar: off }), player_custom_playlists: JSON.stringify(playlists) },
  });
  try {
    await ready(p);
    await p.page.waitForSelector('.sidebar-playlist-name:text("留着")');
    assert.equal(await p.page.locator('.sidebar-nav-item').count(), 0);
    assert.equal(await p.page.locator('.sidebar-playlists-head:has-text("我的歌单")').count(), 1);
  } finally {
    await p.close();
  }
});

test('a drag of files over the window shows the drop hint until it leaves', async () => {
  const p = await openPage(app, { browser });
  try {
    await ready(p);
    await app.host('drag-files', { label: 'main', kind: 'over', paths: [] });
    const card = await p.page.waitForSelector('.drop-overlay-card');
    const text = await card.textContent();
    assert.ok(text.includes('松开即可导入或播放'));
    assert.ok(text.includes('音频文件将直接播放，文件夹将导入音乐库'));
    await app.host('drag-files', { label: 'main', kind: 'leave' });
    await p.page.waitForSelector('.drop-overlay', { state: 'detached', timeout: 3000 });
  } finally {
    await p.close();
  }
});

// A host whose library holds the red-covered song, and the stored values that make it the
// restored current song.
async function libraryWithRedSong() {
  const a = await startApp();
  const music = join(a.home, 'music');
  mkdirSync(music);
  const path = join(music, 'red.mp3');
  copyFileSync(join(dir, 'src', 'red.mp3'), path);
  await a.invoke('add_library_folder', { path: music });
  await a.invoke('scan_library');
  return { app: a, seed: { player_last_song_path: path, player_queue_paths: JSON.stringify([path]) } };
}

test('a queue without a current song shows the footer placeholder; the pin keeps the controls and survives a reload', async () => {
  // The queue's song must be in the library to be restored after the reload.
  const { app: lib, seed } = await libraryWithRedSong();
  const p = await openPage(lib, { browser, seed: { player_queue_paths: seed.player_queue_paths } });
  try {
    await ready(p);
    const { page } = p;
    await page.waitForSelector('.player-footer');
    assert.equal(await page.textContent('.footer-title'), '听我想听的音乐');
    assert.equal(await page.textContent('.footer-artist'), 'My Music');
    const pin = page.locator('.footer-pin');
    await page.hover('.player-footer');
    assert.equal(await pin.getAttribute('title'), '固定状态栏 (当前离开后消失)');
    await pin.click();
    assert.equal(await pin.getAttribute('title'), '取消固定 (当前已常驻)');
    assert.equal(await p.storage('footer_pinned'), 'true');
    await page.mouse.move(600, 300);
    await sleep(3000);
    assert.equal(await page.locator('.player-footer.is-idle').count(), 0, 'not faded while pinned');

    await page.reload();
    await page.waitForSelector('.player-footer');
    assert.equal(await page.locator('.footer-pin').getAttribute('title'), '取消固定 (当前已常驻)');
    // Unpinned, the controls fade 2 s after the pointer left.
    await page.hover('.player-footer');
    await page.click('.footer-pin');
    await page.mouse.move(600, 300);
    await page.waitForSelector('.player-footer.is-idle', { timeout: 3500 });
    assert.equal(await p.storage('footer_pinned'), 'false');
  } finally {
    await p.close();
    await lib.stop();
  }
});

// The colour at a point of a screenshot, as [r, g, b].
const rgbAt = (png, x, y) => [0, 1, 2].map((c) => png.pixels[(Math.round(y) * png.width + Math.round(x)) * png.channels + c]);
const isRed = ([r, g, b]) => r > 180 && g < 70 && b < 70;
const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

test('one cover: 48 px over the footer slot 16 px from the left, and only the large one while the player page is open', async () => {
  const { app: lib, seed } = await libraryWithRedSong();
  const p = await openPage(lib, { browser, seed: { ...seed, footer_pinned: 'true' } });
  try {
    await ready(p);
    const { page } = p;
    await page.waitForFunction(() => {
      const img = document.querySelector('.player-detail-cover .pdc-thumb');
      return img?.complete && img.naturalWidth > 0;
    });
    const box = (selector) => page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    });
    const height = page.viewportSize().height;
    assert.deepEqual(await box('.player-detail-cover'), [16, height - 64, 48, 48]);
    assert.deepEqual(await box('.footer-cover-slot'), [16, height - 64, 48, 48]);
    let shot = decodePng(await page.screenshot());
    assert.ok(isRed(rgbAt(shot, 17, height - 40)), `the cover from x 16: ${rgbAt(shot, 17, height - 40)}`);
    assert.ok(!isRed(rgbAt(shot, 14, height - 40)), `nothing left of it: ${rgbAt(shot, 14, height - 40)}`);

    await page.click('.footer-cover-slot');
    await page.waitForSelector('.player-detail.is-open');
    // Until the cover has travelled and the backdrop has risen.
    await page.waitForFunction(() => {
      const cover = document.querySelector('.player-detail-cover');
      const backdrop = document.querySelector('.player-detail-backdrop');
      return cover.getAnimations().length === 0 && backdrop.getAnimations().length === 0 && getComputedStyle(backdrop).opacity === '1';
    });
    const [left, top, width] = await box('.player-detail-cover');
    assert.equal(width, 360);
    shot = decodePng(await page.screenshot({ path: join(dir, 'one-cover-open.png') }));
    assert.ok(isRed(rgbAt(shot, left + width / 2, top + width / 2)), 'the large cover');
    // Where the slot is, the page's backdrop shows as it does above the footer.
    const slot = rgbAt(shot, 40, height - 40);
    const backdrop = rgbAt(shot, 40, height - 170);
    assert.ok(near(slot, backdrop, 24), `the slot shows ${slot}, the backdrop ${backdrop}`);
    assert.ok(!near(slot, rgbAt(shot, left + width / 2, top + width / 2), 40), 'no second cover in the slot');
    assert.equal(await page.locator('.player-footer img').count(), 0);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
    await lib.stop();
  }
});

// "rgb(r, g, b)" of an "hsl(h, s%, l%)" text, as the browser draws it.
function hslToRgb(text) {
  const [h, s, l] = text.match(/[\d.]+/g).map(Number);
  const k = (n) => (n + h / 30) % 12;
  const a = (s / 100) * Math.min(l / 100, 1 - l / 100);
  const f = (n) => Math.round(255 * (l / 100 - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1))));
  return `rgb(${f(0)}, ${f(8)}, ${f(4)})`;
}

test('the flow background takes its colours from a plain red cover', async () => {
  const { app: flow, seed } = await libraryWithRedSong();
  const p = await openPage(flow, {
    browser,
    seed: { ...seed, player_settings: JSON.stringify({ theme: { dynamicBgType: 'flow' } }) },
  });
  try {
    await ready(p);
    const base = await p.page.waitForSelector('.flow-layer.is-current .flow-base');
    const colours = await until(async () => {
      const c = (await base.getAttribute('data-colors')).split(';');
      return c[0].startsWith('hsl(0,') ? c : null;
    }, 'the cover colours');
    assert.equal(colours.length, 4);
    assert.notDeepEqual(colours, ['hsl(220, 28%, 34%)', 'hsl(196, 58%, 56%)', 'hsl(340, 52%, 58%)', 'hsl(42, 72%, 60%)']);
    const image = await base.evaluate((e) => getComputedStyle(e).backgroundImage);
    for (const c of [colours[0], colours[1]]) assert.ok(image.includes(hslToRgb(c)), `${hslToRgb(c)} in ${image}`);
    assert.deepEqual(p.violations, []);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
    await flow.stop();
  }
});

// Pictures to look at, not compared: the shell with the red cover in each background.
test('screenshots of the shell in the light, dark, flow and blur backgrounds', async () => {
  const shots = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  const { app: lib, seed } = await libraryWithRedSong();
  const looks = {
    light: { theme: { mode: 'light' } },
    dark: { theme: { mode: 'dark' } },
    flow: { theme: { dynamicBgType: 'flow' } },
    blur: { theme: { dynamicBgType: 'blur' } },
  };
  try {
    for (const [name, settings] of Object.entries(looks)) {
      const p = await openPage(lib, { browser, seed: { ...seed, footer_pinned: 'true', player_settings: JSON.stringify(settings) } });
      try {
        await ready(p);
        const { page } = p;
        await page.waitForSelector('.player-footer .footer-title:text("Red")');
        const source = settings.theme.dynamicBgType ?? 'none';
        await page.waitForSelector(`.global-background[data-source="${source}"]`, { state: 'attached' });
        if (source === 'blur') await page.waitForSelector('.bg-blur .bg-image', { state: 'attached' });
        if (source === 'flow') {
          await until(async () => (await page.getAttribute('.flow-layer.is-current .flow-base', 'data-colors'))?.startsWith('hsl(0,'), 'the flow colours');
        }
        assert.equal(await isDark(page), name === 'dark');
        // Let the cross-fades of the layers end.
        await sleep(1500);
        await page.screenshot({ path: join(shots, `shell-${name}.png`) });
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    }
    if (process.env.TAVRO_SCREENSHOTS) console.log(`# screenshots in ${shots}`);
  } finally {
    await lib.stop();
  }
});
