// The page's playback controller and footer against the headless host playing to a private
// PulseAudio null sink: what a dropped song sends, listens, seeks, the progress clock, the
// media keys, the footer's menu and the visualiser strip.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { PulseServer } from './lib/pulse.mjs';
import { dropSongs, makeSong, openPage, startedUp } from './lib/frontend.mjs';

let dir;
let pulse = null;
let skipReason = null;
let app;
let browser;
let song;

before(async () => {
  dir = tempDir('tavro-frontend-playback-');
  const started = await PulseServer.start(dir);
  if (started.skip) {
    skipReason = started.skip;
    console.log(`# skipping the front-end playback tests: ${skipReason}`);
    return;
  }
  pulse = started;
  song = makeSong(join(dir, 'songs', 'tone.mp3'), { title: 'Tone' }, { seconds: 30 });
  browser = await launchBrowser();
  app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
  await pulse.warmUp(app, { path: song, title: 'Tone', artist: '', album: '', cover: '', duration: 30 });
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

// A fresh page with the song dropped on it; resolves once play_audio has answered.
async function pageWithSong(extra = {}) {
  const p = await openPage(app, { browser, ...extra });
  await startedUp(p);
  const played = await dropSongs(app, p, [song]);
  await p.page.waitForSelector('.player-footer .footer-title:text("Tone")');
  // The footer slides in over 300 ms.
  await sleep(400);
  return { p, played };
}

const commands = (p, name, from = 0) => p.recorder.calls.slice(from).filter((c) => c.kind === 'invoke' && c.name === name);

describe('a dropped song', () => {
  test('plays with its tags and defaults; a listen of 12 s is reported at the next play, one of 9 s is not', async (t) => {
    if (skipped(t)) return;
    const { p, played } = await pageWithSong();
    try {
      const { page, recorder } = p;
      const { playId, ...sent } = played.body;
      assert.ok(Number.isInteger(playId), 'the play is numbered for its end and failure events');
      assert.deepEqual(sent, {
        path: song,
        title: 'Tone',
        artist: 'Unknown Artist',
        album: 'Unknown Album',
        cover: '',
        duration: 30,
      });
      const meta = await recorder.waitForCommand('update_playback_metadata', { answered: true });
      assert.ok(meta.sentAt > played.answeredAt, 'update_playback_metadata follows the answer of play_audio');
      assert.equal(meta.body.title, 'Tone');
      assert.equal(meta.body.isPlaying, true);

      await sleep(12000);
      await page.hover('.player-footer');
      const from = recorder.calls.length;
      // The click lands somewhere between these two moments; on a busy machine they lie apart.
      const beforeClick = Date.now() - played.answeredMs;
      await page.click('.player-footer [title="下一首"]');
      const afterClick = Date.now() - played.answeredMs;
      const record = await recorder.waitFor((c) => c.name === 'record_play', { from });
      const listenedMs = record.body.payload.listenedMs;
      // A listen runs along the playing position: never ahead of the clock, and behind it by
      // the start of the sound and by any stall a loaded machine gives the output.
      assert.ok(listenedMs >= 10000 && listenedMs <= afterClick + 500, `${listenedMs} vs ${beforeClick}..${afterClick}`);
      assert.equal(record.body.payload.durationMs, 30000);
      assert.equal(record.body.payload.title, 'Tone');
      assert.equal(record.body.payload.songPath, song);

      // The same song again (a queue of one): 9 s, a pause of 5 s, then next. The pause is
      // clicked at 9 s after the answer, without the pointer's round trips on a busy machine.
      const again = await recorder.waitFor((c) => c.name === 'play_audio', { from, answered: true });
      await page.hover('.player-footer');
      await sleep(Math.max(0, again.answeredMs + 8500 - Date.now()));
      const beforePause = recorder.calls.length;
      await page.locator('.player-footer [title="暂停"]').dispatchEvent('click');
      await recorder.waitFor((c) => c.name === 'pause_audio', { from: beforePause, answered: true });
      // A listen runs along the playing position, which a loaded machine lets lag the clock.
      const pausedAt = await app.invoke('get_playback_progress');
      assert.ok(pausedAt < 10, `the pause came before the listen counted (at ${pausedAt} s)`);
      await sleep(5000);
      const before = recorder.calls.length;
      await page.click('.player-footer [title="下一首"]');
      await recorder.waitFor((c) => c.name === 'play_audio', { from: before, answered: true });
      await recorder.quiet(500);
      assert.equal(commands(p, 'record_play', before).length, 0);
      assert.deepEqual(p.violations, []);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test('the back end takes the listen and the recent entry the page sends', async (t) => {
    if (skipped(t)) return;
    const payload = { songPath: song, listenedMs: 12000, durationMs: 30000, title: 'Tone', artist: '', album: '', trackNumber: null };
    const record = await app.call('record_play', { payload });
    const history = await app.call('add_to_history', { songPath: song });
    const missing = [['record_play', record], ['add_to_history', history]]
      .filter(([, r]) => typeof r.error === 'string' && r.error.includes('is not available yet'))
      .map(([name]) => name);
    if (missing.length) {
      t.skip(`${missing.join(' and ')} not available yet`);
      return;
    }
    assert.deepEqual(record, { ok: null });
    assert.deepEqual(history, { ok: null });
  });
});

describe('seeking and the clock', () => {
  test('a press on the seek bar seeks on release only; late acknowledgements are ignored', async (t) => {
    if (skipped(t)) return;
    // Pinned, the footer's controls do not fade (and stop taking presses) while the pointer rests.
    const { p } = await pageWithSong({ seed: { footer_pinned: 'true' } });
    try {
      const { page, recorder } = p;
      const seekBar = page.locator('.seek-bar');
      const bar = await seekBar.boundingBox();
      const at = (share) => ({ position: { x: bar.width * share, y: bar.height / 2 } });
      const from = recorder.calls.length;
      // hover waits for the bar to stand still and to be the element under the pointer.
      await seekBar.hover(at(0.5));
      await page.mouse.down();
      await sleep(400);
      assert.equal(commands(p, 'seek_audio', from).length, 0, 'nothing before the release');
      await page.mouse.up();
      const first = await recorder.waitFor((c) => c.name === 'seek_audio', { from, answered: true });
      assert.ok(Math.abs(first.body.time - 15) <= 0.5, `time ${first.body.time}`);
      assert.equal(first.body.requestId, 1);
      assert.equal(first.body.isPlaying, true);
      await sleep(300);
      assert.equal(commands(p, 'seek_audio', from).length, 1);

      await seekBar.click(at(0.25));
      const second = await recorder.waitFor((c) => c.name === 'seek_audio' && c.body.requestId === 2, { from, answered: true });
      assert.ok(Math.abs(second.body.time - 7.5) <= 0.5);
      await app.host('event-emit', { event: 'seek_completed', payload: { request_id: 1, time: 20 } });
      await sleep(300);
      const played = await page.$eval('.seek-played', (e) => parseFloat(e.style.width));
      assert.ok(played >= 24 && played <= 31, `played part ${played} %`);
    } finally {
      await p.close();
    }
  });

  test('progress is asked about once a second while playing and never while paused; media keys', async (t) => {
    if (skipped(t)) return;
    const { p } = await pageWithSong();
    try {
      const { page, recorder } = p;
      await sleep(500);
      let from = recorder.calls.length;
      await sleep(5000);
      const asked = commands(p, 'get_playback_progress', from).length;
      assert.ok(asked >= 4 && asked <= 6, `asked ${asked} times in 5 s`);

      from = recorder.calls.length;
      await app.host('event-emit', { event: 'player:pause', payload: null });
      await recorder.waitFor((c) => c.name === 'pause_audio', { from, answered: true });
      await page.waitForSelector('.player-footer [title="播放"]', { state: 'attached' });
      const paused = recorder.calls.length;
      await sleep(3000);
      assert.equal(commands(p, 'get_playback_progress', paused).length, 0);
      // A second pause key while paused does nothing.
      await app.host('event-emit', { event: 'player:pause', payload: null });
      await sleep(300);
      assert.equal(commands(p, 'pause_audio', from).length, 1);

      from = recorder.calls.length;
      await app.host('event-emit', { event: 'player:play', payload: null });
      await recorder.waitFor((c) => c.name === 'resume_audio', { from, answered: true });
      assert.equal(commands(p, 'play_audio', from).length, 0);
    } finally {
      await p.close();
    }
  });
});

describe('the footer', () => {
  test('its menu shows the file in the file manager; the strip polls the spectrum only while playing', async (t) => {
    if (skipped(t)) return;
    const { p } = await pageWithSong();
    try {
      const { page, recorder } = p;
      await page.click('.footer-left', { button: 'right' });
      let from = recorder.calls.length;
      await page.click('text=打开文件所在目录');
      const shown = await recorder.waitForCommand('show_in_folder', { from });
      assert.deepEqual(shown.body, { path: song });
      assert.equal(await page.$('.footer-context-menu'), null);

      await page.click('.footer-cover-slot');
      await page.waitForSelector('.visualizer-strip canvas');
      await sleep(500);
      from = recorder.calls.length;
      const startedMs = Date.now();
      await sleep(2000);
      const polls = commands(p, 'get_audio_visualizer_samples', from);
      const perSecond = polls.length / ((Date.now() - startedMs) / 1000);
      // It keeps asking, one request at a time: each ask after the answer before it. How often
      // is bench/desktop's to tell (a loaded machine's page runs its timers late).
      assert.ok(polls.length >= 3, `${perSecond.toFixed(1)} polls a second`);
      for (let i = 1; i < polls.length; ++i) {
        assert.ok(polls[i - 1].answeredMs !== null && polls[i].sentMs >= polls[i - 1].answeredMs, `poll ${i} asked before ${i - 1} was answered`);
      }

      await page.hover('.player-footer');
      await page.click('.player-footer [title="暂停"]');
      await sleep(300);
      from = recorder.calls.length;
      await sleep(1000);
      assert.equal(commands(p, 'get_audio_visualizer_samples', from).length, 0);
      assert.deepEqual(p.violations, []);
    } finally {
      await p.close();
    }
  });
});

// Counts the page's animation-frame requests and the writes of the footer's played line from
// now on (`.seek-played` style texts, as percentages of the bar).
async function watchFrames(page) {
  await page.evaluate(() => {
    window.__frames = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => {
      window.__frames++;
      return request(cb);
    };
    window.__widths = [];
    const played = document.querySelector('.seek-played');
    new MutationObserver(() => window.__widths.push(played.style.width)).observe(played, {
      attributes: true,
      attributeFilter: ['style'],
    });
  });
  return {
    take: () =>
      page.evaluate(() => {
        const seen = { frames: window.__frames, widths: window.__widths };
        window.__frames = 0;
        window.__widths = [];
        return seen;
      }),
  };
}

describe('frames', () => {
  test('playing with the footer shown nothing runs on animation frames and the line steps by whole device pixels; paused, nothing moves', async (t) => {
    if (skipped(t)) return;
    const { p } = await pageWithSong();
    try {
      const { page } = p;
      // The drop's toast leaves with a transition of a few frames first.
      await page.waitForSelector('.toast', { state: 'detached' });
      await sleep(500);
      const watch = await watchFrames(page);
      const barPixels = await page.evaluate(
        () => document.querySelector('.seek-bar').getBoundingClientRect().width * (window.devicePixelRatio || 1),
      );
      await sleep(3000);
      const playing = await watch.take();
      assert.equal(playing.frames, 0, 'animation frames asked for while playing');
      const pixels = playing.widths.map((w) => (parseFloat(w) / 100) * barPixels);
      assert.ok(pixels.length >= 2, `the line moved ${pixels.length} times in 3 s`);
      for (const px of pixels) assert.ok(Math.abs(px - Math.round(px)) < 0.01, `a width of ${px} device pixels`);
      // One write per pixel gained, and per pixel that a correction of the clock took back and
      // the line then gained again (a loaded machine corrects more); a few to spare.
      const gained = Math.round(pixels[pixels.length - 1] - pixels[0]);
      const back = pixels.slice(1).reduce((sum, px, i) => sum + Math.max(0, Math.round(pixels[i] - px)), 0);
      assert.ok(pixels.length <= gained + 2 * back + 6, `${pixels.length} writes for ${gained} pixels, ${back} taken back`);

      await page.hover('.player-footer');
      await page.click('.player-footer [title="暂停"]');
      await sleep(500);
      await watch.take();
      await sleep(2000);
      assert.deepEqual(await watch.take(), { frames: 0, widths: [] });
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test('the player page: the strip polls nothing in a hidden page; paused, once the lines and bars are at rest, no frame runs', async (t) => {
    if (skipped(t)) return;
    const { p } = await pageWithSong();
    try {
      const { page, recorder } = p;
      await page.click('.footer-cover-slot');
      await page.waitForSelector('.visualizer-strip canvas');
      await sleep(500);
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await sleep(300);
      let from = recorder.calls.length;
      await sleep(1000);
      assert.equal(commands(p, 'get_audio_visualizer_samples', from).length, 0, 'polls in a hidden page');
      await page.evaluate(() => {
        delete document.visibilityState;
        delete document.hidden;
        document.dispatchEvent(new Event('visibilitychange'));
      });
      from = recorder.calls.length;
      await sleep(1000);
      assert.ok(commands(p, 'get_audio_visualizer_samples', from).length > 0, 'polls once shown again');

      const watch = await watchFrames(page);
      await app.host('event-emit', { event: 'player:pause', payload: null });
      await page.waitForSelector('.player-footer [title="播放"]', { state: 'attached' });
      // The bars fall and the lines settle.
      await sleep(2500);
      await watch.take();
      await sleep(2000);
      assert.equal((await watch.take()).frames, 0, 'animation frames asked for while paused');
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });
});
