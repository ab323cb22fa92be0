// The desktop-lyrics window in headless Chromium against the headless host: opened from the
// footer's "词" with its window options, showing the playing song's line; kept on top by the
// guard; locked as click-through; hidden over a full-screen program; placed from saved bounds
// fitted to the monitors; and re-created centred by the settings tab's position reset.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { PulseServer } from './lib/pulse.mjs';
import { dropSongs, makeSong, openPage, startedUp } from './lib/frontend.mjs';
import { windowPage } from './lib/popups.mjs';

const LABEL = 'desktop-lyrics';
const BOUNDS_KEY = 'desktop_lyrics_window_bounds';
const ONE_MONITOR = {
  name: 'one',
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
  scaleFactor: 1,
};

let dir;
let pulse = null;
let skipReason = null;
let app;
let browser;
let song;
let shots;

before(async () => {
  dir = tempDir('tavro-frontend-desktop-lyrics-');
  shots = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  const started = await PulseServer.start(dir);
  if (started.skip) {
    skipReason = started.skip;
    console.log(`# skipping the desktop-lyrics tests: ${skipReason}`);
    return;
  }
  pulse = started;
  song = makeSong(join(dir, 'songs', 'sung.mp3'), { title: 'Sung', artist: 'Ann' }, { seconds: 60 });
  writeFileSync(
    join(dir, 'songs', 'sung.lrc'),
    '[00:00.00]Hello desktop\n[00:40.00]Second line\n[00:45.00]Third line\n[00:50.00]Fourth line\n',
  );
  browser = await launchBrowser();
  app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
  await pulse.warmUp(app, { path: song, title: 'Sung', artist: '', album: '', cover: '', duration: 60 });
});

after(async () => {
  await app?.stop();
  await browser?.close();
  await pulse?.stop();
  if (dir) removeDir(dir);
});

function skipped(t) {
  if (skipReason) t.skip(skipReason);
  return !!skipReason;
}

const windowState = () => app.host('window-state', { label: LABEL });
// The lyrics window's page, other than the ones given.
const lyricsPopup = (p, skip = []) => windowPage(p.context, LABEL, 60000, skip);

// The lyric block's cross-fade has ended.
const settled = (page) =>
  page.waitForFunction(() => !document.querySelector('.dl-block-enter-active, .dl-block-leave-active'));

async function patchDesktop(page, patch) {
  await page.evaluate((d) => {
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    pinia._s.get('settings').patchSettings({ desktopLyrics: d });
  }, patch);
}

// A fresh main page playing the song with the side .lrc.
async function playingPage(seed = null) {
  await app.host('monitors-set', { monitors: [ONE_MONITOR] });
  // Pinned, the footer's controls do not fade (and stop taking clicks) while the pointer rests.
  const p = await openPage(app, { browser, seed: { footer_pinned: 'true', ...(seed ?? {}) } });
  await startedUp(p);
  await dropSongs(app, p, [song]);
  await p.page.waitForSelector('.player-footer button[title="桌面歌词"]');
  return p;
}

// Clicks "词" and answers the lyrics window's page once it shows the current line.
async function openLyrics(p) {
  const popup = lyricsPopup(p, p.context.pages());
  await p.page.click('.player-footer button[title="桌面歌词"]');
  const page = await popup;
  await page.waitForSelector('.dl-row.is-active .dl-main:has-text("Hello desktop")');
  await until(async () => (await windowState())?.visible === true, 'the lyrics window shown', 30000);
  return page;
}

// Whatever a test left open goes, so that the next one creates its own window.
async function endPage(p) {
  if (await windowState().catch(() => null)) await app.host('window-destroy', { label: LABEL }).catch(() => {});
  await p.close();
}

async function closeLyrics(p) {
  await p.page.click('.player-footer button[title="桌面歌词"]');
  await until(async () => (await windowState()) === null, 'the lyrics window destroyed', 30000);
}

const centred = (s, width, height) => {
  const work = ONE_MONITOR.workArea;
  assert.equal(s.width, width);
  assert.equal(s.height, height);
  assert.ok(Math.abs(s.x - (work.position.x + (work.size.width - width) / 2)) <= 1, `x ${s.x} centred`);
  const y = s.y - work.position.y;
  // Centred on the work area or on the whole monitor, as the window system places it.
  assert.ok(
    Math.abs(y - (work.size.height - height) / 2) <= 1 || Math.abs(y - (ONE_MONITOR.size.height - height) / 2) <= 1,
    `y ${s.y} centred`,
  );
};

