// The embedded page in headless Chromium against the headless host.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, spawnBinary, tempDir, App, APP_ID, until } from './lib/harness.mjs';
import { launchBrowser, launchPersistent } from './lib/browser.mjs';
import { decodePng } from './lib/png.mjs';
import { RequestRecorder } from './lib/recorder.mjs';
import { windowPage } from './lib/popups.mjs';

const SHOTS = process.env.TAVRO_SCREENSHOTS ?? join(tempDir('tavro-shots-'));

test('the page mounts, shows the main window and reaches the back end under the security policy', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    assert.equal((await app.host('window-state', { label: 'main' })).visible, false);
    const context = await browser.newContext();
    const recorder = new RequestRecorder(context);
    const page = await context.newPage();
    const violations = [];
    await page.exposeFunction('reportViolation', (v) => violations.push(v));
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (e) => window.reportViolation(`${e.violatedDirective} ${e.blockedURI}`));
    });
    const entries = [];
    page.on('response', (r) => { if (new URL(r.url()).pathname === '/') entries.push(r); });
    await page.goto(`${app.pageUrl}?token=${app.token}`);
    assert.equal(new URL(page.url()).search, '', 'the token leaves the address');
    await page.waitForSelector('.main-shell');
    // The page reaches the back end: its start restore chooses the output device.
    const device = await recorder.waitFor((c) => c.name === 'set_output_device', { answered: true });
    assert.deepEqual(device.answer, { ok: null });
    // The page showed and focused its window once mounted.
    const shownAndFocused = (s) => s.visible && s.focused;
    for (let i = 0; i < 750 && !shownAndFocused(await app.host('window-state', { label: 'main' })); i++) await sleep(20);
    const state = await app.host('window-state', { label: 'main' });
    assert.equal(state.visible, true);
    assert.equal(state.focused, true);

    const entry = entries.at(-1);
    const headers = await entry.allHeaders();
    assert.equal(headers['referrer-policy'], 'no-referrer');
    const csp = headers['content-security-policy'];
    const directives = csp.split('; ').map((d) => d.split(' ')[0]);
    assert.deepEqual(directives, ['default-src', 'img-src', 'script-src', 'style-src', 'font-src', 'connect-src']);
    assert.ok(csp.endsWith(';'));
    // One hash per served script, each the digest of the file as served.
    const scripts = await page.$$eval('script[src]', (s) => s.map((e) => e.getAttribute('src')));
    assert.ok(scripts.length > 0);
    for (const src of scripts) {
      const body = await (await fetch(new URL(src, app.url), { headers: app.headers() })).arrayBuffer();
      const hash = createHash('sha256').update(Buffer.from(body)).digest('base64');
      assert.ok(csp.includes(`'sha256-${hash}'`), src);
    }
    // The entry's style carries this serving's nonce, fresh each time.
    const html = await entry.text();
    const nonce = /nonce="([^"]+)"/.exec(html)[1];
    assert.ok(csp.includes(`'nonce-${nonce}'`));
    const again = await fetch(app.url, { headers: app.headers() });
    assert.notEqual(/nonce="([^"]+)"/.exec(await again.text())[1], nonce);
    assert.deepEqual(violations, []);

    // A reload on a route of the page shows the page again; a missing file stays missing.
    const route = await page.goto(new URL('/settings', app.pageUrl).href);
    assert.equal(route.status(), 200);
    assert.match(route.headers()['content-security-policy'], /nonce-/);
    assert.equal((await fetch(new URL('/assets/none.js', app.url), { headers: app.headers() })).status, 404);

    // Local files come through the asset route.
    const cover = join(app.home, 'cover.png');
    writeFileSync(cover, readFileSync(new URL('../../ui/public/favicon.svg', import.meta.url)));
    const asset = await page.evaluate(async (p) => (await fetch(`/asset?path=${encodeURIComponent(p)}`)).status, cover);
    assert.equal(asset, 200);
    const missing = await page.evaluate(async () => (await fetch('/asset?path=relative.png')).status);
    assert.equal(missing, 404);
  } finally {
    await browser.close();
    await app.stop();
  }
});

test('events reach the page, to every window or to one label only', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    const ctx = await browser.newContext();
    const main = await ctx.newPage();
    await main.goto(`${app.pageUrl}?token=${app.token}`);
    // The strip's page is the one the main page opens for the window it creates.
    const mini = await windowPage(ctx, 'mini-player', 30000);
    for (const p of [main, mini]) {
      await p.waitForSelector('.main-shell, .mini-player-window', { state: 'attached' });
      await p.evaluate(() => { window.got = []; });
    }
    // The host module is part of the bundle; its listeners are reached through the event
    // stream, which a page opens with EventSource exactly as the module does.
    for (const p of [main, mini]) {
      await p.evaluate((label) => new Promise((resolve) => {
        const es = new EventSource(`/events?window=${label}`);
        es.onopen = () => resolve();
        es.onmessage = (m) => window.got.push(JSON.parse(m.data));
      }), p === main ? 'main' : 'mini-player');
    }
    await sleep(100);
    await app.host('event-emit', { event: 'to-all', payload: { n: 1 } }, { window: 'mini-player' });
    await app.host('event-emit', { event: 'to-mini', payload: 2, target: 'mini-player' });
    const got = async (p) => (await p.evaluate(() => window.got)).map((e) => e.event);
    // Delivered over the streams in their own time on a loaded machine.
    await until(async () => (await got(mini)).includes('to-mini') && (await got(main)).includes('to-all'), 'the events', 30000);
    await sleep(300);
    assert.deepEqual((await got(main)).filter((e) => e.startsWith('to-')), ['to-all']);
    assert.deepEqual((await got(mini)).filter((e) => e.startsWith('to-')), ['to-all', 'to-mini']);
    await assert.rejects(app.host('event-emit', { event: 'x' }, { window: 'intruder' }), /not part of the configuration/);
  } finally {
    await browser.close();
    await app.stop();
  }
});

