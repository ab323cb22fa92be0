// Files and folders dropped on the main window (through the headless host's drag
// operation) and paths handed over by a second start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, spawnBinary, tempDir, removeDir } from './lib/harness.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { makeSong, openPage } from './lib/frontend.mjs';

let dir;
let browser;
let app;
let music;
let p;

before(async () => {
  dir = tempDir('tavro-drop-');
  makeSong(join(dir, 'src', 'tone.mp3'), { title: 'Tone', artist: 'Tone' });
  makeSong(join(dir, 'outside', 'sine-a.mp3'), { title: 'Sine A', artist: 'Tone' });
  writeFileSync(join(dir, 'outside', 'notes.txt'), 'not music\n');
  mkdirSync(join(dir, 'other-folder'));
  copyFileSync(join(dir, 'src', 'tone.mp3'), join(dir, 'other-folder', 'tone.mp3'));
  browser = await launchBrowser();
  app = await startApp();
  music = join(app.home, 'music');
  mkdirSync(join(music, 'inner'), { recursive: true });
  copyFileSync(join(dir, 'src', 'tone.mp3'), join(music, 'inner', 'tone.mp3'));
  await app.invoke('add_library_folder', { path: music });
  await app.invoke('scan_library');
  p = await openPage(app, { browser });
  await p.recorder.waitForCommand('scan_library', { answered: true, timeoutMs: 45000 });
  await p.recorder.quiet(1000);
});

after(async () => {
  await p?.close();
  await app?.stop();
  await browser?.close();
  if (dir) removeDir(dir);
});

async function drop(paths) {
  const from = p.recorder.calls.length;
  await app.host('drag-files', { label: 'main', kind: 'over', paths: [] });
  await app.host('drag-files', { label: 'main', kind: 'leave' });
  await app.host('drag-files', { label: 'main', kind: 'over', paths: [] });
  await app.host('drag-files', { label: 'main', kind: 'drop', paths });
  return from;
}

const since = (from, name) => p.recorder.calls.slice(from).filter((c) => c.kind === 'invoke' && c.name === name);

test('a folder inside the library is not imported again; the library is rescanned once', async () => {
  const from = await drop([join(music, 'inner')]);
  await p.waitForToast('1 个文件夹已在音乐库中，未重复导入');
  await p.recorder.waitFor((c) => c.name === 'scan_library', { from, answered: true });
  await p.recorder.quiet(800);
  assert.equal(since(from, 'add_library_folder').length, 0);
  assert.equal(since(from, 'scan_library').length, 1);
});

test('a dropped song plays at once; the file beside it is left out without a word', async () => {
  const song = join(dir, 'outside', 'sine-a.mp3');
  const text = join(dir, 'outside', 'notes.txt');
  const from = await drop([song, text]);
  await p.waitForToast('正在播放 Sine A');
  await p.recorder.quiet(800);
  assert.deepEqual(since(from, 'is_directory').map((c) => c.body.path).sort(), [song, text].sort());
  const parses = since(from, 'parse_audio_files');
  assert.equal(parses.length, 1);
  assert.deepEqual(parses[0].body.paths, [song, text]);
  assert.ok(!(await p.toasts()).some((t) => t.text.startsWith('已忽略')));
});

test('a drop with nothing to import says so', async () => {
  await drop([join(dir, 'outside', 'notes.txt')]);
  const t = await p.waitForToast('拖入的内容中没有可导入的音乐文件或文件夹');
  assert.equal(t.type, 'error');
});

async function secondStart(args) {
  const from = p.recorder.calls.length;
  const second = spawnBinary(['--headless', ...args], { home: app.home });
  assert.equal((await second.exited).code, 0, second.out.stderr);
  return from;
}

test('a second start with a folder outside the library imports it', async () => {
  const folder = join(dir, 'other-folder');
  const from = await secondStart([folder]);
  await p.waitForToast('已导入 1 个文件夹', 20000);
  const added = since(from, 'add_library_folder');
  assert.equal(added.length, 1);
  assert.equal(added[0].body.path, folder);
  assert.ok(since(from, 'scan_library').length >= 1);
  assert.ok(since(from, 'consume_pending_open_paths').length >= 1);
});

test('a second start with nothing to import says so', async () => {
  await secondStart([join(dir, 'outside', 'notes.txt')]);
  const t = await p.waitForToast('没有找到可导入的音乐文件或文件夹', 20000);
  assert.equal(t.type, 'error');
  await sleep(100);
  assert.deepEqual(p.violations, []);
  assert.deepEqual(p.errors, []);
});
