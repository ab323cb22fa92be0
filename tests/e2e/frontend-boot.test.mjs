// The front end's boot in headless Chromium against the headless host: start-up order,
// settings restore, the fatal-error page, routing, and the recent list.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeSong, openPage, unavailable } from './lib/frontend.mjs';

let dir;
let browser;
const titles = ['Sine A', 'Sine B', 'Sine C'];

before(async () => {
  dir = tempDir('tavro-frontend-');
  for (const [i, title] of titles.entries()) makeSong(join(dir, 'src', `s${i}.mp3`), { title, artist: 'Tone', album: 'Tests' });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (dir) removeDir(dir);
});

// A fresh data folder whose library holds one folder of the three songs, scanned.
async function appWithLibrary() {
  const app = await startApp();
  const music = join(app.home, 'music');
  mkdirSync(join(music, 'sub'), { recursive: true });
  for (let i = 0; i < titles.length; i++) copyFileSync(join(dir, 'src', `s${i}.mp3`), join(music, `s${i}.mp3`));
  await app.invoke('add_library_folder', { path: music });
  const songs = await app.invoke('scan_library');
  assert.equal(songs.length, 3);
  return { app, music, songs };
}

test('the main window starts in order: paths, show, focus; cached library, then one silent scan', async () => {
  const { app } = await appWithLibrary();
  const p = await openPage(app, { browser });
  try {
    const { recorder: r } = p;
    await r.waitForCommand('scan_library', { answered: true, timeoutMs: 45000 });
    await r.quiet(1500);
    const at = (name, kind = 'invoke') => r.first(name, kind).sentAt;
    assert.ok(at('consume_pending_open_paths') < at('window-show', 'host'));
    assert.ok(at('window-show', 'host') < at('window-focus', 'host'));
    assert.equal(r.first('window-show', 'host').body.label, 'main');

    const scans = r.named('scan_library');
    assert.equal(scans.length, 1, 'exactly one scan once the page is quiet');
    const [scan] = scans;
    for (const name of ['get_library_songs_cached', 'get_library_artist_catalog', 'get_library_album_catalog',
      'get_library_folders', 'get_library_hierarchy']) {
      assert.ok(at(name) < scan.sentAt, `${name} before the scan`);
    }
    assert.ok(r.first('get_library_folders').answeredAt < scan.sentAt, 'the scan waits for the folders');
    assert.deepEqual(r.first('set_output_device').body, { deviceId: null });
    for (const name of ['get_library_folders', 'get_library_hierarchy', 'get_library_artist_catalog', 'get_library_album_catalog']) {
      assert.ok(r.named(name).some((c) => c.sentAt > scan.answeredAt), `${name} again after the scan`);
    }
    // The page names itself "main"; the only other caller is the mini player's strip, which
    // the shell makes hidden at start.
    assert.ok(r.calls.some((c) => c.window === 'main'));
    assert.ok(r.calls.every((c) => c.window === 'main' || c.window === 'mini-player'));
    assert.deepEqual(p.violations, []);
    assert.equal((await app.host('window-state', { label: 'main' })).visible, true);
  } finally {
    await p.close();
    await app.stop();
  }
});

test('stored settings of an older version are restored normalised', async () => {
  const app = await startApp();
  const seeded = {
    lyrics: { playerFontScale: '1.2' },
    desktopLyrics: { customPlayedColor: ' #ec4141 ' },
    theme: { windowMaterial: 'mica', dynamicBgType: 'flow' },
    minimizeToTray: true,
    closeToTray: false,
  };
  const p = await openPage(app, { browser, seed: { player_settings: JSON.stringify(seeded) } });
  try {
    const stored = await until(async () => {
      const s = JSON.parse(await p.storage('player_settings'));
      return typeof s.lyrics?.playerFontScale === 'number' ? s : null;
    }, 'the restore to write the settings');
    assert.equal(stored.lyrics.playerFontScale, 1);
    assert.equal(stored.desktopLyrics.customPlayedColor, '#EC4141');
    assert.equal(stored.theme.windowMaterial, 'mica');
    assert.equal(stored.theme.dynamicBgType, 'none');
    assert.equal(stored.closeToTray, false);
    assert.ok(!('minimizeToTray' in stored));
  } finally {
    await p.close();
    await app.stop();
  }
});

test('older app settings are merged over the defaults when there are no settings yet', async () => {
  const app = await startApp();
  const p = await openPage(app, { browser, seed: { app_settings: JSON.stringify({ closeToTray: true }) } });
  try {
    const stored = await until(async () => JSON.parse(await p.storage('player_settings')), 'player_settings');
    assert.equal(stored.closeToTray, true);
    assert.equal(stored.lyrics.playerFontScale, 1);
    assert.equal(stored.theme.mode, 'light');
  } finally {
    await p.close();
    await app.stop();
  }
});

