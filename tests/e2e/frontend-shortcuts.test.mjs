// Keyboard shortcuts of the main window against the headless host playing to a private
// PulseAudio null sink: the local bindings, the global grabs with a combination held by
// another program, a global press, and a registration switched on and off at once.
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
let browser;
const songs = [];
const DEFAULT_GRABS = ['Control+Alt+P', 'Control+Alt+Left', 'Control+Alt+Right', 'Control+Alt+Up', 'Control+Alt+Down',
  'Control+Alt+M', 'Control+Alt+L', 'Control+Alt+D'].sort();

before(async () => {
  dir = tempDir('tavro-frontend-shortcuts-');
  const started = await PulseServer.start(dir);
  if (started.skip) {
    skipReason = started.skip;
    console.log(`# skipping the shortcut tests: ${skipReason}`);
    return;
  }
  pulse = started;
  songs.push(makeSong(join(dir, 'songs', 'a.mp3'), { title: 'A' }, { seconds: 30 }));
  songs.push(makeSong(join(dir, 'songs', 'b.mp3'), { title: 'B' }, { seconds: 30 }));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await pulse?.stop();
  if (dir) removeDir(dir);
});

function skipped(t) {
  if (skipReason) t.skip(skipReason);
  return !!skipReason;
}

const startPlayer = () => startApp({ env: { SDL_AUDIODRIVER: 'pulseaudio', PULSE_SERVER: pulse.address } });

// A page of `app` with both songs dropped on it, the first playing.
async function playingPage(app, seed = null) {
  const p = await openPage(app, { browser, seed });
  await startedUp(p);
  await dropSongs(app, p, songs);
  await p.page.waitForSelector('.player-footer [title="暂停"]', { state: 'attached' });
  return p;
}

const named = (p, name, from) => p.recorder.calls.slice(from).filter((c) => c.name === name);

describe('local shortcuts', () => {
  test('Space pauses and resumes, but types a blank in the search box; holding Ctrl+Up raises the volume once', async (t) => {
    if (skipped(t)) return;
    const app = await startPlayer();
    const p = await playingPage(app, { player_volume: '50' });
    try {
      const { page, recorder } = p;
      await page.mouse.click(600, 300);
      let from = recorder.calls.length;
      await page.keyboard.press('Space');
      await recorder.waitFor((c) => c.name === 'pause_audio', { from });
      await page.keyboard.press('Space');
      await recorder.waitFor((c) => c.name === 'resume_audio', { from });

      // On a focused button Space toggles playback only, and does not press the button.
      await page.hover('.player-footer');
      await page.focus('.player-footer [title="播放队列"]');
      from = recorder.calls.length;
      await page.keyboard.press('Space');
      await recorder.waitFor((c) => c.name === 'pause_audio', { from });
      await recorder.quiet(500);
      assert.equal(named(p, 'pause_audio', from).length + named(p, 'resume_audio', from).length, 1);
      assert.equal(await page.$('.player-footer [title="播放队列"].is-on'), null);
      await page.keyboard.press('Space');
      await recorder.waitFor((c) => c.name === 'resume_audio', { from });

      from = recorder.calls.length;
      await page.click('.title-search-input');
      await page.keyboard.press('Space');
      await recorder.quiet(500);
      assert.equal(await page.inputValue('.title-search-input'), ' ');
      assert.deepEqual([...named(p, 'pause_audio', from), ...named(p, 'resume_audio', from)], []);
      await page.fill('.title-search-input', '');

      await page.mouse.click(600, 300);
      from = recorder.calls.length;
      await page.keyboard.down('Control');
      for (let i = 0; i < 5; i++) await page.keyboard.down('ArrowUp');
      await page.keyboard.up('ArrowUp');
      await page.keyboard.up('Control');
      await recorder.quiet(500);
      assert.deepEqual(named(p, 'set_volume', from).map((c) => c.body.volume), [0.55]);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
      await app.stop();
    }
  });
});

describe('global shortcuts', () => {
  test('the eight defaults are grabbed; with Control+Alt+P held elsewhere only togglePlay is occupied; a press plays the next song', async (t) => {
    if (skipped(t)) return;
    const app = await startPlayer();
    const seed = { player_settings: JSON.stringify({ shortcuts: { globalEnabled: true } }) };
    let p = await playingPage(app, seed);
    try {
      await p.recorder.quiet(500);
      assert.deepEqual((await app.host('shortcut-grabs')).sort(), DEFAULT_GRABS);
    } finally {
      await p.close();
    }
    await app.host('shortcut-unregister-all');
    await app.host('shortcut-take', { shortcut: 'Control+Alt+P' });
    p = await playingPage(app, seed);
    try {
      const { page, recorder } = p;
      await recorder.quiet(500);
      assert.deepEqual((await app.host('shortcut-grabs')).sort(), DEFAULT_GRABS.filter((g) => g !== 'Control+Alt+P'));
      assert.equal((await p.toasts()).filter((x) => x.text.startsWith('全局快捷键注册失败：')).length, 0);

      const from = recorder.calls.length;
      assert.equal(await app.host('shortcut-press', { shortcut: 'control+alt+ArrowRight' }), true);
      await recorder.waitFor((c) => c.name === 'play_audio' && c.body.path === songs[1], { from });
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
      await app.stop();
    }
  });

  test('switching globalEnabled on and off at once leaves no grab', async (t) => {
    if (skipped(t)) return;
    const app = await startPlayer();
    const p = await playingPage(app);
    try {
      await p.recorder.quiet(500);
      await p.page.evaluate(() => {
        const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
        const settings = stores.get('settings');
        settings.patchSettings({ shortcuts: { globalEnabled: true } });
        settings.patchSettings({ shortcuts: { globalEnabled: false } });
      });
      await sleep(300);
      await p.recorder.quiet(500);
      assert.deepEqual(await app.host('shortcut-grabs'), []);
    } finally {
      await p.close();
      await app.stop();
    }
  });
});
