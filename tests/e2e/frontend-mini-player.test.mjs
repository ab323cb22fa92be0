// The mini player against the headless host: the strip created hidden at start, entering and
// leaving mini mode, its heights, the tray, its own close request, the remembered position,
// and the main window's close taking the strip down first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeSong, openPage } from './lib/frontend.mjs';
import { windowPage } from './lib/popups.mjs';

const MINI = 'mini-player';
const BOUNDS_KEY = 'mini_player_window_bounds';

let dir;
let browser;
let songs;

before(async () => {
  dir = tempDir('tavro-frontend-mini-');
  songs = join(dir, 'songs');
  makeSong(join(songs, 'a.mp3'), { title: '晴天', artist: '周杰伦' }, { seconds: 2 });
  makeSong(join(songs, 'b.mp3'), { title: 'Night Drive', artist: 'Neon' }, { seconds: 3 });
  makeSong(join(songs, 'c.mp3'), {}, { seconds: 1 });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (dir) removeDir(dir);
});

// A fresh player with the songs in its library, its page started up and the strip's page.
async function started({ seed = null } = {}) {
  const app = await startApp();
  await app.invoke('add_library_folder', { path: songs });
  await app.invoke('scan_library');
  const p = await openPage(app, { browser, seed });
  await p.recorder.waitFor((c) => c.name === 'window-focus' && c.window === 'main', { answered: true });
  const strip = await windowPage(p.context, MINI);
  await strip.setViewportSize({ width: 300, height: 75 });
  await strip.waitForSelector('.mini-player-window');
  // The popup is a browser tab; its viewport follows the strip's size for the pictures.
  const fit = async () => {
    const s = await state(app, MINI);
    await strip.setViewportSize({ width: s.width, height: s.height });
  };
  return { app, p, strip, fit };
}

const state = (app, label) => app.host('window-state', { label });
const visible = async (app, label) => (await state(app, label))?.visible === true;

async function stop(ctx) {
  await ctx?.p.close();
  await ctx?.app.stop();
  if (ctx) removeDir(ctx.app.home);
}

async function enterMini({ app, p }) {
  await p.page.click('button[title="Mini 模式"]');
  await until(async () => (await visible(app, MINI)) && !(await visible(app, 'main')), 'the strip instead of the main window', 20000);
}

const shots = () => {
  const d = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(d, { recursive: true });
  return d;
};

test('the strip exists hidden from the start; mini mode, its heights and "显示主窗口"', async () => {
  let ctx;
  try {
    ctx = await started();
    const { app, p, strip, fit } = ctx;
    const first = await state(app, MINI);
    assert.ok(first, 'the window "mini-player" exists before any click');
    assert.equal(first.visible, false);
    assert.equal(await visible(app, 'main'), true);
    // The hidden strip's snapshots carry no song list (it may be a whole library); the one
    // that shows it does.
    const snapshots = () =>
      p.recorder.named('event-emit', 'host').filter((c) => c.body?.event === 'mini-player:state' && c.body?.target === MINI);
    await until(() => snapshots().length > 0, 'a snapshot for the hidden strip');
    assert.deepEqual(snapshots().map((c) => 'queue' in (c.body.payload ?? {})), snapshots().map(() => false));
    const before = snapshots().length;

    await enterMini(ctx);
    // A snapshot of the hidden strip made as the click came may still arrive after it; the
    // first one with a list is the one that shows the strip, with the whole queue.
    const shownWith = () => snapshots().slice(before).map((c) => c.body.payload?.queue?.length);
    await until(() => shownWith().some((n) => n !== undefined), 'a snapshot with the list');
    assert.equal(shownWith().find((n) => n !== undefined), 3, JSON.stringify(shownWith()));
    const shown = await state(app, MINI);
    assert.deepEqual([shown.width, shown.height, shown.topmost], [300, 75, true]);
    assert.equal(shown.decorations, false);
    assert.equal(shown.skipTaskbar, true);
    await fit();
    await strip.screenshot({ path: join(shots(), 'mini-player-75.png') });

    await strip.click('button[title="播放列表"]');
    await until(async () => (await state(app, MINI)).height === 420, 'the list height');
    await strip.waitForSelector('.mini-queue-row');
    const rows = await strip.$$eval('.mini-queue-row', (els) => els.map((e) => e.textContent.replace(/\s+/g, ' ').trim()));
    assert.equal(rows.length, 3);
    assert.ok(rows.some((r) => r.includes('晴天') && r.includes('周杰伦') && r.includes('00:02')), rows.join('\n'));
    assert.ok(rows.some((r) => r.startsWith('1c') && r.includes('00:01')), rows.join('\n'));
    await fit();
    await strip.screenshot({ path: join(shots(), 'mini-player-420.png') });

    await strip.click('.mini-volume-button');
    await until(async () => (await state(app, MINI)).height === 135, 'the volume height');
    await until(async () => (await strip.locator('.mini-queue').count()) === 0, 'opening the popover closes the list');
    await strip.waitForSelector('.mini-volume-popover');
    assert.equal((await strip.textContent('.mini-volume-value')).trim(), '100%');
    await fit();
    await strip.screenshot({ path: join(shots(), 'mini-player-135.png') });

    // A press on the bar's left quarter sets the volume there and sends it to the main window.
    const bar = await strip.locator('.mini-volume-bar').boundingBox();
    await strip.mouse.click(bar.x + bar.width / 4, bar.y + bar.height / 2);
    await p.recorder.waitFor((c) => c.name === 'set_volume' && Math.abs(c.body.volume - 0.25) < 0.011, { answered: true });
    assert.equal((await strip.textContent('.mini-volume-value')).trim(), '25%');

    await strip.keyboard.press('Escape');
    await until(async () => (await state(app, MINI)).height === 75, 'Escape closes the popover');

    await strip.click('button[title="显示主窗口"]');
    // Shown, then focused: the focus is asked for after the show has answered.
    await until(
      async () => (await visible(app, 'main')) && !(await visible(app, MINI)) && (await state(app, 'main')).focused,
      'the main window back and focused',
    );
    assert.ok(await state(app, MINI), 'the strip is only hidden');
  } finally {
    await stop(ctx);
  }
});

