// The statistics view in headless Chromium against the headless host: the play count after
// two listens, export through the save dialog, import with its preview and the duplicate
// warning, and a hidden card that stays hidden after a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, tempDir, removeDir, until } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeSong, openPage } from './lib/frontend.mjs';

let dir;
let browser;
let app;
let song;

before(async () => {
  dir = tempDir('tavro-frontend-statistics-');
  browser = await launchBrowser();
  app = await startApp();
  const music = join(app.home, 'music');
  mkdirSync(music, { recursive: true });
  song = makeSong(join(music, 'one.mp3'), { title: 'One', artist: 'Singer', album: 'First' }, { seconds: 30 });
  await app.invoke('add_library_folder', { path: music });
  [song] = (await app.invoke('scan_library')).map((s) => s.path);
  const payload = { songPath: song, title: 'One', listenedMs: 20000, durationMs: 30000, artist: 'Singer', album: 'First', trackNumber: null };
  await app.invoke('record_play', { payload });
  await app.invoke('record_play', { payload });
});

after(async () => {
  await app?.stop();
  await browser?.close();
  if (dir) removeDir(dir);
});

const cardValue = (page, id) => page.locator(`.stats-card[data-card="${id}"] .stats-card-value`);

async function statisticsPage() {
  const p = await openPage(app, { browser, path: '/?view=statistics' });
  await p.page.waitForSelector('.statistics-page .stats-card[data-card="播放次数"]');
  return p;
}

test('two listens read 2 and the library overview counts the song', async () => {
  const p = await statisticsPage();
  try {
    const { page } = p;
    assert.equal(await cardValue(page, '播放次数').textContent(), '2');
    assert.equal(await cardValue(page, '总歌曲').textContent(), '1');
    assert.equal(await cardValue(page, '歌手').textContent(), '1');
    assert.equal(await page.locator('.stats-range.active').textContent(), '近7天');
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
  }
});

test('export writes the file the save dialog named', async () => {
  const p = await statisticsPage();
  try {
    const { page, recorder } = p;

    const target = join(dir, 'export.json');
    await app.host('dialog-script', { answer: target });
    const before = new Date();
    await page.click('.stats-chip:text("导出统计")');
    await p.waitForToast(`统计数据已导出：${target}`);
    const after = new Date();
    const [asked] = (await app.host('dialog-calls')).filter((c) => c.kind === 'save');
    assert.equal(asked.title, '导出统计');
    assert.deepEqual(asked.filters, [{ name: 'JSON', extensions: ['json'] }]);
    const m = /^TavroStats_(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})\.json$/.exec(asked.defaultPath);
    assert.ok(m, asked.defaultPath);
    const named = new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
    assert.ok(named >= new Date(before.getTime() - 1000) && named <= after, `${named} within the click`);
    const file = JSON.parse(readFileSync(target, 'utf8'));
    assert.equal(file.format, 'tavro-stats');
    assert.equal(file.version, 1);
    assert.deepEqual(recorder.first('export_statistics_file').body, { options: { filePath: target, includeRecentPlays: true } });
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.violations, []);
  } finally {
    await p.close();
  }
});

