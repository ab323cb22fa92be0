// The front end in headless Chromium against a headless host: a page with the request
// recorder, the toasts it showed, security-policy violations, and storage seeded before the
// page's own scripts run.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchBrowser } from './browser.mjs';
import { RequestRecorder } from './recorder.mjs';
import { keepInFront } from './popups.mjs';

// A tone with the given tags: one second unless told otherwise, with a picture as its
// cover when `cover` names an image file.
export function makeSong(path, tags = {}, { seconds = 1, cover = null } = {}) {
  mkdirSync(dirname(path), { recursive: true });
  const meta = Object.entries(tags).flatMap(([k, v]) => ['-metadata', `${k}=${v}`]);
  const picture = cover ? ['-i', cover, '-map', '0:a', '-map', '1:v', '-c:v', 'png', '-disposition:v', 'attached_pic'] : [];
  execFileSync('/usr/bin/ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    `sine=frequency=440:duration=${seconds}`, ...picture, ...meta, path]);
  return path;
}

// A picture of one colour.
export function makeImage(path, color, size = 300) {
  mkdirSync(dirname(path), { recursive: true });
  execFileSync('/usr/bin/convert', ['-size', `${size}x${size}`, `xc:${color}`, path]);
  return path;
}

// Answers whether a command of another branch still answers "not available yet".
export async function unavailable(app, command, args) {
  const r = await app.call(command, args);
  return 'error' in r && typeof r.error === 'string' && r.error.includes('is not available yet');
}

// Resolves once the page has asked for the paths it was opened with and its requests have
// been quiet for `quietMs`.
export async function startedUp(p, quietMs = 500) {
  await p.recorder.waitForCommand('consume_pending_open_paths', { answered: true });
  await p.recorder.quiet(quietMs);
}

// Drags `paths` over the started page and drops them; resolves with the play_audio call of
// the first once it has answered.
export async function dropSongs(app, p, paths) {
  await app.host('drag-files', { label: 'main', kind: 'over', paths: [] });
  await app.host('drag-files', { label: 'main', kind: 'drop', paths });
  return p.recorder.waitFor((c) => c.name === 'play_audio' && c.body.path === paths[0], { answered: true });
}

export async function openPage(app, { seed = null, path = '/', browser, viewport = { width: 1200, height: 800 } } = {}) {
  const ownBrowser = !browser;
  const b = browser ?? (await launchBrowser());
  const context = await b.newContext({ viewport });
  // Waits without their own timeout are ceilings: generous for a loaded machine.
  context.setDefaultTimeout(60000);
  const recorder = new RequestRecorder(context);
  const page = await context.newPage();
  keepInFront(page);
  const violations = [];
  const errors = [];
  const consoleLines = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => consoleLines.push({ type: m.type(), text: m.text() }));
  await page.exposeFunction('reportViolation', (v) => violations.push(v));
  await page.addInitScript((seedValues) => {
    // Seeds once per tab, before the page's scripts; a reload keeps what the page wrote.
    if (seedValues && !sessionStorage.getItem('tavro-test-seeded')) {
      sessionStorage.setItem('tavro-test-seeded', '1');
      for (const [k, v] of Object.entries(seedValues)) localStorage.setItem(k, v);
    }
    window.__historyAtStart = history.length;
    document.addEventListener('securitypolicyviolation', (e) => window.reportViolation(`${e.violatedDirective} ${e.blockedURI}`));
    window.__toasts = [];
    new MutationObserver(() => {
      for (const el of document.querySelectorAll('.toast')) {
        if (el.dataset.seen) continue;
        el.dataset.seen = '1';
        window.__toasts.push({ type: el.dataset.type, text: el.querySelector('.toast-text')?.textContent ?? '' });
      }
    }).observe(document, { childList: true, subtree: true });
  }, seed);
  // The token URL sets the cookie and redirects to "/"; then the wanted address.
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  if (path !== '/') await page.goto(new URL(path, app.pageUrl).href);
  await page.waitForSelector('.main-shell', { state: 'attached' });
  return {
    page,
    context,
    recorder,
    violations,
    errors,
    console: consoleLines,
    toasts: () => page.evaluate(() => window.__toasts),
    async waitForToast(text, ms = 15000) {
      const deadline = Date.now() + ms;
      for (;;) {
        const t = await page.evaluate(() => window.__toasts);
        const found = t.find((x) => x.text === text);
        if (found) return found;
        if (Date.now() > deadline) throw new Error(`no toast "${text}"; got ${JSON.stringify(t)}`);
        await sleep(50);
      }
    },
    storage: (key) => page.evaluate((k) => localStorage.getItem(k), key),
    async close() {
      await context.close();
      if (ownBrowser) await b.close();
    },
  };
}
