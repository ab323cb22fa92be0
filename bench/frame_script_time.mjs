// Script time per animation frame of the main window in headless Chromium, for the benches
// that play a song: each frame's script time is the thread time of the renderer main thread's
// top-level script tasks (timers, animation-frame callbacks, event and fetch handlers,
// microtasks) that start between two frame starts of a Chromium trace. The scrolling benches
// take each frame's whole main-thread time (script, style, layout, paint): every top-level
// task of that thread.
import { setTimeout as sleep } from 'node:timers/promises';
import { keepInFront } from '../tests/e2e/lib/popups.mjs';

const SCRIPT_EVENTS = new Set(['FunctionCall', 'TimerFire', 'FireAnimationFrame', 'EventDispatch', 'RunMicrotasks',
  'EvaluateScript', 'v8.callFunction', 'v8.run', 'XHRReadyStateChange', 'HandlePostMessage', 'V8.Execute']);

const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline.frame'];
// With the tasks that hold each piece of work (RunTask), so that no work falls between them.
export const TASK_TRACE_CATEGORIES = [...TRACE_CATEGORIES, 'disabled-by-default-devtools.timeline'];

// Per-frame milliseconds of a trace of the page's renderer: script only, or with
// `{ allTasks: true }` every task of the main thread.
// With `{ frameId }` (a page's main frame) only that page's frames count, and in them its own
// script and the thread's script that names no page: a popup shares the thread of its opener
// in Chromium, but has a process of its own in the desktop host.
export function framesOf(trace, { allTasks = false, frameId } = {}) {
  const events = JSON.parse(trace.toString('utf8')).traceEvents;
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain'
    && events.some((f) => f.pid === e.pid && f.name === 'FireAnimationFrame'));
  if (!main) throw new Error('no renderer main thread with animation frames in the trace');
  const own = events.filter((e) => e.pid === main.pid && e.tid === main.tid);
  const begins = own.filter((e) => e.name === 'BeginMainThreadFrame').sort((a, b) => a.ts - b.ts);
  const ofPage = (e) => frameId === undefined || !e.args?.data?.frame || e.args.data.frame === frameId;
  let tree;
  if (frameId !== undefined) {
    // The page's layer tree is the one whose frame begins before its animation frames.
    const votes = new Map();
    let b = 0;
    for (const e of own.filter((x) => x.name === 'FireAnimationFrame' && x.args?.data?.frame === frameId).sort((x, y) => x.ts - y.ts)) {
      while (b + 1 < begins.length && begins[b + 1].ts <= e.ts) b++;
      const id = begins[b]?.args?.layerTreeId;
      votes.set(id, (votes.get(id) ?? 0) + 1);
    }
    tree = [...votes].sort((x, y) => y[1] - x[1])[0]?.[0];
  }
  const starts = begins.filter((e) => tree === undefined || e.args?.layerTreeId === tree).map((e) => e.ts);
  // Top-level events only (nested ones are inside them), each with its thread time:
  // the processor time the thread spent, which the other processes of a busy machine do not
  // stretch.
  const top = [];
  let end = -Infinity;
  const counted = (x) => x.ph === 'X' && x.dur > 0 && (allTasks || SCRIPT_EVENTS.has(x.name)) && ofPage(x);
  for (const e of own.filter(counted).sort((a, b) => a.ts - b.ts || b.dur - a.dur)) {
    if (e.ts < end) continue;
    top.push({ ts: e.ts, ms: (e.tdur ?? e.dur) / 1000 });
    end = e.ts + e.dur;
  }
  const frames = new Array(Math.max(0, starts.length - 1)).fill(0);
  let f = 0;
  for (const e of top) {
    while (f + 1 < starts.length && starts[f + 1] <= e.ts) f++;
    if (e.ts >= starts[0] && f < frames.length) frames[f] += e.ms;
  }
  return frames;
}

// Per second of a trace: the renderer main thread's frames (BeginMainThreadFrame), style
// recalculations (UpdateLayoutTree), layouts and paints.
export function renderRates(trace, seconds) {
  const events = JSON.parse(trace.toString('utf8')).traceEvents;
  const mains = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
    .map((e) => `${e.pid}:${e.tid}`));
  const count = (name) => events.filter((e) => e.name === name && mains.has(`${e.pid}:${e.tid}`) && e.ph !== 'E').length / seconds;
  return { frames: count('BeginMainThreadFrame'), styles: count('UpdateLayoutTree'), layouts: count('Layout'), paints: count('Paint') };
}

// Traces `page` for `seconds` and prints its render rates.
export async function measureRates(browser, page, what, seconds) {
  await browser.startTracing(page, { categories: TRACE_CATEGORIES });
  await sleep(seconds * 1000);
  const r = renderRates(await browser.stopTracing(), seconds);
  console.log(`${what}: per second ${r.frames.toFixed(1)} main-thread frames, ${r.styles.toFixed(1)} style ` +
    `recalculations, ${r.layouts.toFixed(1)} layouts, ${r.paints.toFixed(1)} paints`);
}

export const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

// Traces `page` while `during` runs (by default `seconds` of waiting) and prints the frame
// figures against the goal for the 95th percentile.
// With `ownPage`, the page's own frames are reported too (see framesOf).
export async function measure(browser, page, what, goal, { seconds, during = async () => sleep(seconds * 1000), ownPage = false }) {
  let frameId;
  if (ownPage) {
    const cdp = await page.context().newCDPSession(page);
    frameId = (await cdp.send('Page.getFrameTree')).frameTree.frame.id;
    await cdp.detach();
  }
  await browser.startTracing(page, { categories: TRACE_CATEGORIES });
  await during();
  const trace = await browser.stopTracing();
  let noFrames = false;
  const framesOrNone = (opts) => {
    try {
      return framesOf(trace, opts);
    } catch {
      // A page that runs nothing on animation frames.
      noFrames = true;
      return [];
    }
  };
  const report = (frames, label) => frames.length === 0 ? console.log(`${label}: no animation frames`) : console.log(`${label}: script time per animation frame over ${frames.length} frames: median ` +
    `${quantile(frames, 0.5).toFixed(2)} ms, 95th percentile ${quantile(frames, 0.95).toFixed(2)} ms, ` +
    `max ${Math.max(...frames).toFixed(2)} ms (goal < ${goal} ms at the 95th percentile)`);
  report(framesOrNone(), ownPage ? `${what}, the whole renderer thread` : what);
  if (ownPage && !noFrames) report(framesOrNone({ frameId }), `${what}, its own frames`);
}

// The main window with the footer pinned, `song` dropped on it once its start-up is through.
export async function pageWithDroppedSong(browser, app, song) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => localStorage.setItem('footer_pinned', 'true'));
  const page = await context.newPage();
  keepInFront(page);
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  await page.waitForSelector('.main-shell', { state: 'attached' });
  // The page takes drops once its start-up is through.
  await sleep(3000);
  await app.host('drag-files', { label: 'main', kind: 'drop', paths: [song] });
  return { context, page };
}
