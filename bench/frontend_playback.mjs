// Script time per animation frame of the main window while a song plays, in headless Chromium
// against the headless host playing to a private PulseAudio null sink: first with the footer
// shown, then with the visualiser strip running (the cover slot clicked). Frames are counted
// as in bench/frame_script_time.mjs; with the footer shown, playing and paused, the frames,
// style recalculations, layouts and paints per second are told too. No request recorder: its network instrumentation would weigh on each fetch.
// Run: TAVRO_BINARY=build/tavro-player node bench/frontend_playback.mjs
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir } from '../tests/e2e/lib/harness.mjs';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { PulseServer } from '../tests/e2e/lib/pulse.mjs';
import { makeSong } from '../tests/e2e/lib/frontend.mjs';
import { measure, measureRates, pageWithDroppedSong } from './frame_script_time.mjs';

const SECONDS = 10;

const dir = tempDir('tavro-bench-');
const pulse = await PulseServer.start(dir);
if (pulse.skip) {
  console.log(`bench skipped: ${pulse.skip}`);
  process.exit(0);
}
const song = makeSong(join(dir, 'songs', 'tone.mp3'), { title: 'Tone' }, { seconds: 120 });
const app = await startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });
const browser = await launchBrowser();

try {
  const { context, page } = await pageWithDroppedSong(browser, app, song);
  await page.waitForSelector('.player-footer .footer-title:text("Tone")');
  await page.waitForSelector('.player-footer [title="暂停"]', { state: 'attached' });
  await sleep(2000);
  await measure(browser, page, 'playing, footer shown', 2, { seconds: SECONDS });
  await measureRates(browser, page, 'playing, footer shown', SECONDS);
  await page.hover('.player-footer');
  await page.click('.player-footer [title="暂停"]');
  await sleep(2000);
  await measureRates(browser, page, 'paused, footer shown', SECONDS);
  await page.click('.player-footer [title="播放"]');
  await sleep(1000);

  await page.click('.footer-cover-slot');
  await page.waitForSelector('.visualizer-strip canvas');
  await sleep(2000);
  await measure(browser, page, 'playing, visualiser strip running', 4, { seconds: SECONDS });
  await context.close();
} finally {
  await browser.close();
  await app.stop();
  await pulse.stop();
  removeDir(dir);
}