test('an unhandled rejection brings up the error page, its text shown as text', async () => {
  const app = await startApp();
  const p = await openPage(app, { browser });
  try {
    await p.page.evaluate(() => {
      Promise.reject(new Error('<b>x</b>'));
    });
    const card = await p.page.waitForSelector('.fatal-error-card');
    const text = await card.textContent();
    assert.ok(text.includes('未处理的异步错误'));
    assert.ok(text.includes('应用启动时发生异常。请把下面的错误信息反馈给开发者。'));
    assert.ok((await card.$eval('pre', (e) => e.textContent)).includes('<b>x</b>'));
    assert.equal(await card.$('b'), null);
    assert.ok((await p.storage('tavro_last_fatal_error')).startsWith('未处理的异步错误\n\nError: <b>x</b>'));
    assert.equal(await p.page.$('.main-shell'), null, 'the page replaces the interface');
    await sleep(200);
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
    await app.stop();
  }
});

test('an artist view without a filter is replaced by the address of all songs; a reload keeps a route', async () => {
  const app = await startApp();
  const p = await openPage(app, { browser, path: '/?view=artist' });
  try {
    await until(async () => (await p.page.evaluate(() => location.pathname + location.search)) === '/', 'the address to become /');
    const [now, atStart] = await p.page.evaluate(() => [history.length, window.__historyAtStart]);
    assert.equal(now, atStart, 'replaced, not pushed');
    await p.page.goto(new URL('/settings', app.pageUrl).href);
    await p.page.reload();
    await p.page.waitForSelector('.page-settings', { state: 'attached' });
    assert.equal(new URL(p.page.url()).pathname, '/settings');
  } finally {
    await p.close();
    await app.stop();
  }
});

test('the recent list takes the back end history in whole seconds, in its order', async (t) => {
  const { app, songs } = await appWithLibrary();
  try {
    for (const c of ['add_to_history', 'get_recent_history']) {
      const args = c === 'add_to_history' ? { songPath: songs[0].path } : { limit: 1 };
      if (await unavailable(app, c, args)) return t.skip(`${c} is not available yet`);
    }
    await sleep(1100);
    await app.invoke('add_to_history', { songPath: songs[1].path });
    const history = await app.invoke('get_recent_history', { limit: 200 });
    assert.equal(history.length, 2);
    const p = await openPage(app, { browser, path: '/recent' });
    try {
      const catalog = await p.recorder.waitForCommand('get_recent_album_catalog');
      assert.deepEqual(catalog.body.recentEntries,
        history.map((e) => ({ songPath: e.songPath, playedAt: Math.floor(e.playedAt / 1000) })));
      // The page lists them in that order, newest first.
      const rows = () => p.page.locator('.song-row').evaluateAll((els) => els.map((e) => e.dataset.path));
      await until(async () => (await rows()).join() === history.map((e) => e.songPath).join(), 'the rows in the history order');
    } finally {
      await p.close();
    }
  } finally {
    await app.stop();
  }
});

test('a legacy recent list of 300 entries is imported whole, in seconds, once', async (t) => {
  const { app, songs } = await appWithLibrary();
  const base = 1_700_000_000_999;
  const legacy = Array.from({ length: 300 }, (_, i) => ({ path: songs[i % 3].path, playedAt: base - i * 1000 }));
  const p = await openPage(app, { browser, seed: { player_history: JSON.stringify(legacy) } });
  try {
    const imported = await p.recorder.waitForCommand('import_recent_history', { answered: true });
    const asked = p.recorder.named('get_recent_history');
    assert.equal(asked.length, 1);
    assert.deepEqual(asked[0].body, { limit: 200 });
    assert.ok(asked[0].sentAt < imported.sentAt);
    assert.equal(p.recorder.named('import_recent_history').length, 1);
    assert.deepEqual(imported.body.entries,
      legacy.map((e) => ({ songPath: e.path, playedAt: Math.floor(e.playedAt / 1000) })));
    if (typeof imported.answer?.error === 'string' && imported.answer.error.includes('is not available yet')) {
      assert.notEqual(await p.storage('player_history'), null, 'kept for the next start');
      return t.skip('import_recent_history is not available yet');
    }
    assert.deepEqual(imported.answer, { ok: null });
    await until(async () => (await p.storage('player_history')) === null, 'player_history to go');
  } finally {
    await p.close();
    await app.stop();
  }
});
