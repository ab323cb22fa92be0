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
let app;
let browser;
let music;
const short = [];

before(async () => {
  dir = tempDir('tavro-frontend-track-end-');
  const started = await PulseServer.start(dir);
  if (started.skip) {
    skipReason = started.skip;
    console.log(`# skipping the track-end tests: ${skipReason}`);
    return;
  }
  pulse = started;
  for (const name of ['One', 'Two', 'Three']) short.push(makeSong(join(dir, 'short', `${name}.mp3`), { title: name }, { seconds: 4 }));
  // The library: every song is there, then some go missing or are spoilt on disk.
  music = join(dir, 'music');
  for (const name of ['Good', 'Missing', 'Corrupt', 'Gone1', 'Gone2', 'Gone3']) makeSong(song(name), { title: name }, { seconds: 30 });
  browser = await launchBrowser();
  app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
  await app.invoke('add_library_folder', { path: music });
  await app.invoke('scan_library');
  for (const name of ['Missing', 'Gone1', 'Gone2', 'Gone3']) unlinkSync(join(music, `${name}.mp3`));
  writeFileSync(join(music, 'Corrupt.mp3'), Buffer.alloc(64 * 1024, 'not audio at all '));
  await pulse.warmUp(app, { path: song('Good'), title: 'Good', artist: '', album: '', cover: '', duration: 30 });
});

after(async () => {
  await Promise.all([app?.stop(), browser?.close()]);
  await pulse?.stop();
  if (dir) removeDir(dir);
});

const skipped = (t) => (skipReason ? (t.skip(skipReason), true) : false);

const song = (name) => join(music, `${name}.mp3`);
const invokes = (p, name, from = 0) => p.recorder.calls.slice(from).filter((c) => c.kind === 'invoke' && c.name === name);
const historyRows = (paths) =>
  Number(sqlite(join(app.dataDir, 'library.db'), `SELECT COUNT(*) FROM play_history WHERE event = 'play' AND song_path IN (${paths.map(q).join(',')})`));

// A page whose stored queue is `names` with the first one current, its play button pressed;
// `from` counts the calls before the press.
async function playStoredQueue(names) {
  const paths = names.map(song);
  const p = await openPage(app, {
    browser,
    seed: { player_queue_paths: JSON.stringify(paths), player_last_song_path: paths[0] },
  });
  await startedUp(p, 800);
  await p.page.waitForSelector(`.player-footer .footer-title:text("${names[0]}")`);
  await sleep(400); // the footer slides in
  const from = p.recorder.calls.length;
  await p.page.click('.player-footer [title="播放"]');
  return { p, from };
}

const errorToasts = async (p) => (await p.toasts()).filter((x) => x.type === 'error').map((x) => x.text);

describe('the end of a track', () => {
  test('a queue of three 4 s songs goes on in a background tab: 3 changes within 13 s, no listen longer than its song', async (t) => {
    if (skipped(t)) return;
    const p = await openPage(app, { browser });
    let other = null;
    try {
      await startedUp(p);
      await dropSongs(app, p, short);
      const { page, recorder, context } = p;
      // Another tab in front: the test page goes to the background (the recorder still sees it).
      other = await context.newPage();
      await other.goto('about:blank');
      await sleep(200);
      await other.bringToFront();
      await until(() => page.evaluate(() => document.visibilityState === 'hidden'), 'the test page in the background', 10000);
      const from = recorder.calls.length;
      const hiddenAt = Date.now();
      const frames = page.evaluate(() => new Promise((resolve) => {
        let n = 0;
        const count = () => { n++; requestAnimationFrame(count); };
        requestAnimationFrame(count);
        setTimeout(() => resolve(n), 3000);
      }));
      await until(() => invokes(p, 'play_audio', from).length >= 3, 'three song changes', 13000);
      t.diagnostic(`animation frames in 3 s in the background: ${await frames}`);
      const changes = invokes(p, 'play_audio', from);
      assert.ok(changes[2].sentMs - hiddenAt <= 13000, `the third change came ${changes[2].sentMs - hiddenAt} ms after hiding`);
      // One after the other, in the queue's order.
      const order = invokes(p, 'play_audio').map((c) => c.body.path);
      for (let i = 1; i < order.length; i++) assert.equal(order[i], short[(short.indexOf(order[i - 1]) + 1) % 3]);
      await other.close();
      other = null;
      await page.bringToFront();
      await sleep(1500);
      for (const c of invokes(p, 'record_play')) {
        assert.ok(c.body.payload.listenedMs <= c.body.payload.durationMs, JSON.stringify(c.body.payload));
      }
      assert.deepEqual(p.errors, []);
    } finally {
      await other?.close();
      await p.close();
    }
  });
});

describe('files that cannot be played', () => {
  test('[missing, corrupt, good]: the good song sounds within 4 s, one toast per failed song, no listen for them', async (t) => {
    if (skipped(t)) return;
    const { p, from } = await playStoredQueue(['Missing', 'Corrupt', 'Good']);
    try {
      const { page, recorder } = p;
      const first = await recorder.waitFor((c) => c.name === 'play_audio', { from });
      await page.waitForSelector('.player-footer .footer-title:text("Good")', { timeout: 4000 - (Date.now() - first.sentMs) });
      assert.deepEqual(invokes(p, 'play_audio', from).map((c) => c.body.path), [song('Missing'), song('Corrupt'), song('Good')]);
      // Sounding: the back end's position advances.
      const at = (await app.invoke('get_playback_progress'));
      await sleep(1000);
      const later = await app.invoke('get_playback_progress');
      assert.ok(later > at + 0.3, `the position went from ${at} to ${later}`);
      assert.deepEqual(await errorToasts(p), ['无法播放：Missing', '无法播放：Corrupt']);
      // Skipping the good song after 11 s records it, and only it.
      await sleep(Math.max(0, first.sentMs + 12000 - Date.now()));
      await page.hover('.player-footer');
      const skip = recorder.calls.length;
      await page.click('.player-footer [title="下一首"]');
      await recorder.waitFor((c) => c.name === 'record_play', { from: skip, answered: true });
      assert.equal(historyRows([song('Missing'), song('Corrupt')]), 0);
      assert.equal(historyRows([song('Good')]), 1);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test('a queue of only missing files ends stopped with one message and sends no more commands', async (t) => {
    if (skipped(t)) return;
    const { p, from } = await playStoredQueue(['Gone1', 'Gone2', 'Gone3']);
    try {
      const { page, recorder } = p;
      await p.waitForToast('播放队列中的歌曲都无法播放', 10000);
      await page.waitForSelector('.player-footer [title="播放"]');
      assert.equal(invokes(p, 'play_audio', from).length, 3);
      const quietFrom = recorder.calls.length;
      await sleep(3000);
      const later = recorder.calls.slice(quietFrom).filter((c) => c.kind === 'invoke');
      assert.ok(later.length <= 6, `commands in 3 s after the stop: ${later.map((c) => c.name)}`);
      assert.equal(later.filter((c) => c.name === 'play_audio').length, 0);
      assert.equal(historyRows(['Gone1', 'Gone2', 'Gone3'].map(song)), 0);
      assert.deepEqual(await errorToasts(p), ['无法播放：Gone1', '无法播放：Gone2', '播放队列中的歌曲都无法播放']);
    } finally {
      await p.close();
    }
  });
});