test('"关闭" and the strip\'s own close request hide both windows; the tray brings the main window back', async () => {
  let ctx;
  try {
    ctx = await started();
    const { app, p } = ctx;
    await enterMini(ctx);
    await ctx.strip.click('button[title="关闭"]');
    await until(async () => !(await visible(app, MINI)), 'the strip hidden');
    assert.equal(await visible(app, 'main'), false);
    assert.equal(app.proc.exitCode, null, 'the process lives');
    await app.host('tray-menu', { id: 'show' });
    await until(() => visible(app, 'main'), 'the main window from the tray');
    assert.equal(await visible(app, MINI), false);

    // The strip's own close request acts as its close button and keeps the window.
    await enterMini(ctx);
    await app.host('window-close-request', { label: MINI });
    await until(async () => !(await visible(app, MINI)), 'the strip hidden by its close request');
    assert.equal(await visible(app, 'main'), false);
    assert.ok(await state(app, MINI), 'the strip still exists');

    // The tray while the strip shows: the main window comes back and the strip stays.
    await app.host('tray-menu', { id: 'show' });
    await until(() => visible(app, 'main'), 'the main window');
    await enterMini(ctx);
    await app.host('tray-menu', { id: 'show' });
    await until(() => visible(app, 'main'), 'the main window beside the strip');
    assert.equal(await visible(app, MINI), true);
    assert.equal(await p.page.locator('.title-bar').count(), 1, 'the main shell is back');
  } finally {
    await stop(ctx);
  }
});

test('moving the strip stores its logical position, which the next entry uses', async () => {
  let ctx;
  try {
    ctx = await started();
    const { app, p } = ctx;
    await app.host('window-move', { label: MINI, rect: [100, 200, 400, 275] });
    await until(async () => (await p.storage(BOUNDS_KEY)) !== null, 'the stored position');
    assert.deepEqual(JSON.parse(await p.storage(BOUNDS_KEY)), { x: 100, y: 200 });

    await enterMini(ctx);
    const s = await state(app, MINI);
    assert.deepEqual([s.x, s.y], [100, 200]);
  } finally {
    await stop(ctx);
  }
});

test('a stored position off the monitor is clamped into its work area, list room kept', async () => {
  let ctx;
  try {
    ctx = await started({ seed: { [BOUNDS_KEY]: JSON.stringify({ x: 5000, y: 5000 }) } });
    const { app } = ctx;
    await until(async () => (await state(app, MINI))?.x === 1620, 'the clamped start position');
    await enterMini(ctx);
    const s = await state(app, MINI);
    assert.deepEqual([s.x, s.y], [1620, 620]);
  } finally {
    await stop(ctx);
  }
});

test('the title bar\'s close destroys the strip before the main window; the process ends with 0', async () => {
  let ctx;
  try {
    ctx = await started();
    const { app, p } = ctx;
    await p.page.click('.title-close');
    const { code } = await Promise.race([
      app.exited,
      new Promise((_, reject) => setTimeout(() => reject(new Error('the player did not exit')), 30000)),
    ]);
    assert.equal(code, 0);
    // The browser reports a request to the test after sending it: the last close can be told
    // after the process has already ended on it.
    const closeCount = () => p.recorder.calls.filter((c) => c.name === 'window-close').length;
    await until(async () => closeCount() >= 2, 'the second close in the record', 5000).catch(() => undefined);
    const calls = p.recorder.calls.filter((c) => c.kind === 'host');
    const destroyed = calls.findIndex((c) => c.name === 'window-destroy' && c.body.label === MINI);
    const closes = calls.map((c, i) => (c.name === 'window-close' ? i : -1)).filter((i) => i >= 0);
    assert.ok(destroyed >= 0, 'the strip is destroyed');
    assert.ok(closes.length >= 2 && closes[0] < destroyed && destroyed < closes.at(-1), JSON.stringify(calls.map((c) => c.name)));
  } finally {
    await ctx?.p.close();
    if (ctx) removeDir(ctx.app.home);
  }
});