test('import shows the preview, merges, moves the range to 全部; a second import warns and continues', async () => {
  const file = join(dir, 'import.json');
  await app.invoke('export_statistics_file', { options: { filePath: file, includeRecentPlays: true } });
  assert.ok(existsSync(file));
  const p = await statisticsPage();
  try {
    const { page, recorder } = p;
    const field = (label) => page.locator(`.stats-import-dialog dd[data-field="${label}"]`).textContent();
    for (const round of [1, 2]) {
      await app.host('dialog-script', { answer: file });
      const from = recorder.calls.length;
      await page.click('.stats-chip:text("导入统计")');
      await page.waitForSelector('.stats-import-dialog h3:text("检测到统计备份文件")');
      assert.equal(await field('统计版本'), 'v1');
      assert.equal(await field('歌曲统计'), '1 条');
      assert.equal(await field('可匹配当前曲库'), '1 首');
      const warning = page.locator('.stats-import-warning');
      if (round === 1) assert.equal(await warning.count(), 0);
      else assert.equal(await warning.textContent(), '这份统计备份似乎已经导入过，再次导入可能导致统计翻倍。');
      await page.click('.stats-import-dialog button:text("开始导入")');
      const imported = await recorder.waitFor((c) => c.name === 'import_statistics_file', { from, answered: true });
      assert.equal(imported.body.options.continueDuplicateImport, round === 2);
      assert.equal(imported.body.options.mode, 'merge');
      const r = imported.answer.ok;
      assert.ok(r, JSON.stringify(imported.answer));
      await p.waitForToast(
        `统计导入完成：已合并 ${r.mergedSongCount} 首，未匹配 ${r.unmatchedSongCount} 首，新增最近播放 ${r.importedRecentPlaysCount} 条`,
      );
      if (round === 1) assert.equal(r.mergedSongCount, 1);
      assert.equal(await page.locator('.stats-range.active').textContent(), '全部');
      assert.equal(await page.locator('.stats-import-dialog').count(), 0);
    }
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('a hidden card stays hidden after a reload and the card manager shows it again', async () => {
  const p = await statisticsPage();
  try {
    const { page } = p;
    await page.hover('.stats-card[data-card="总歌曲"]');
    await page.click('.stats-card[data-card="总歌曲"] [title="隐藏此卡片"]');
    assert.equal(await p.storage('tavro-hidden-stats-cards'), '["总歌曲"]');
    await page.reload();
    await page.waitForSelector('.stats-card[data-card="播放次数"]');
    assert.equal(await page.locator('.stats-card[data-card="总歌曲"]').count(), 0);
    assert.equal(await page.locator('.stats-card[data-card="专辑"]').count(), 1);
    await page.click('.stats-chip:text("管理卡片")');
    const check = page.locator('.stats-card-check', { hasText: '总歌曲' }).locator('input');
    assert.equal(await check.isChecked(), false);
    await check.check();
    await page.waitForSelector('.stats-card[data-card="总歌曲"]');
    assert.equal(await p.storage('tavro-hidden-stats-cards'), '[]');
  } finally {
    await p.close();
  }
});

test('the overview cards share their rows evenly at 1200 × 800 and at 960 × 600, and with one card hidden', async () => {
  const p = await statisticsPage();
  try {
    const { page } = p;
    // Cards per row, from their layout places (the cards' entry motion moves them a little).
    const rows = () =>
      page.locator('.stats-overview-cards .stats-card').evaluateAll((cards) => {
        const by = new Map();
        for (const c of cards) by.set(c.offsetTop, (by.get(c.offsetTop) ?? 0) + 1);
        return [...by.entries()].sort((a, b) => a[0] - b[0]).map(([, n]) => n);
      });
    for (const [width, height] of [[1200, 800], [960, 600]]) {
      await page.setViewportSize({ width, height });
      await until(async () => (await rows()).join() === '3,3', `3 + 3 at ${width} × ${height}`);
    }
    await page.hover('.stats-card[data-card="专辑"]');
    await page.click('.stats-card[data-card="专辑"] [title="隐藏此卡片"]');
    for (const [width, height] of [[1200, 800], [960, 600]]) {
      await page.setViewportSize({ width, height });
      await until(async () => !(await rows()).includes(1), `no card alone at ${width} × ${height}`);
    }
    // Laying the cards out again raised no error (the page would have given way to the error page).
    assert.equal(await page.locator('.fatal-error').count(), 0);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('screenshots of the statistics page, light and dark', async () => {
  const shots = process.env.TAVRO_SCREENSHOTS ?? join(dir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  const p = await statisticsPage();
  try {
    const { page } = p;
    await page.setViewportSize({ width: 1300, height: 900 });
    await sleep(1800);
    await page.screenshot({ path: join(shots, 'statistics-light.png') });
    await page.click('.title-theme[title="切换深色"]');
    await sleep(600);
    await page.screenshot({ path: join(shots, 'statistics-dark.png') });
    await page.click('.title-theme[title="切换浅色"]');
    if (process.env.TAVRO_SCREENSHOTS) console.log(`# screenshots in ${shots}`);
  } finally {
    await p.close();
  }
});
