// The play state the page saves in Chromium's storage, across restarts of the headless host
// (same home, same port: the page's origin and its storage stay): a queue of a whole library of
// 100,000 songs, one that outgrows what other keys leave of the quota, and a queue whose song
// the database deleted while another took its id.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchPersistent } from './lib/browser.mjs';
import { makeSong } from './lib/frontend.mjs';
import { generatedLibrarySql, linkGeneratedFiles } from './lib/library_seed.mjs';
import { q, sqlite, startSeeded } from './lib/seeded.mjs';
import { PLAY_POSITION_KEY, PLAY_STATE_KEY, savedPlayState } from './lib/saved_state.mjs';

const ENV = { SDL_AUDIODRIVER: 'dummy' };
// Chromium's quota: characters of the keys and values of an origin.
const QUOTA = 5 * 1024 * 1024;

// The player state as the page holds it.
const pageState = (page) => page.evaluate(() => {
  const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
  const playback = stores.get('playback');
  return {
    library: stores.get('library').canonicalSongPaths.length,
    queue: playback.playQueuePaths,
    song: playback.currentSongPath,
    time: playback.currentTime,
    playing: playback.isPlaying,
    loaded: playback.isSongLoaded,
  };
});

// The page's state once the start restore has put back the song and the position of
// `saved` and as many queued songs (or its last state after a minute without them).
async function restoredState(page, saved) {
  let seen = null;
  await until(async () => {
    seen = await page.evaluate(() => {
      const playback = document.querySelector('#app')?.__vue_app__?.config.globalProperties.$pinia._s.get('playback');
      return playback ? { queued: playback.playQueuePaths.length, song: playback.currentSongPath, time: playback.currentTime } : null;
    });
    return seen?.song === saved.song && seen.time === saved.time && seen.queued === saved.queue.length;
  }, 'the state restored', 60000).catch(() => undefined);
  return { ...(await pageState(page)), seen };
}

