// Second start, tray, window utilities and fonts, from outside the running program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import {
  mkdirSync, writeFileSync, symlinkSync, chmodSync, realpathSync, copyFileSync, rmSync, existsSync, readFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { BINARY, startApp, runToExit, spawnBinary, tempDir } from './lib/harness.mjs';

const run = promisify(execFile);

// A private session bus; resolves { address, stop }.
async function sessionBus() {
  const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    let buf = '';
    proc.stdout.on('data', (d) => { buf += d; if (buf.includes('\n')) resolve(buf.trim()); });
    proc.on('exit', () => reject(new Error('dbus-daemon ended')));
  });
  return { address, stop: () => proc.kill('SIGTERM') };
}

function dbusSend(address, dest, path, method, ...args) {
  return run('dbus-send', ['--session', '--print-reply', `--dest=${dest}`, path, method, ...args],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } });
}

async function waitFor(pred, what, ms = 5000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await pred();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

test('a second start hands over its files, relative ones against its own folder, and exits 0', async () => {
  const app = await startApp();
  try {
    const events = await app.events();
    const elsewhere = join(app.home, 'music');
    mkdirSync(elsewhere);
    writeFileSync(join(elsewhere, 'a.flac'), 'x');
    writeFileSync(join(app.home, 'b.flac'), 'x');
    const second = await runToExit(['--headless', './a.flac', join(app.home, 'b.flac'), 'missing.flac'],
      { home: app.home, cwd: elsewhere });
    assert.equal(second.code, 0, second.stderr);
    await events.next('app:open-paths');
    assert.deepEqual(await app.invoke('consume_pending_open_paths'),
      [realpathSync(join(elsewhere, 'a.flac')), realpathSync(join(app.home, 'b.flac'))]);
    // The main window (created hidden) is shown and focused.
    const state = await app.host('window-state', { label: 'main' });
    assert.equal(state.visible, true);
    assert.equal(state.focused, true);

    // No argument: still the event; an already queued path is not queued twice.
    const before = events.named('app:open-paths').length;
    assert.equal((await runToExit([], { home: app.home, cwd: elsewhere })).code, 0);
    assert.equal((await runToExit(['a.flac'], { home: app.home, cwd: elsewhere })).code, 0);
    assert.equal((await runToExit(['a.flac'], { home: app.home, cwd: elsewhere })).code, 0);
    await waitFor(() => events.named('app:open-paths').length === before + 3, 'three events');
    assert.deepEqual(await app.invoke('consume_pending_open_paths'), [realpathSync(join(elsewhere, 'a.flac'))]);
    assert.deepEqual(await app.invoke('consume_pending_open_paths'), []);
  } finally {
    await app.stop();
  }
});

test('a second start hands over arguments of any size: 12,000 long paths are all queued', async () => {
  const app = await startApp();
  try {
    const events = await app.events();
    const dir = join(app.home, 'many');
    mkdirSync(dir);
    // Over 1.5 MB of arguments.
    const paths = Array.from({ length: 12000 }, (_, i) => join(dir, `${'a long song file name '.repeat(5)}${i}.flac`));
    for (const p of paths) writeFileSync(p, '');
    const second = await runToExit(['--headless', ...paths], { home: app.home });
    assert.equal(second.code, 0, second.stderr.slice(-1000));
    await events.next('app:open-paths', 60000);
    assert.deepEqual(await app.invoke('consume_pending_open_paths'), paths.map((p) => realpathSync(p)));
  } finally {
    await app.stop();
  }
});

test('a second start to an instance that does not answer gives up, says so and exits 1', async () => {
  const app = await startApp();
  process.kill(app.proc.pid, 'SIGSTOP');
  const second = spawnBinary(['--headless', join(app.home, 'x.flac')], { home: app.home });
  try {
    // A ceiling for the test, far above the 5 s the second start waits.
    const ended = await Promise.race([second.exited, sleep(60000).then(() => null)]);
    assert.ok(ended, 'the second start ended');
    assert.equal(ended.code, 1);
    assert.match(second.out.stderr, /another instance holds the lock but did not answer within 5 s; nothing was handed over/);
  } finally {
    second.proc.kill('SIGKILL');
    process.kill(app.proc.pid, 'SIGCONT');
    await app.stop();
  }
});

test('a second start from another path of the program queues no executable', async () => {
  const app = await startApp();
  try {
    const events = await app.events();
    const song = join(app.home, 'c.flac');
    writeFileSync(song, 'x');
    const ways = [
      ['a symlink', (path) => symlinkSync(BINARY, path)],
      // A copy (or the upgraded binary beside a running old one) has a path of its own.
      ['a copy', (path) => { copyFileSync(BINARY, path); chmodSync(path, 0o755); }],
    ];
    for (const [name, make] of ways) {
      const binary = join(app.home, `tavro-player (${name})`);
      make(binary);
      const before = events.named('app:open-paths').length;
      const second = await runToExit([song], { home: app.home, binary });
      assert.equal(second.code, 0, `${name}: ${second.stderr}`);
      await waitFor(() => events.named('app:open-paths').length > before, `the event after ${name}`, 30000);
      assert.deepEqual(await app.invoke('consume_pending_open_paths'), [realpathSync(song)], name);
      rmSync(binary);
    }
  } finally {
    await app.stop();
  }
});

test('a second start while the mini player shows asks the page to switch back', async () => {
  const app = await startApp();
  try {
    const events = await app.events();
    await app.host('window-create', { label: 'mini-player', visible: true });
    assert.equal((await runToExit([], { home: app.home })).code, 0);
    await events.next('app:show-main');
    await events.next('app:open-paths');
    assert.equal((await app.host('window-state', { label: 'main' })).visible, false);
  } finally {
    await app.stop();
  }
});

test('an unsafe instance folder refuses start-up', async () => {
  const cases = [
    ['a link', (dir) => { const real = join(dir, 'real'); mkdirSync(real, { mode: 0o700 }); symlinkSync(real, join(dir, 'run', 'com.nuvix.tavroplayer')); }],
    ['open to others', (dir) => { mkdirSync(join(dir, 'run', 'com.nuvix.tavroplayer')); chmodSync(join(dir, 'run', 'com.nuvix.tavroplayer'), 0o755); }],
  ];
  for (const [name, make] of cases) {
    const home = tempDir();
    mkdirSync(join(home, 'run'), { mode: 0o700 });
    make(home);
    const r = await runToExit(['--headless', '--port', '0'], { home });
    assert.equal(r.code, 1, name);
    assert.match(r.stderr, /instance folder/, name);
  }
});

test('tray: only a released left click shows the main window; quit ends with 0', async () => {
  const app = await startApp();
  try {
    const cases = [
      [{ button: 'left', state: 'down' }, false],
      [{ button: 'right', state: 'up' }, false],
      [{ button: 'middle', state: 'up' }, false],
      [{ kind: 'double', button: 'left', state: 'up' }, false],
      [{ kind: 'enter' }, false],
      [{ button: 'left', state: 'up' }, true],
    ];
    for (const [click, shows] of cases) {
      await app.host('window-hide', { label: 'main' });
      await app.host('tray-click', click);
      assert.equal((await app.host('window-state', { label: 'main' })).visible, shows, JSON.stringify(click));
    }
    await app.host('window-minimize', { label: 'main' });
    await app.host('tray-menu', { id: 'show' });
    assert.equal((await app.host('window-state', { label: 'main' })).minimized, false);
    await app.host('tray-menu', { id: 'other' });
    const quitting = app.host('tray-menu', { id: 'quit' }).catch(() => null);
    const { code } = await app.exited;
    await quitting;
    assert.equal(code, 0);
  } finally {
    await app.stop();
  }
});

test('over D-Bus the tray item activates the main window and its menu quits with 0', async () => {
  const bus = await sessionBus();
  const app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  try {
    const { busName } = await app.host('tray-state');
    assert.match(busName, /^org\.kde\.StatusNotifierItem-\d+-1$/);
    const layout = await dbusSend(bus.address, busName, '/MenuBar', 'com.canonical.dbusmenu.GetLayout',
      'int32:0', 'int32:-1', 'array:string:');
    assert.match(layout.stdout, /显示主界面[\s\S]*退出/);
    assert.equal((await app.host('window-state', { label: 'main' })).visible, false);
    await dbusSend(bus.address, busName, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 'int32:0', 'int32:0');
    await waitFor(async () => (await app.host('window-state', { label: 'main' })).visible, 'main shown');
    await dbusSend(bus.address, busName, '/MenuBar', 'com.canonical.dbusmenu.Event',
      'int32:2', 'string:clicked', 'variant:int32:0', 'uint32:0');
    assert.equal((await app.exited).code, 0);
  } finally {
    await app.stop();
    bus.stop();
  }
});

test('without a session bus the program starts with no tray item', async () => {
  const app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' } });
  try {
    assert.equal((await app.host('tray-state')).busName, '');
  } finally {
    await app.stop();
  }
});

test('window utilities over the headless fakes', async () => {
  const app = await startApp();
  try {
    const fonts = await app.invoke('get_system_fonts');
    assert.ok(fonts.length > 0);
    assert.deepEqual(fonts, [...new Set(fonts)].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b))));

    assert.deepEqual(await app.invoke('get_window_material_capabilities'), {
      isWindows: false, supportsAcrylic: false, supportsMica: false, supportsBlur: false,
      systemTransparencyEnabled: null, windowsBuildNumber: null,
    });

    const monitor = [0, 0, 1920, 1080];
    for (const [fg, expected] of [
      [{ rect: [0, 0, 1920, 1080], monitor }, true],
      [{ rect: [2, -2, 1922, 1078], monitor }, true],
      [{ rect: [-8, -8, 1928, 1088], monitor }, false],
      [{ rect: [0, 0, 1920, 1080], monitor, ownProcess: true }, false],
      [{ rect: [0, 0, 1920, 1080], monitor, class: 'Progman' }, false],
      [{ exists: false }, false],
    ]) {
      await app.host('foreground-set', fg);
      assert.deepEqual(await app.invoke('get_foreground_fullscreen_state'), { isFullscreen: expected }, JSON.stringify(fg));
    }

    // The mini-boundary is off until asked for, then clamps the main window only.
    const work = [0, 0, 1920, 1040];
    assert.deepEqual(await app.host('window-move', { label: 'main', rect: [-50, 900, 350, 1200], work }), [-50, 900, 350, 1200]);
    assert.equal(await app.invoke('set_mini_boundary_enabled', { enabled: true }), null);
    assert.deepEqual(await app.host('window-move', { label: 'main', rect: [-50, 900, 350, 1200], work }), [0, 740, 400, 1040]);
    await app.host('window-create', { label: 'mini-player' });
    assert.deepEqual(await app.host('window-move', { label: 'mini-player', rect: [-50, 0, 250, 75], work }), [-50, 0, 250, 75]);
    assert.match(JSON.stringify(await app.call('set_mini_boundary_enabled', {})), /enabled/);

    // Dark mode always goes to the main window.
    await app.invoke('set_dark_mode_for_window', { dark: true }, { window: 'mini-player' });
    assert.equal((await app.host('window-state', { label: 'main' })).dark, true);
    assert.equal((await app.host('window-state', { label: 'mini-player' })).dark, false);

    // The guard follows the calling window; a stop leaves it top-most but unhooked.
    await app.host('window-create', { label: 'desktop-lyrics' });
    const lyrics = await app.host('window-handle', { label: 'desktop-lyrics' });
    await app.invoke('refresh_current_window_topmost', { enabled: true }, { window: 'desktop-lyrics' });
    await app.invoke('start_topmost_guard', {}, { window: 'desktop-lyrics' });
    let g = await app.host('guard-state');
    assert.equal(g.target, lyrics);
    assert.equal(g.hooks, 3);
    await app.host('guard-event', { kind: 'focus', window: 4242, class: 'Shell_TrayWnd' });
    await app.host('guard-event', { kind: 'focus', window: 4343, class: 'firefox' });
    await app.host('guard-event', { kind: 'foreground', window: 4343 });
    g = await app.host('guard-state');
    assert.equal(g.raises[String(lyrics)], 4);  // start, arm, shell focus, foreground change
    await app.invoke('stop_topmost_guard');
    g = await app.host('guard-state');
    assert.equal(g.hooks, 0);
    assert.equal(g.target, 0);
    assert.equal((await app.host('window-state', { label: 'desktop-lyrics' })).topmost, true);
    await app.invoke('refresh_current_window_topmost', { enabled: false }, { window: 'desktop-lyrics' });
    assert.equal((await app.host('window-state', { label: 'desktop-lyrics' })).topmost, false);
  } finally {
    await app.stop();
  }
});