describe('the desktop-lyrics window', () => {
  test('"词" opens it with its options and the current line; its "关闭桌面歌词" destroys it', async (t) => {
    if (skipped(t)) return;
    const p = await playingPage();
    try {
      const popup = await openLyrics(p);
      const s = await windowState();
      assert.equal(s.title, 'Tavro Desktop Lyrics');
      assert.deepEqual(s.minSize, { width: 520, height: 160 });
      assert.equal(s.decorations, false);
      assert.equal(s.transparent, true);
      assert.equal(s.shadow, false);
      assert.equal(s.skipTaskbar, true);
      assert.equal(s.topmost, false);
      assert.equal(s.focusable, true);
      assert.equal(s.ignoreCursorEvents, false);
      centred(s, 900, 280);
      assert.equal(await p.storage(BOUNDS_KEY), null);

      await popup.setViewportSize({ width: 900, height: 280 });
      await popup.evaluate(() => (document.body.style.background = '#2b3a4f'));
      await popup.screenshot({ path: join(shots, 'desktop-lyrics-single.png') });

      // The toolbar shows under the pointer; its close turns the lyrics off.
      await popup.mouse.move(450, 150);
      await popup.mouse.move(460, 150);
      await popup.click('button[title="关闭桌面歌词"]');
      await until(async () => (await windowState()) === null, 'the lyrics window destroyed', 30000);
      await until(() => popup.isClosed(), 'the lyrics page closed', 30000);
      assert.equal(await p.page.getAttribute('.player-footer button[title="桌面歌词"]', 'class').then((c) => c.includes('is-on')), false);
    } finally {
      await endPage(p);
    }
  });

  test('always on top arms the guard and off disarms it; the lock makes it click-through', async (t) => {
    if (skipped(t)) return;
    const p = await playingPage();
    try {
      const popup = await openLyrics(p);
      const handle = await app.host('window-handle', { label: LABEL });
      await patchDesktop(p.page, { isAlwaysOnTop: true });
      await until(async () => (await windowState()).topmost === true, 'topmost', 30000);
      await until(async () => {
        const g = await app.host('guard-state');
        return g.target === handle && g.hooks > 0;
      }, 'the guard armed for the lyrics window', 30000);
      await patchDesktop(p.page, { isAlwaysOnTop: false });
      await until(async () => (await windowState()).topmost === false, 'not topmost', 30000);
      await until(async () => (await app.host('guard-state')).target === 0, 'the guard disarmed', 30000);
      assert.equal((await app.host('guard-state')).hooks, 0);

      await patchDesktop(p.page, { isLocked: true });
      await until(async () => {
        const s = await windowState();
        return s.ignoreCursorEvents === true && s.focusable === false;
      }, 'click-through and unfocusable', 30000);
      await popup.mouse.move(450, 150);
      await popup.mouse.move(460, 150);
      assert.equal(await popup.locator('.dl-toolbar.is-visible').count(), 0);

      // Without "记住锁定状态" a new start of the main window unlocks.
      await closeLyrics(p);
      await until(async () => JSON.parse((await p.storage('player_settings')) ?? '{}').desktopLyrics?.isLocked === true, 'the lock stored', 30000);
      await p.page.reload();
      await p.page.waitForSelector('.main-shell');
      await until(async () => JSON.parse((await p.storage('player_settings')) ?? '{}').desktopLyrics?.isLocked === false, 'unlocked after the restart', 30000);
    } finally {
      await endPage(p);
    }
  });

  test('a full-screen foreground program hides it with "Fullscreen app detected"', async (t) => {
    if (skipped(t)) return;
    const p = await playingPage();
    try {
      const popup = await openLyrics(p);
      const label = popup.locator('.dl-fullscreen-label');
      assert.equal(await label.count(), 0);
      await app.host('foreground-set', {
        exists: true,
        visible: true,
        class: 'game',
        rect: [0, 0, 1920, 1080],
        monitor: [0, 0, 1920, 1080],
      });
      // Polled every 300 ms; the ceiling allows for a loaded machine.
      await label.waitFor({ timeout: 10000 });
      assert.equal((await label.textContent()).trim(), 'Fullscreen app detected');
      await until(async () => (await windowState()).ignoreCursorEvents === true, 'click-through while hidden', 30000);
      await app.host('foreground-set', { exists: false });
      await label.waitFor({ state: 'detached', timeout: 10000 });
      await until(async () => (await windowState()).ignoreCursorEvents === false, 'takes the pointer again', 30000);
    } finally {
      await app.host('foreground-set', { exists: false });
      await endPage(p);
    }
  });

  test('saved bounds off the monitor open moved onto it; "重置窗口位置" forgets them and re-creates it centred', async (t) => {
    if (skipped(t)) return;
    const p = await playingPage({ [BOUNDS_KEY]: JSON.stringify({ x: 5000, y: 5000, width: 2000, height: 300 }) });
    try {
      await openLyrics(p);
      const s = await windowState();
      assert.deepEqual([s.x, s.y, s.width, s.height], [480, 740, 1440, 300]);

      // Double line and custom colours, for the eye.
      const popup = p.context.pages().find((pg) => new URL(pg.url()).searchParams.get('label') === LABEL);
      await popup.setViewportSize({ width: 900, height: 280 });
      await popup.evaluate(() => (document.body.style.background = '#2b3a4f'));
      await patchDesktop(p.page, { showDoubleLine: true });
      await popup.waitForFunction(() => document.querySelectorAll('.dl-row').length === 2);
      assert.deepEqual(
        await popup.$$eval('.dl-row .dl-main', (els) => els.map((e) => e.textContent.trim())),
        ['Hello desktop', 'Second line'],
      );
      await settled(popup);
      await popup.screenshot({ path: join(shots, 'desktop-lyrics-double.png') });
      await patchDesktop(p.page, {
        showDoubleLine: false,
        colorScheme: 'custom',
        customPlayedColor: '#FFD166',
        customUnplayedColor: '#A5F3FC',
      });
      await popup.waitForFunction(() => document.querySelectorAll('.dl-row').length === 1);
      await popup.waitForFunction(() => getComputedStyle(document.querySelector('.dl-row.is-active .dl-main')).color === 'rgb(165, 243, 252)');
      await settled(popup);
      await popup.screenshot({ path: join(shots, 'desktop-lyrics-custom.png') });

      // A move of the window is remembered in physical pixels.
      await app.host('window-move', { label: LABEL, rect: [100, 120, 1540, 420] });
      await until(async () => JSON.parse((await p.storage(BOUNDS_KEY)) ?? 'null')?.x === 100, 'the moved bounds stored', 30000);
      assert.deepEqual(JSON.parse(await p.storage(BOUNDS_KEY)), { x: 100, y: 120, width: 1440, height: 300 });

      await p.page.click('.title-settings');
      await p.page.waitForSelector('.page-settings');
      await p.page.click('.settings-nav-item:text-is("桌面歌词")');
      const reopened = lyricsPopup(p, [popup]);
      const row = p.page.locator('.settings-row', { has: p.page.locator('.settings-row-label:text-is("重置窗口位置")') });
      await row.locator('button:text-is("重置")').click();
      const again = await reopened;
      await until(() => popup.isClosed(), 'the old lyrics page closed', 30000);
      await again.waitForSelector('.dl-row.is-active .dl-main:has-text("Hello desktop")');
      await until(async () => (await windowState())?.visible === true, 'the new window shown', 30000);
      assert.equal(await p.storage(BOUNDS_KEY), null);
      centred(await windowState(), 900, 280);
    } finally {
      await endPage(p);
    }
  });
  // Last: the player ends here.
  test('the title bar\'s close destroys the lyrics window and the strip first, then the player exits 0', async (t) => {
    if (skipped(t)) return;
    const p = await playingPage();
    try {
      await openLyrics(p);
      await until(async () => (await app.host('window-state', { label: 'main' }))?.holdClose === true, 'the close held', 30000);
      await until(async () => (await app.host('window-state', { label: 'mini-player' })) !== null, 'the strip made', 30000);
      await p.page.click('.title-close');
      const r = await Promise.race([app.exited, new Promise((resolve) => setTimeout(() => resolve(null), 30000))]);
      assert.ok(r, 'the player exited');
      assert.equal(r.code, 0);
      const calls = p.recorder.calls.filter((c) => c.kind === 'host').map((c) => `${c.name} ${c.body.label ?? ''}`);
      const lastClose = calls.lastIndexOf('window-close main');
      for (const label of ['desktop-lyrics', 'mini-player']) {
        const destroyed = calls.indexOf(`window-destroy ${label}`);
        assert.ok(destroyed >= 0 && destroyed < lastClose, `${label} before the main window: ${calls.join(', ')}`);
      }
    } finally {
      await p.close();
    }
  });
});