// A run of the host with a page of a browser profile of its own; `before` runs in the page
// before its scripts. The browser stays open across restarts of the host (`browser`: the last
// run's), as a user's does: what the next run reads is what the page saved, not what the
// browser had written to disk by the time a test closed it.
async function open(home, profile, { port = 0, before, browser } = {}) {
  const app = await startApp({ home, port, env: ENV });
  const context = browser ?? (await launchPersistent(profile));
  context.setDefaultTimeout(120000);
  const page = await context.newPage();
  if (before) await page.addInitScript(...(Array.isArray(before) ? before : [before]));
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${app.pageUrl}?token=${app.token}`);
  return {
    app, page, errors, browser: context,
    stored: () => page.evaluate((keys) => keys.map((k) => localStorage.getItem(k)), [PLAY_STATE_KEY, PLAY_POSITION_KEY]),
    async close() {
      await page.close();
      await app.stop();
    },
  };
}

// Plays all songs of the local music page, pauses once the first plays, and waits until the
// page has saved its play state after the pause; answers the page's state and the saved one.
async function playAllAndPause(run) {
  const { page } = run;
  const playback = (key) => page.evaluate((k) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('playback')[k], key);
  await page.click('.local-music-header .home-button.is-primary');
  await until(() => playback('isSongLoaded'), 'the first song to play', 60000);
  await page.hover('.player-footer');
  await page.click('.footer-play');
  await until(async () => !(await playback('isPlaying')), 'the pause');
  const state = await pageState(page);
  const stored = await until(async () => {
    const saved = savedPlayState(...(await run.stored()));
    return saved && saved.song === state.song && saved.time === state.time ? saved : null;
  }, 'the play state saved');
  return { state, stored };
}

test('a queue of all 100,000 songs of the library, its order, the current song and its position are there after a restart', async () => {
  const home = tempDir('tavro-play-state-');
  const profile = tempDir('tavro-profile-');
  const music = join(home, 'music');
  let run;
  try {
    const seeded = await startSeeded(generatedLibrarySql(music, 100000), { home, env: ENV });
    await seeded.stop();
    linkGeneratedFiles(music, 100000, makeSong(join(home, 'one.mp3'), { title: 'One' }, { seconds: 30 }));
    // Sorted by artist, the queue is in another order than the paths and the ids.
    run = await open(home, profile, { before: () => localStorage.getItem('player_local_sort_mode') ?? localStorage.setItem('player_local_sort_mode', 'artist') });
    let saved;
    try {
      await run.page.waitForSelector('.song-row');
      const { state, stored } = await playAllAndPause(run);
      saved = state;
      assert.equal(saved.queue.length, 100000);
      assert.equal(stored.queue.length, 100000);
      assert.ok(saved.queue.some((p, i) => i > 0 && p < saved.queue[i - 1]), 'the queue is not in path order');
      const size = (await run.stored()).reduce((n, text) => n + (text?.length ?? 0), 0);
      assert.ok(size < QUOTA / 5, `the play state takes ${size} characters`);
      assert.deepEqual(run.errors, []);
    } finally {
      await run.close();
    }

    run = await open(home, profile, { port: run.app.port, browser: run.browser });
    try {
      const restored = await restoredState(run.page, saved);
      assert.equal(restored.library, 100000);
      assert.deepEqual(restored.queue, saved.queue);
      assert.equal(restored.song, saved.song);
      assert.equal(restored.time, saved.time);
      assert.deepEqual(run.errors, []);
    } finally {
      await run.close();
    }
  } finally {
    await run?.browser.close();
    removeDir(home);
    removeDir(profile);
  }
});

test('a queue beyond what other keys leave of the quota comes back as a whole part around the current song, with that song and its position', async () => {
  const home = tempDir('tavro-play-state-');
  const profile = tempDir('tavro-profile-');
  const music = join(home, 'music');
  let run;
  try {
    const seeded = await startSeeded(generatedLibrarySql(music, 20000), { home, env: ENV });
    await seeded.stop();
    linkGeneratedFiles(music, 20000, makeSong(join(home, 'one.mp3'), { title: 'One' }, { seconds: 30 }));
    // Another key leaves about 120,000 characters: the queue takes 160,000.
    const fill = (size) => localStorage.getItem('filler') ?? localStorage.setItem('filler', 'x'.repeat(size));
    run = await open(home, profile, { before: [fill, QUOTA - 125000] });
    let saved;
    try {
      await run.page.waitForSelector('.song-row');
      const { state, stored } = await playAllAndPause(run);
      saved = state;
      assert.equal(saved.queue.length, 20000);
      assert.equal(stored.queue.length, 10000);
    } finally {
      await run.close();
    }

    run = await open(home, profile, { port: run.app.port, browser: run.browser });
    try {
      const restored = await restoredState(run.page, { ...saved, queue: { length: 10000 } });
      assert.equal(restored.queue.length, 10000, `restored: ${JSON.stringify(restored.seen)}`);
      const start = saved.queue.indexOf(restored.queue[0]);
      assert.deepEqual(restored.queue, saved.queue.slice(start, start + 10000));
      assert.ok(restored.queue.includes(saved.song));
      assert.equal(restored.song, saved.song);
      assert.equal(restored.time, saved.time);
    } finally {
      await run.close();
    }
  } finally {
    await run?.browser.close();
    removeDir(home);
    removeDir(profile);
  }
});

test('a queued song the database deleted while a new song took its id is not restored as that song', async () => {
  const home = tempDir('tavro-play-state-');
  const profile = tempDir('tavro-profile-');
  const music = join(home, 'music');
  let run;
  try {
    const seeded = await startSeeded(generatedLibrarySql(music, 3, { folders: 1, artists: 1 }), { home, env: ENV });
    await seeded.stop();
    linkGeneratedFiles(music, 3, makeSong(join(home, 'one.mp3'), { title: 'One' }, { seconds: 30 }), { folders: 1 });
    run = await open(home, profile);
    let saved;
    try {
      await until(async () => (await run.page.locator('.song-row').count()) === 3, 'the three songs listed');
      saved = (await playAllAndPause(run)).state;
      assert.equal(saved.queue.length, 3);
    } finally {
      await run.close();
    }
    // The song with the highest id goes, and SQLite gives that id to the next song added.
    const db = join(run.app.dataDir, 'library.db');
    const [id, gone] = sqlite(db, 'SELECT id, path FROM songs ORDER BY id DESC LIMIT 1').split('|');
    const added = join(music, 'Album 0000', 'new.mp3');
    sqlite(db, `DELETE FROM songs WHERE id = ${id}; INSERT INTO songs (path, title, artist, album, duration) ` +
      `VALUES (${q(added)}, 'New', 'Artist 0000', 'Album 0000', 200);`);
    assert.equal(sqlite(db, `SELECT id FROM songs WHERE path = ${q(added)}`), id);

    run = await open(home, profile, { port: run.app.port, browser: run.browser });
    try {
      const expected = saved.queue.filter((p) => p !== gone);
      const restored = await restoredState(run.page, { ...saved, queue: expected });
      assert.deepEqual(restored.queue, expected);
      assert.ok(!restored.queue.includes(added));
    } finally {
      await run.close();
    }
  } finally {
    await run?.browser.close();
    removeDir(home);
    removeDir(profile);
  }
});
