// The run-time windows in headless Chromium against the headless host: a window created from
// the main page gets its options and a page of its own, that page gets its moves and close
// requests, and it closes when the window goes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { openPage } from './lib/frontend.mjs';

let browser;
let app;

before(async () => {
  browser = await launchBrowser();
  app = await startApp();
});

after(async () => {
  await app?.stop();
  await browser?.close();
});

const LYRICS = {
  url: '/', title: 'Tavro Desktop Lyrics', width: 900, height: 280, minWidth: 520, minHeight: 160,
  visible: false, decorations: false, transparent: true, shadow: false, skipTaskbar: true,
  alwaysOnTop: true, focusable: true, center: true,
};

// The main page, with the host module's window functions reachable in it and in its popups.
async function mainPage() {
  const p = await openPage(app, { browser });
  await p.context.addInitScript(() => { window.__tavroTestHooks = true; });
  await p.page.reload();
  await p.page.waitForFunction(() => window.__tavroHostModule);
  return p;
}

// Creates the window from the main page; resolves with the page opened for it. `beforeLoad`
// runs while that page's document is held back, before the page can change its window.
async function create(p, label, options, beforeLoad) {
  const ofLabel = (url) => url.searchParams.get('label') === label;
  let release;
  const released = new Promise((r) => (release = r));
  const hold = async (route) => {
    await released;
    await route.continue();
  };
  if (beforeLoad) await p.context.route(ofLabel, hold);
  const opened = p.context.waitForEvent('page');
  try {
    await p.page.evaluate(([l, o]) => window.__tavroHostModule.createWindow(l, o).then(() => null), [label, options]);
    if (beforeLoad) await beforeLoad();
  } catch (e) {
    opened.catch(() => undefined);
    throw e;
  } finally {
    release();
  }
  const page = await opened;
  if (beforeLoad) await p.context.unroute(ofLabel, hold);
  await page.waitForFunction(() => window.__tavroHostModule);
  return page;
}

const state = (label) => app.host('window-state', { label });

test('a created window has its options and its own page, which gets its moves and close requests', async () => {
  const p = await mainPage();
  try {
    assert.deepEqual(await p.page.evaluate(() => window.__tavroHostModule.availableMonitors()), [{
      name: 'Virtual-1', position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 },
      workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } }, scaleFactor: 1,
    }]);
    // The window as created: its page, once loaded, applies settings of its own.
    let s;
    const lyrics = await create(p, 'desktop-lyrics', LYRICS, async () => (s = await state('desktop-lyrics')));
    assert.equal(new URL(lyrics.url()).searchParams.get('label'), 'desktop-lyrics');
    assert.deepEqual(
      { title: s.title, x: s.x, y: s.y, width: s.width, height: s.height, minSize: s.minSize, maxSize: s.maxSize },
      { title: 'Tavro Desktop Lyrics', x: 510, y: 380, width: 900, height: 280, minSize: { width: 520, height: 160 }, maxSize: null });
    assert.deepEqual(
      [s.visible, s.decorations, s.transparent, s.shadow, s.skipTaskbar, s.topmost, s.focusable],
      [false, false, true, false, true, true, true]);
    const again = await p.page.evaluate((o) => window.__tavroHostModule.createWindow('desktop-lyrics', o).then(() => 'created', (e) => e), LYRICS);
    assert.equal(again, 'window `desktop-lyrics` already exists');

    // Moves reach the window's own page, the user's and its own, in physical pixels.
    await lyrics.evaluate(async () => {
      window.__moves = [];
      await window.__tavroHostModule.getCurrentWindow().onMoved((m) => window.__moves.push(JSON.stringify(m)));
    });
    assert.deepEqual(await app.host('window-move', { label: 'desktop-lyrics', rect: [100, 50, 1000, 330] }), [100, 50, 1000, 330]);
    await lyrics.evaluate(() => window.__tavroHostModule.getCurrentWindow().setPosition({ x: 10, y: 20 }, 'physical'));
    const moves = await until(async () => {
      const m = await lyrics.evaluate(() => window.__moves);
      return m.includes('{"x":10,"y":20}') && m;
    }, 'the moves');
    assert.ok(moves.indexOf('{"x":100,"y":50}') >= 0 && moves.indexOf('{"x":100,"y":50}') < moves.indexOf('{"x":10,"y":20}'), moves.join(' '));
    assert.deepEqual(await lyrics.evaluate(() => window.__tavroHostModule.getCurrentWindow().outerPosition()), { x: 10, y: 20 });

    // With a close handler the request only reaches the page.
    await lyrics.evaluate(async () => {
      window.__closeRequests = 0;
      await window.__tavroHostModule.getCurrentWindow().onCloseRequested(() => window.__closeRequests++);
    });
    assert.equal((await state('desktop-lyrics')).holdClose, true);
    await app.host('window-close-request', { label: 'desktop-lyrics' });
    await until(() => lyrics.evaluate(() => window.__closeRequests === 1), 'the close request');
    // The page's own close is a request as well.
    await p.page.evaluate(() => window.__tavroHostModule.getWindow('desktop-lyrics').close());
    await until(() => lyrics.evaluate(() => window.__closeRequests === 2), 'the page\'s close request');
    assert.ok(await state('desktop-lyrics'), 'held: the window stays');

    // Destroyed from elsewhere, the window's page closes.
    const closed = lyrics.waitForEvent('close');
    assert.equal(await app.host('window-destroy', { label: 'desktop-lyrics' }), null);
    await closed;
    assert.equal(await state('desktop-lyrics'), null);
    assert.equal(await p.page.evaluate(() => window.__tavroHostModule.findWindow('desktop-lyrics')), null);
  } finally {
    // A failure above leaves no window for the next test.
    if (await state('desktop-lyrics').catch(() => null)) await app.host('window-destroy', { label: 'desktop-lyrics' });
    await p.close();
  }
});

