// The ends of tracks and the files that cannot play, in headless Chromium against the
// headless host on a private PulseAudio null sink: a queue moves on in a background tab that
// draws no frames, failed songs are passed over with a toast and no listen, and a queue of
// only missing files stops instead of spinning.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { PulseServer } from './lib/pulse.mjs';
import { dropSongs, makeSong, openPage, startedUp } from './lib/frontend.mjs';
import { sqlite, q } from './lib/seeded.mjs';

let dir;
let pulse = null;
let skipReason = null;
let browser;
const apps = [];

before(async () => {
  dir = tempDir('tavro-frontend-track-end-');
  const started = await PulseServer.start(dir);
  if (started.skip) {
    skipReason = started.skip;
    console.log(`# skipping the track-end tests: ${skipReason}`);
    return;
  }
  pulse = started;
  browser = await launchBrowser();
});

after(async () => {
  await Promise.all([...apps.map((a) => a.stop()), browser?.close()]);
  await pulse?.stop();
  if (dir) removeDir(dir);
});

const skipped = (t) => (skipReason ? (t.skip(skipReason), true) : false);

// A player whose library holds a song of `seconds` for each title, titled and named after it.
async function libraryApp(names, seconds) {
  const home = tempDir();
  const music = join(home, 'music');
  for (const name of names) makeSong(join(music, `${name}.mp3`), { title: name }, { seconds });
  const app = await startApp({ home, env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
  apps.push(app);
  await app.invoke('add_library_folder', { path: music });
  await app.invoke('scan_library');
  const song = (name) => join(music, `${name}.mp3`);
  await pulse.warmUp(app, { path: song(names[0]), title: names[0], artist: '', album: '', cover: '', duration: seconds });
  const historyRows = (titles) => Number(sqlite(join(app.dataDir, 'library.db'),
    `SELECT COUNT(*) FROM play_history WHERE event = 'play' AND song_path IN (${titles.map(song).map(q).join(',')})`));
  return { app, song, historyRows };
}

const invokes = (p, name, from = 0) => p.recorder.calls.slice(from).filter((c) => c.kind === 'invoke' && c.name === name);
const errorToasts = async (p) => (await p.toasts()).filter((x) => x.type === 'error').map((x) => x.text);

// The library's list with the song `title` double-clicked (the list, sorted by title, becomes
// the queue); `spoil` changes the files once the list is shown (the page's start-up scan would
// drop a missing song); `from` counts the calls before the click.
async function playFromList(app, title, spoil) {
  const p = await openPage(app, { browser });
  await startedUp(p, 800);
  const row = p.page.locator('.song-row', { has: p.page.locator('.song-title', { hasText: title }) });
  await row.waitFor({ timeout: 40000 });
  await p.recorder.quiet(1000);
  spoil();
  const from = p.recorder.calls.length;
  await row.dblclick();
  return { p, from };
}

describe('the end of a track', () => {
  test('a queue of three 4 s songs goes on in a background tab: 3 changes before its first timer could run, no listen longer than its song', async (t) => {
    if (skipped(t)) return;
    const home = tempDir();
    const short = ['One', 'Two', 'Three'].map((n) => makeSong(join(home, 'short', `${n}.mp3`), { title: n }, { seconds: 4 }));
    const app = await startApp({ home, env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
    apps.push(app);
    await pulse.warmUp(app, { path: short[0], title: 'One', artist: '', album: '', cover: '', duration: 4 });
    const p = await openPage(app, { browser });
    try {
      await startedUp(p);
      await dropSongs(app, p, short);
      const { page, recorder } = p;
      // Headless Chromium keeps every tab visible and drawing; the page is put in a background
      // tab's state by hand: hidden, no animation frames, timers at most once a minute (as
      // Chromium runs them in a tab hidden for some minutes).
      await page.evaluate(() => {
        const { setTimeout: later, setInterval: every } = window;
        window.requestAnimationFrame = () => 0;
        window.setTimeout = (fn, ms, ...rest) => later(fn, Math.max(Number(ms) || 0, 60000), ...rest);
        window.setInterval = (fn, ms, ...rest) => every(fn, Math.max(Number(ms) || 0, 60000), ...rest);
        Object.defineProperty(document, 'visibilityState', { get: () => 'hidden' });
        Object.defineProperty(document, 'hidden', { get: () => true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      const from = recorder.calls.length;
      const hiddenAt = Date.now();
      // The tab's timers run a minute late: three changes sooner than that came from the back
      // end's track ends, however slow a loaded machine makes each start.
      await until(() => invokes(p, 'play_audio', from).length >= 3, 'three song changes', 55000);
      const changes = invokes(p, 'play_audio', from);
      assert.ok(changes[2].sentMs - hiddenAt < 60000, `the third change came ${changes[2].sentMs - hiddenAt} ms after hiding`);
      // One after the other, in the queue's order.
      const order = invokes(p, 'play_audio').map((c) => c.body.path);
      for (let i = 1; i < order.length; i++) assert.equal(order[i], short[(short.indexOf(order[i - 1]) + 1) % 3]);
      for (const c of invokes(p, 'record_play')) {
        assert.ok(c.body.payload.listenedMs <= c.body.payload.durationMs, JSON.stringify(c.body.payload));
      }
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });
});

describe('files that cannot be played', () => {
  test('[missing, corrupt, good]: the good song sounds within 4 s, one toast per failed song, no listen for them', async (t) => {
    if (skipped(t)) return;
    // Sorted by title the list is Corrupt, Good, Missing: from Missing the queue goes on to
    // Corrupt, then Good.
    const { app, song, historyRows } = await libraryApp(['Good', 'Missing', 'Corrupt'], 30);
    const { p, from } = await playFromList(app, 'Missing', () => {
      unlinkSync(song('Missing'));
      writeFileSync(song('Corrupt'), Buffer.alloc(64 * 1024, 'not audio at all '));
    });
    try {
      const { page, recorder } = p;
      const first = await recorder.waitFor((c) => c.name === 'play_audio', { from });
      const good = await recorder.waitFor((c) => c.name === 'play_audio' && c.body.path === song('Good'), { from, answered: true });
      assert.ok(good.sentMs - first.sentMs <= 4000, `the good song came ${good.sentMs - first.sentMs} ms after the first play`);
      await sleep(500);
      assert.deepEqual(invokes(p, 'play_audio', from).map((c) => c.body.path), [song('Missing'), song('Corrupt'), song('Good')]);
      // Sounding: the back end's position advances.
      const at = (await app.invoke('get_playback_progress'));
      await sleep(1000);
      const later = await app.invoke('get_playback_progress');
      assert.ok(later > at + 0.3, `the position went from ${at} to ${later}`);
      assert.deepEqual(await errorToasts(p), ['无法播放：Missing', '无法播放：Corrupt']);
      // Skipping the good song after 11 s records it, and only it.
      await sleep(Math.max(0, first.sentMs + 12000 - Date.now()));
      const skip = recorder.calls.length;
      await app.host('event-emit', { event: 'player:next', payload: null });
      await recorder.waitFor((c) => c.name === 'record_play', { from: skip, answered: true });
      assert.equal(historyRows(['Missing', 'Corrupt']), 0);
      assert.equal(historyRows(['Good']), 1);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test('a queue of only missing files ends stopped with one message and sends no more commands', async (t) => {
    if (skipped(t)) return;
    const names = ['Gone1', 'Gone2', 'Gone3'];
    const { app, song, historyRows } = await libraryApp(names, 30);
    const { p, from } = await playFromList(app, 'Gone1', () => names.forEach((name) => unlinkSync(song(name))));
    try {
      const { page, recorder } = p;
      await p.waitForToast('播放队列中的歌曲都无法播放', 10000);
      await page.waitForSelector('.player-footer [title="播放"]', { state: 'attached' });
      assert.equal(invokes(p, 'play_audio', from).length, 3);
      const quietFrom = recorder.calls.length;
      await sleep(3000);
      const later = recorder.calls.slice(quietFrom).filter((c) => c.kind === 'invoke');
      assert.ok(later.length <= 6, `commands in 3 s after the stop: ${later.map((c) => c.name)}`);
      assert.equal(later.filter((c) => c.name === 'play_audio').length, 0);
      assert.equal(historyRows(names), 0);
      assert.deepEqual(await errorToasts(p), ['无法播放：Gone1', '无法播放：Gone2', '播放队列中的歌曲都无法播放']);
    } finally {
      await p.close();
    }
  });
});