test('the opener takes http, https, mailto and tel only, and not from unknown windows', async () => {
  const app = await startApp();
  try {
    for (const url of ['https://example.org/a', 'http://example.org', 'mailto:a@b.c', 'tel:123']) {
      assert.equal(await app.host('opener-open-url', { url }), null);
    }
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'ftp://x', '']) {
      await assert.rejects(app.host('opener-open-url', { url }), /not allowed/);
    }
    await assert.rejects(app.host('opener-open-url', { url: 'https://x' }, { window: 'intruder' }), /not part of the configuration/);
    await assert.rejects(app.host('window-show', { label: 'intruder' }), /not part of the configuration/);
    assert.deepEqual(await app.host('opener-calls'), [
      ['xdg-open', 'https://example.org/a'], ['xdg-open', 'http://example.org'],
      ['xdg-open', 'mailto:a@b.c'], ['xdg-open', 'tel:123'],
    ]);
  } finally {
    await app.stop();
  }
});

// Without the tests' switch a page in a browser opens links and folders on the user's desktop.
test('without the fake opener, links and folders go to xdg-open, and a missing one says so', async () => {
  const bin = tempDir('tavro-xdg-');
  const log = join(bin, 'calls');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\necho "$@" >> '${log}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const item = join(bin, 'my album', 'song.mp3');
  const real = { TAVRO_FAKE_OPENER: undefined };
  const app = await startApp({ env: { ...real, PATH: bin } });
  try {
    assert.equal(await app.host('opener-open-url', { url: 'https://example.org/a' }), null);
    // No session bus, so no file manager: the folder goes to xdg-open.
    assert.deepEqual(await app.call('show_in_folder', { path: item }), { ok: null });
    const calls = await waitFor(() => {
      const lines = existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n') : [];
      return lines.length === 2 && lines;
    }, 'both xdg-open starts');
    assert.deepEqual(calls.sort(), ['file://' + encodeURI(join(bin, 'my album')), 'https://example.org/a']);
    await assert.rejects(app.host('opener-calls'), /unknown host operation/);
  } finally {
    await app.stop();
  }
  const bare = await startApp({ env: { ...real, PATH: join(bin, 'nothing here') } });
  try {
    await assert.rejects(bare.host('opener-open-url', { url: 'https://example.org/a' }),
      /failed to open url: xdg-open cannot start: No such file or directory/);
    assert.deepEqual(await bare.call('show_in_folder', { path: item }), { ok: null });
    await waitFor(() => bare.stderr.includes('show_in_folder: no file manager answered on the session bus, '
      + 'and xdg-open cannot start: No such file or directory'), 'the reason in the log');
    assert.match(bare.stdout, /^Failed$/m);
  } finally {
    await bare.stop();
    rmSync(bin, { recursive: true, force: true });
  }
});