test('logical requests follow the monitor scale; a close request without a handler closes; destroy closes the page', async () => {
  const p = await mainPage();
  try {
    await app.host('monitors-set', { monitors: [{
      name: 'HiDPI', position: { x: 0, y: 0 }, size: { width: 3840, height: 2160 },
      workArea: { position: { x: 0, y: 0 }, size: { width: 3840, height: 2080 } }, scaleFactor: 2,
    }] });
    // The shell makes its strip hidden at start; this test wants one without a page, which
    // only it acts on.
    await until(async () => (await state('mini-player')) !== null, 'the shell to make its strip');
    // The page loaded twice, and the second start may make its strip again after the first
    // one's was destroyed: the test's own is made once no start makes one any more.
    await until(async () => {
      await app.host('window-destroy', { label: 'mini-player' }).catch(() => null);
      try {
        await app.host('window-create', { label: 'mini-player', title: 'Tavro Mini Player', width: 300, height: 75, x: 40, y: 30 });
        return true;
      } catch (e) {
        if (/already exists/.test(String(e.message))) return false;
        throw e;
      }
    }, 'a strip of the test\'s own', 30000, 200);
    const s = await state('mini-player');
    assert.deepEqual([s.x, s.y, s.width, s.height, s.scaleFactor], [80, 60, 600, 150, 2]);
    const after = await p.page.evaluate(async () => {
      const w = await window.__tavroHostModule.findWindow('mini-player');
      await w.setMinSize({ width: 300, height: 420 });
      await w.setMaxSize({ width: 300, height: 420 });
      await w.setSize({ width: 300, height: 420 }, 'logical');
      await w.setIgnoreCursorEvents(true);
      await w.setFocusable(false);
      return [await w.outerSize(), await w.scaleFactor(), (await w.currentMonitor()).name];
    });
    assert.deepEqual(after, [{ width: 600, height: 840 }, 2, 'HiDPI']);
    const t = await state('mini-player');
    assert.deepEqual([t.minSize, t.maxSize, t.ignoreCursorEvents, t.focusable],
      [{ width: 300, height: 420 }, { width: 300, height: 420 }, true, false]);
    await app.host('window-close-request', { label: 'mini-player' });
    assert.equal(await state('mini-player'), null);

    const mini = await create(p, 'mini-player', { title: 'Tavro Mini Player', width: 300, height: 75 });
    const closed = mini.waitForEvent('close');
    await p.page.evaluate(async () => (await window.__tavroHostModule.findWindow('mini-player')).destroy());
    await closed;
    assert.equal(await state('mini-player'), null);
    // Destroying a window that is gone does nothing.
    await p.page.evaluate(() => window.__tavroHostModule.getWindow('mini-player').destroy());
    assert.ok(await state('main'), 'the main window stays');
  } finally {
    await p.close();
  }
});

test('a close hold goes with the page that took it; a page that listens again holds again; two tabs each hold', async () => {
  const p = await mainPage();
  try {
    const held = async () => (await state('desktop-lyrics'))?.holdClose === true;
    // Shown first, so that a held request shows by the lyrics page hiding the window.
    const heldRequest = async () => {
      await app.host('window-show', { label: 'desktop-lyrics' });
      await app.host('window-close-request', { label: 'desktop-lyrics' });
      await until(async () => (await state('desktop-lyrics'))?.visible === false, 'the page to take the close request', 30000);
    };
    let lyrics = await create(p, 'desktop-lyrics', LYRICS);
    // The lyrics page holds its close on its own.
    await until(held, 'the lyrics page to hold', 30000);

    // Reloaded as a page that does not listen: the old page's hold went with it.
    const quiet = (url) => url.searchParams.get('label') === 'desktop-lyrics';
    await lyrics.route(quiet, (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><title>quiet</title>' }));
    await lyrics.reload();
    await until(async () => !(await held()), 'the old page\'s hold to go', 30000);
    // Loaded again with the page's own script, it listens and holds again.
    await lyrics.unroute(quiet);
    await lyrics.reload();
    await lyrics.waitForFunction(() => window.__tavroHostModule);
    await until(held, 'the new page to hold', 30000);
    await heldRequest();
    assert.ok(await state('desktop-lyrics'), 'held: the window stays');

    // Quiet again: a close request closes the window.
    await lyrics.route(quiet, (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><title>quiet</title>' }));
    await lyrics.reload();
    await until(async () => !(await held()), 'the hold to go again', 30000);
    await app.host('window-close-request', { label: 'desktop-lyrics' });
    assert.equal(await state('desktop-lyrics'), null);
    await lyrics.close();

    // Two tabs of the label: the close stays held while either is open.
    lyrics = await create(p, 'desktop-lyrics', LYRICS);
    await until(held, 'the first tab to hold', 30000);
    const second = await p.context.newPage();
    const secondHolds = second.waitForResponse((r) => r.url().endsWith('/host/window-hold-close') &&
      r.request().postDataJSON()?.hold === true);
    await second.goto(new URL('/?label=desktop-lyrics', p.page.url()).href);
    assert.deepEqual(await (await secondHolds).json(), { ok: null });
    await lyrics.close();
    await heldRequest();
    assert.ok(await state('desktop-lyrics'), 'held by the second tab');
    await second.route(quiet, (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><title>quiet</title>' }));
    await second.reload();
    await until(async () => !(await held()), 'the hold to go with the last tab', 30000);
    await app.host('window-close-request', { label: 'desktop-lyrics' });
    assert.equal(await state('desktop-lyrics'), null);
  } finally {
    await p.close();
  }
});
