// Script time per animation frame of the player page's lyric view, in headless Chromium
// against the headless host playing to a private PulseAudio null sink: a 120-line song with
// word timings (an enhanced .lrc beside it), first while it plays, then while the view
// re-lays itself out on 13 frames after each size change (the window resized every 250 ms,
// so nearly every frame is a re-layout frame), then of the desktop-lyrics page while it
// colours the words. Frames are counted as in bench/frame_script_time.mjs. The desktop-lyrics
// page is a popup of the main page and shares its renderer thread in Chromium (in the desktop
// host it is a webview of its own): it is reported for the whole thread and for its own frames.
// Run: TAVRO_BINARY=build/tavro-player node bench/lyric_view.mjs
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { PulseServer } from '../tests/e2e/lib/pulse.mjs';
import { makeSong } from '../tests/e2e/lib/frontend.mjs';
import { windowPage } from '../tests/e2e/lib/popups.mjs';
import { measure, pageWithDroppedSong } from './frame_script_time.mjs';

const SECONDS = 8;
const LINES = 120;

const stamp = (s) => {
  const m = Math.floor(s / 60);
  return `${String(m).padStart(2, '0')}:${(s - m * 60).toFixed(2).padStart(5, '0')}`;
};

// Line i starts at 1 + 2i s with six words of 0.3 s each.
function wordTimedLrc() {
  const words = ['we', 'sing', 'along', 'the', 'quiet', 'road'];
  const out = [];
  for (let i = 0; i < LINES; i++) {
    const start = 1 + 2 * i;
    const parts = words.map((w, k) => `<${stamp(start + 0.3 * k)}>${w} `);
    out.push(`[${stamp(start)}]${parts.join('')}<${stamp(start + 1.8)}>`);
  }
  return out.join('\n') + '\n';
}

const dir = tempDir('tavro-bench-');
const pulse = await PulseServer.start(dir);
if (pulse.skip) {
  console.log(`bench skipped: ${pulse.skip}`);
  process.exit(0);
}
const seconds = 2 * LINES + 10;
const song = makeSong(join(dir, 'songs', 'words.mp3'), { title: 'Words' }, { seconds });
writeFileSync(join(dir, 'songs', 'words.lrc'), wordTimedLrc());
const app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
const browser = await launchBrowser();

try {
  const { context, page } = await pageWithDroppedSong(browser, app, song);
  await page.waitForSelector('.player-footer [title="暂停"]', { state: 'attached' });
  await page.click('.footer-cover-slot');
  await page.waitForFunction((n) => document.querySelectorAll('.lp-line').length === n, LINES);
  await page.waitForSelector('.lp-line.is-sung');
  await sleep(2000);
  await measure(browser, page, `player page playing, ${LINES} word-timed lines`, 4, { seconds: SECONDS });

  await measure(browser, page, 'player page, 13-frame re-layouts (window resized every 250 ms)', 12, {
    during: async () => {
      const deadline = Date.now() + SECONDS * 1000;
      for (let i = 0; Date.now() < deadline; i++) {
        await page.setViewportSize({ width: i % 2 ? 1200 : 1180, height: 800 });
        await sleep(250);
      }
    },
  });

  // The desktop-lyrics window: its page opens as a popup of the main one.
  await page.click('.player-footer button[title="桌面歌词"]');
  const lyrics = await windowPage(context, 'desktop-lyrics', 60000);
  await lyrics.waitForSelector('.dl-row.is-active');
  await sleep(2000);
  await measure(browser, lyrics, 'desktop-lyrics page with word colouring', 2, { seconds: SECONDS, ownPage: true });
  await context.close();
} finally {
  await browser.close();
  await app.stop();
  await pulse.stop();
  removeDir(dir);
}