test('a page of another origin cannot call a command or a window operation', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  const other = http.createServer((req, res) => { res.setHeader('Content-Type', 'text/html'); res.end('<p>other</p>'); });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  try {
    const ctx = await browser.newContext();
    const page = await ctx.newPage();
    // The user's browser holds the token cookie of the app...
    const shown = page.waitForEvent('console', { predicate: (m) => m.text() === 'tavro: window shown', timeout: 60000 });
    await page.goto(`${app.pageUrl}?token=${app.token}`);
    await page.waitForSelector('.main-shell');
    // The page shows its window once its start-up calls have answered, which a loaded machine
    // may do after the shell is drawn: hidden before that, the page would show it again.
    await shown;
    await app.host('window-hide', { label: 'main' });
    // ...and a foreign page tries to use it.
    await page.goto(`http://127.0.0.1:${other.address().port}/`);
    const tries = await page.evaluate(async (base) => {
      const out = [];
      for (const [path, mode] of [['host/window-show', 'cors'], ['host/window-show', 'no-cors'], ['invoke/set_mini_boundary_enabled', 'no-cors']]) {
        try {
          const r = await fetch(base + path, { method: 'POST', mode, credentials: 'include', body: '{"label":"main","enabled":true}', headers: mode === 'cors' ? { 'Content-Type': 'application/json' } : {} });
          out.push(r.type === 'opaque' ? 'opaque' : r.status);
        } catch (e) {
          out.push('refused');
        }
      }
      return out;
    }, app.pageUrl);
    assert.ok(!tries.includes(200), JSON.stringify(tries));
    assert.equal((await app.host('window-state', { label: 'main' })).visible, false);
  } finally {
    other.close();
    await browser.close();
    await app.stop();
  }
});

test('the skeleton shows its colours in the light and the dark scheme', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  mkdirSync(SHOTS, { recursive: true });
  try {
    const expected = {
      light: { side: '#fafafa', content: '#ffffff', footer: '#ffffff' },
      dark: { side: '#161616', content: '#121212', footer: '#121212' },
    };
    for (const scheme of ['light', 'dark']) {
      // Scripts off: the skeleton stays, as it stands before the application mounts.
      const ctx = await browser.newContext({ colorScheme: scheme, javaScriptEnabled: false, viewport: { width: 1200, height: 800 } });
      const page = await ctx.newPage();
      await page.goto(`${app.pageUrl}?token=${app.token}`);
      await page.addStyleTag({ content: '*{animation:none!important}' }).catch(() => {});
      const file = join(SHOTS, `skeleton-${scheme}.png`);
      const png = decodePng(await page.screenshot({ path: file }));
      assert.equal(png.hex(8, 400), expected[scheme].side, `${scheme} sidebar`);
      assert.equal(png.hex(215, 400), expected[scheme].content, `${scheme} content`);
      assert.equal(png.hex(400, 760), expected[scheme].footer, `${scheme} footer`);
      await ctx.close();
    }
  } finally {
    await browser.close();
    await app.stop();
  }
});

// Starts without --port so that the recorded port (and with it the page's origin) is kept.
async function startKeepingPort(home) {
  const { proc, out, exited } = spawnBinary(['--headless'], { home });
  const bridgePath = join(home, '.local', 'share', APP_ID, 'bridge.json');
  for (let i = 0; i < 600; i++) {
    if (existsSync(bridgePath)) {
      try { return new App({ home, proc, out, exited, bridge: JSON.parse(readFileSync(bridgePath, 'utf8')) }); } catch { /* being written */ }
    }
    await sleep(25);
  }
  throw new Error(`no bridge.json: ${out.stderr}`);
}

test('settings written by the page survive a restart of the program', async () => {
  const home = tempDir();
  const profile = tempDir('tavro-profile-');
  let app = await startKeepingPort(home);
  const first = app.pageUrl;
  let ctx = await launchPersistent(profile);
  try {
    const page = await ctx.newPage();
    await page.goto(`${app.pageUrl}?token=${app.token}`);
    await page.waitForSelector('.main-shell');
    await page.evaluate(() => localStorage.setItem('settings', JSON.stringify({ volume: 0.4 })));
  } finally {
    await ctx.close();
    await app.stop();
  }
  app = await startKeepingPort(home);
  ctx = await launchPersistent(profile);
  try {
    assert.equal(app.pageUrl, first, 'the host name and port (the origin) are kept');
    const page = await ctx.newPage();
    await page.goto(`${app.pageUrl}?token=${app.token}`);
    await page.waitForSelector('.main-shell');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('settings'))), { volume: 0.4 });
  } finally {
    await ctx.close();
    await app.stop();
    rmSync(profile, { recursive: true, force: true });
  }
});
