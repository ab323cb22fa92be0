// The player page against the headless host playing to a private PulseAudio null sink: the
// lines of a side .lrc sung on time, a click on a line seeking with the timing offset, the
// breathing dots before a late first line, the facts of a song without lyrics, and the lyric
// style panel across the end of a song.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, writeFileSync } from 'node:fs';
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
const songs = {};
const LRC_TIMES = [3, 4.5, 6, 8];
// Screenshots to look at: TAVRO_SHOTS names a folder to keep them in.
const shot = (name) => join(process.env.TAVRO_SHOTS ?? dir, name);

before(async () => {
  dir = tempDir('tavro-frontend-player-');
  const started = await PulseServer.start(dir);
  if (started.skip) {
    skipReason = started.skip;
    console.log(`# skipping the player page tests: ${skipReason}`);
    return;
  }
  pulse = started;
  songs.lyrics = makeSong(join(dir, 'songs', 'sung.mp3'), { title: 'Sung', artist: 'Ann' }, { seconds: 30 });
  writeFileSync(
    join(dir, 'songs', 'sung.lrc'),
    LRC_TIMES.map((t, i) => `[00:${t.toFixed(2).padStart(5, '0')}]line ${i + 1}`).join('\n') + '\n',
  );
  songs.late = makeSong(join(dir, 'songs', 'late.mp3'), { title: 'Late' }, { seconds: 20 });
  writeFileSync(join(dir, 'songs', 'late.lrc'), '[00:08.00]first words\n[00:11.00]second words\n');
  songs.other = makeSong(join(dir, 'songs', 'other.mp3'), { title: 'Other' }, { seconds: 30 });
  writeFileSync(join(dir, 'songs', 'other.lrc'), '[00:01.00]other 1\n[00:02.00]other 2\n');
  songs.plain = makeSong(join(dir, 'songs', 'plain.mp3'), { title: 'Plain', artist: 'Bo', album: 'Quiet' }, { seconds: 20 });
  browser = await launchBrowser();
  app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
  await pulse.warmUp(app, { path: songs.plain, title: 'Plain', artist: '', album: '', cover: '', duration: 20 });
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

// A fresh page playing `path` (dropped on it), with the player page opened.
async function playerPage(path, seed = null) {
  const p = await openPage(app, { browser, seed });
  await startedUp(p);
  await watchSungLines(p.page);
  const played = await dropSongs(app, p, [path]);
  await sleep(400);
  await p.page.click('.player-footer .footer-cover-slot');
  await p.page.waitForSelector('.player-detail.is-open');
  return { p, played };
}

// Records, in the page, the lyric time (the player's clock less the offset) whenever a line
// becomes a sung one, with the lyric time of the frame before; installed before the song
// plays.
async function watchSungLines(page) {
  await page.evaluate(() => {
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    const store = pinia.state.value;
    // The clock's exact position: the store's time moves only at whole seconds and line starts.
    const playback = pinia._s.get('playback');
    const clock = () => playback.position() - store.settings.settings.lyricsSyncOffset;
    window.__sung = [];
    let last = clock();
    let previous = last;
    const frame = () => {
      previous = last;
      last = clock();
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    new MutationObserver((records) => {
      for (const r of records) {
        const el = r.target;
        if (!el.classList?.contains('lp-line') || !el.classList.contains('is-sung')) continue;
        if ((r.oldValue ?? '').split(' ').includes('is-sung')) continue;
        window.__sung.push({ index: Number(el.dataset.index), clock: clock(), before: previous });
      }
    }).observe(document.body, { attributes: true, attributeFilter: ['class'], attributeOldValue: true, subtree: true });
  });
}

describe('the player page', () => {
  test('shows the .lrc lines, each sung when the clock reaches its time, and closes with "收起详情页"', async (t) => {
    if (skipped(t)) return;
    const { p } = await playerPage(songs.lyrics);
    try {
      const { page } = p;
      await page.waitForFunction(() => document.querySelectorAll('.lp-line').length === 4);
      const texts = await page.$$eval('.lp-line .lp-main', (els) => els.map((e) => e.textContent));
      assert.deepEqual(texts, ['line 1', 'line 2', 'line 3', 'line 4']);
      await page.waitForFunction(() => window.__sung.some((s) => s.index === 3), null, { timeout: 15000 });
      const sung = await page.evaluate(() => window.__sung);
      for (const [i, time] of LRC_TIMES.entries()) {
        const entry = sung.find((s) => s.index === i);
        assert.ok(entry, `line ${i} became sung`);
        assert.ok(entry.clock >= time - 0.1, `line ${i} sung early, at ${entry.clock}, expected ${time}`);
        // Late only when the clock itself jumped past the line's time (a correction from the
        // back end's progress): the line is sung on the first frame that reaches it.
        const jumped = entry.before < time && entry.clock - entry.before > 0.1;
        assert.ok(entry.clock <= time + 0.1 || jumped, `line ${i} at ${entry.clock} (frame before ${entry.before}), expected ${time}`);
      }
      await page.screenshot({ path: shot('player-lyrics.png') });

      await page.mouse.move(600, 30);
      await page.click('.pd-collapse:has-text("收起详情页")');
      await page.waitForSelector('.player-detail:not(.is-open)', { state: 'attached' });
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test('with an offset of 0.5 s a click on a line seeks to its start plus 0.5 and the view jumps there', async (t) => {
    if (skipped(t)) return;
    const { p } = await playerPage(songs.lyrics, { player_settings: JSON.stringify({ lyricsSyncOffset: 0.5 }) });
    try {
      const { page, recorder } = p;
      await page.waitForFunction(() => document.querySelectorAll('.lp-line').length === 4);
      await sleep(800);
      const from = recorder.calls.length;
      await page.click('.lp-line[data-index="2"]');
      const seek = await recorder.waitFor((c) => c.name === 'seek_audio', { from });
      assert.equal(seek.body.time, LRC_TIMES[2] + 0.5);
      const target = await page.$eval('.lp-line.is-target', (e) => Number(e.dataset.index));
      assert.equal(target, 2);
      // Jumped, not travelling: within three drawn frames the clicked line sits at 42 % of the
      // player's height (counted in frames, which a loaded machine stretches alike).
      const [frames, centre, wanted] = await page.evaluate(async () => {
        const place = () => {
          const l = document.querySelector('.lp-line[data-index="2"]').getBoundingClientRect();
          const box = document.querySelector('.lyric-player').getBoundingClientRect();
          const c = l.top + l.height / 2 - box.top;
          return [Math.abs(c - 0.42 * box.height) < l.height * 0.1 + 4, c, 0.42 * box.height];
        };
        for (let f = 0; ; f++) {
          const [placed, c, w] = place();
          if (placed || f === 3) return [placed ? f : -1, c, w];
          await new Promise((r) => requestAnimationFrame(r));
        }
      });
      assert.ok(frames >= 0, `${centre} vs ${wanted} after 3 frames`);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test('before a first line at 8 s the breathing dots show; they are gone once it is sung', async (t) => {
    if (skipped(t)) return;
    const { p, played } = await playerPage(songs.late);
    try {
      const { page } = p;
      await page.waitForFunction(() => document.querySelectorAll('.lp-line').length === 2);
      const untilOneSecond = 1000 - (Date.now() - played.answeredMs);
      if (untilOneSecond > 0) await sleep(untilOneSecond);
      // The dots show until about 7.7 s: a wait well inside that still proves them at 1 s.
      await page.waitForSelector('.lp-interlude.is-visible', { timeout: 5000 });
      await page.screenshot({ path: shot('player-interlude.png') });
      // A ceiling only: on a loaded machine the sink may play slower than real time.
      await page.waitForSelector('.lp-line[data-index="0"].is-sung', { timeout: 40000 });
      await page.waitForSelector('.lp-interlude:not(.is-visible)', { state: 'attached', timeout: 3000 });
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test('a song without lyrics lists its artist, album, quality and size, and no genre or year', async (t) => {
    if (skipped(t)) return;
    const { p } = await playerPage(songs.plain);
    try {
      const { page, recorder } = p;
      const detail = await recorder.waitFor((c) => c.name === 'get_song_detail', { answered: true });
      assert.equal(detail.body.path, songs.plain);
      await page.waitForSelector('.pd-fact:has-text("大小")');
      const facts = await page.$$eval('.pd-fact', (rows) =>
        rows.map((r) => [r.querySelector('.pd-fact-label').textContent, r.querySelector('.pd-fact-value').textContent]),
      );
      const parsed = (await app.invoke('parse_audio_files', { paths: [songs.plain] }))[0];
      const bytes = statSync(songs.plain).size;
      const kb = bytes / 1024;
      const size = kb >= 100 ? `${kb.toFixed(0)} KB` : kb >= 10 ? `${kb.toFixed(1)} KB` : `${kb.toFixed(2)} KB`;
      assert.deepEqual(facts, [
        ['歌手', 'Bo'],
        ['专辑', 'Quiet'],
        ['音质', `${parsed.sample_rate}Hz / ${parsed.bitrate}kbps`],
        ['大小', size],
      ]);
      await page.screenshot({ path: shot('player-facts.png') });
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });
});

// The style panel is opened, then the song is sent to its end by the back end (no press on the
// page, which would close the panel), and the next play's lines are loaded.
describe('the lyric style panel at the end of a song', () => {
  const cases = [
    { name: 'stays open, the same panel, when the next song starts', loop: false, next: 'other', open: true },
    { name: 'stays open, the same panel, when single loop starts the song again', loop: true, next: 'lyrics', open: true },
    { name: 'closes when the next song has no lines', loop: false, next: 'plain', open: false },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      if (skipped(t)) return;
      const p = await openPage(app, { browser, seed: { footer_pinned: 'true' } });
      try {
        const { page, recorder } = p;
        await startedUp(p);
        await dropSongs(app, p, [songs.lyrics, songs[c.next === 'lyrics' ? 'other' : c.next]]);
        if (c.loop) {
          await page.click('.player-footer [title="列表循环"]');
          await page.waitForSelector('.player-footer [title="单曲循环"]');
        }
        await page.click('.player-footer .footer-cover-slot');
        await page.waitForSelector('.player-detail.is-open');
        await page.waitForFunction(() => document.querySelectorAll('.lp-line').length === 4);
        await page.click('.player-footer .footer-lyric-style');
        await page.waitForSelector('.lyrics-style-panel');
        await page.evaluate(() => {
          window.__panel = document.querySelector('.lyrics-style-panel');
          window.__panelGone = false;
          new MutationObserver(() => {
            if (!document.querySelector('.lyrics-style-panel')) window.__panelGone = true;
          }).observe(document.body, { childList: true, subtree: true });
        });

        const from = recorder.calls.length;
        await app.invoke('seek_audio', { time: 29.5, isPlaying: true, requestId: 1 });
        await recorder.waitFor((x) => x.name === 'play_audio' && x.body.path === songs[c.next], { from, answered: true });
        await recorder.waitFor((x) => x.name === 'get_song_lyrics_payload', { from, answered: true });
        if (c.open) {
          const first = c.next === 'other' ? 'other 1' : 'line 1';
          // A lyric view mounted again would swap out and in with the facts, and take the panel
          // with it as it went.
          await page.waitForFunction(() => !document.querySelector('.pd-swap-enter-active, .pd-swap-leave-active'));
          await page.waitForFunction((text) => document.querySelector('.lp-line .lp-main')?.textContent === text, first);
          const same = await page.evaluate(() => !window.__panelGone && document.querySelector('.lyrics-style-panel') === window.__panel);
          assert.ok(same, 'the panel stayed, not mounted again');
        } else {
          await page.waitForSelector('.pd-fact');
          await page.waitForSelector('.lyrics-style-panel', { state: 'detached' });
        }
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});
