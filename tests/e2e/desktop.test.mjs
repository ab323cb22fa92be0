// The desktop host under Xvfb with a session bus: the real window, its page and the tray.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { APP_ID, BINARY, spawnBinary, startApp, tempDir, until as untilWithin } from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { decodeXwd } from './lib/xwd.mjs';
import { makeSong } from './lib/frontend.mjs';
import { processName, processTree } from './lib/processes.mjs';
import { PulseServer } from './lib/pulse.mjs';
import { generatedLibrarySql, linkGeneratedFiles } from './lib/library_seed.mjs';
import { startSeeded } from './lib/seeded.mjs';

const run = promisify(execFile);
const SHOTS = process.env.TAVRO_SCREENSHOTS ?? tempDir('tavro-shots-');
const haveTools = ['Xvfb', 'dbus-daemon', 'import', 'xwininfo'].every((t) => {
  try { execFileSync('which', [t], { stdio: 'ignore' }); return true; } catch { return false; }
});
const haveXdotool = ['xdotool', 'xprop'].every((t) => {
  try { execFileSync('which', [t], { stdio: 'ignore' }); return true; } catch { return false; }
});
const haveXwd = (() => {
  try { execFileSync('which', ['xwd'], { stdio: 'ignore' }); return true; } catch { return false; }
})();

// Ends a process: asked first, killed when it has not ended within 10 s; answers how it ended.
async function endProcess(proc, ended) {
  if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
  if (!(await Promise.race([ended, sleep(10000).then(() => null)]))) proc.kill('SIGKILL');
  return ended;
}

// The server picks a free display itself and tells it on a pipe: tests and test runs at the
// same time never share one. It does not reset when its last client leaves: the readiness
// query is such a client, and a client that comes during a reset is dropped.
async function startX() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const ended = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const display = await new Promise((resolve, reject) => {
    let buf = '';
    proc.stdio[3].on('data', (d) => {
      buf += d;
      if (buf.includes('\n')) resolve(`:${buf.trim()}`);
    });
    ended.then((r) => reject(new Error(`Xvfb ended (${JSON.stringify(r)}) before it had a display`)));
  });
  // The display is told once the server takes connections; make sure it answers.
  const answers = async () => {
    try {
      await run('xwininfo', ['-display', display, '-root']);
      return true;
    } catch {
      return false;
    }
  };
  await untilWithin(answers, `Xvfb on ${display} to answer`, 60000, 50);
  // Told when the player cannot reach its display: whether the server is still there.
  const status = async () =>
    `Xvfb on ${display}: ${proc.exitCode === null && proc.signalCode === null ? 'running' : 'ended'}, ` +
    `${(await answers()) ? 'answers' : 'does not answer'}`;
  // A server that is still closing may hold its display's files while the next one starts.
  return { display, status, stop: () => endProcess(proc, ended) };
}

async function startBus() {
  const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const ended = new Promise((resolve) => proc.on('exit', resolve));
  const address = await new Promise((resolve) => {
    let buf = '';
    proc.stdout.on('data', (d) => { buf += d; if (buf.includes('\n')) resolve(buf.trim()); });
  });
  return { address, stop: () => endProcess(proc, ended) };
}

async function mapState(display) {
  try {
    const { stdout } = await run('xwininfo', ['-display', display, '-name', 'Tavro Player']);
    return /Map State: (\w+)/.exec(stdout)?.[1] ?? null;
  } catch {
    return null;
  }
}

// The window and its page take longer than a browser page: a longer wait, polled closer. It
// is a ceiling, not a measure: a webview drawn in software starts slowly on a busy machine.
const until = (pred, what, ms = 120000) => untilWithin(pred, what, ms, 25);

// Waits for the windows of a started desktop host; a timeout or an early end tells what the
// player printed and how its display was.
async function untilStarted(d, pred, what) {
  let ended = null;
  d.exited.then((r) => { ended = r; });
  try {
    return await until(async () => {
      if (ended) throw new Error(`the player ended (${JSON.stringify(ended)}) before ${what}`);
      return pred();
    }, what);
  } catch (e) {
    e.message += `\n--- ${await d.x.status()}` +
      `\n--- the player's standard error (last 4000 characters):\n${d.out.stderr.slice(-4000)}`;
    throw e;
  }
}

// Starts the desktop host; the page's console lines come on standard error.
async function startDesktop(env = {}, home = tempDir(), args = []) {
  const x = await startX();
  const bus = await startBus();
  const app = spawnBinary(args, {
    home,
    env: { DISPLAY: x.display, DBUS_SESSION_BUS_ADDRESS: bus.address, TAVRO_WEBVIEW_CONSOLE: '1', ...env },
  });
  return {
    ...app, x, bus, home,
    async stop() {
      const r = await endProcess(app.proc, app.exited);
      await bus.stop();
      await x.stop();
      return r;
    },
  };
}

test('the main window stays hidden until its page shows it, and the page reaches the back end', { skip: !haveTools }, async () => {
  const d = await startDesktop();
  try {
    const states = [];
    await untilStarted(d, async () => {
      const s = await mapState(d.x.display);
      if (s && states.at(-1) !== s) states.push(s);
      return s === 'IsViewable';
    }, 'the main window to show');
    assert.equal(states[0], 'IsUnMapped', `the window existed hidden first: ${states}`);
    // The page shows its window only after the back end has answered its first command.
    await until(() => d.out.stderr.includes('tavro: window shown'), 'the page to report');
    assert.doesNotMatch(d.out.stderr, /SECURITY ERROR|Refused/);
    const { code } = await d.stop();
    assert.equal(code, 0);
  } finally {
    await d.stop();
  }
});

test('the window shows the shell colours in the light and the dark theme', { skip: !haveTools }, async () => {
  mkdirSync(SHOTS, { recursive: true });
  const expected = {
    light: { side: '#ffffff', content: '#ffffff', footer: '#ffffff' },
    dark: { side: '#070707', content: '#070707', footer: '#070707' },
  };
  for (const scheme of ['light', 'dark']) {
    // The page's theme is the user's choice, not the system's.
    const seed = JSON.stringify({ player_settings: JSON.stringify({ theme: { mode: scheme } }) });
    const d = await startDesktop({ GTK_THEME: scheme === 'dark' ? 'Adwaita:dark' : 'Adwaita', TAVRO_TEST_STORAGE_SEED: seed });
    try {
      await untilStarted(d, async () => (await mapState(d.x.display)) === 'IsViewable', 'the page to show its window');
      const { stdout } = await run('xwininfo', ['-display', d.x.display, '-name', 'Tavro Player']);
      const left = Number(/Absolute upper-left X:\s+(\d+)/.exec(stdout)[1]);
      const top = Number(/Absolute upper-left Y:\s+(\d+)/.exec(stdout)[1]);
      const file = join(SHOTS, `desktop-${scheme}.png`);
      // The first frame may still be on its way after the window maps.
      const png = await until(async () => {
        await run('import', ['-display', d.x.display, '-window', 'root', `png24:${file}`]);
        const shot = decodePng(readFileSync(file));
        return shot.hex(left + 40, top + 400) === expected[scheme].side ? shot : null;
      }, 'the first painted frame', 15000).catch(() => decodePng(readFileSync(file)));
      assert.equal(png.hex(left + 40, top + 400), expected[scheme].side, `${scheme} sidebar`);
      assert.equal(png.hex(left + 600, top + 400), expected[scheme].content, `${scheme} content`);
      assert.equal(png.hex(left + 600, top + 760), expected[scheme].footer, `${scheme} footer`);
    } finally {
      await d.stop();
    }
  }
});

test('what the page keeps in its storage is there after a restart with the same HOME', { skip: !haveTools }, async () => {
  const home = tempDir();
  const seen = [];
  for (const value of ['first', 'second']) {
    const d = await startDesktop({ TAVRO_TEST_STORAGE_PROBE: value }, home);
    try {
      const line = await untilStarted(d, () => /tavro: storage probe (\S+)/.exec(d.out.stderr + d.out.stdout), 'the page to read its storage');
      seen.push(JSON.parse(line[1]));
      await until(() => d.out.stderr.includes('tavro: window shown'), 'the page to show its window');
      const { code } = await d.stop();
      assert.equal(code, 0);
    } finally {
      await d.stop();
    }
  }
  assert.deepEqual(seen, [null, 'first']);
  assert.ok(existsSync(join(home, '.local/share', APP_ID, 'webview/data/localstorage')), 'kept under the data folder');
});

test('a second start reaches the desktop instance; the tray shows the window and quits with 0', { skip: !haveTools }, async () => {
  const d = await startDesktop();
  try {
    await untilStarted(d, async () => (await mapState(d.x.display)) === 'IsViewable', 'the page to show its window');
    const second = spawnBinary(['--headless'], { home: d.home, env: { DISPLAY: d.x.display } });
    assert.equal((await second.exited).code, 0);
    const name = (await run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.ListNames'], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: d.bus.address } }))
      .stdout.match(/org\.kde\.StatusNotifierItem-\d+-1/)[0];
    const send = (path, method, ...args) => run('dbus-send', ['--session', '--print-reply', `--dest=${name}`, path, method, ...args],
      { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: d.bus.address } });
    await send('/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 'int32:0', 'int32:0');
    assert.equal(await mapState(d.x.display), 'IsViewable');
    await send('/MenuBar', 'com.canonical.dbusmenu.Event', 'int32:2', 'string:clicked', 'variant:int32:0', 'uint32:0');
    const { code } = await d.exited;
    assert.equal(code, 0);
  } finally {
    await d.stop();
  }
});

// Run in the main window: posts values nested past the limit to the host, as a command's
// arguments and as a host operation's body, each as a value and as JSON text, and logs each
// answer, then asks once more. WebKit
// itself passes on no value nested deeper than 40,000 levels: such a message is dropped in the
// page's process and never answered, so the script waits for those a while only.
const DEEP_SCRIPT = `addEventListener('load', async () => {
  if (window.__TAVRO_LABEL__ !== 'main') return;
  const channel = window.webkit.messageHandlers.tavro;
  const log = (text) => console.info('tavro: ' + text);
  const nested = (depth) => { let v = 0; for (let i = 0; i < depth; i++) v = [v]; return v; };
  // A message sent as JSON text is answered as JSON text; one sent as a value, as a value.
  const told = (message, a) => {
    if ((typeof message === 'string') !== (typeof a === 'string')) return 'answered in the other form: ' + JSON.stringify(a);
    return typeof a === 'string' ? a : JSON.stringify(a);
  };
  const post = (message) => Promise.race([
    channel.postMessage(message).then((a) => told(message, a), (e) => 'refused ' + e),
    new Promise((resolve) => setTimeout(() => resolve('no answer'), 5000)),
  ]);
  for (const depth of [127, 128, 1000, 10000, 100000, 1000000]) {
    const messages = {
      invoke: { kind: 'invoke', command: 'is_directory', args: { path: nested(depth) } },
      host: { kind: 'host', operation: 'event-emit', body: { event: 'deep', payload: nested(depth) } },
    };
    // As text, a message of any depth reaches the host.
    const text = '['.repeat(depth) + '0' + ']'.repeat(depth);
    messages.textinvoke = '{"kind":"invoke","command":"is_directory","args":{"path":' + text + '}}';
    messages.texthost = '{"kind":"host","operation":"event-emit","body":{"event":"deep","payload":' + text + '}}';
    for (const [kind, message] of Object.entries(messages)) log('deep ' + kind + ' ' + depth + ' ' + await post(message));
    // The page's own transport, its calls as requests, takes any depth to the host.
    const bodies = { fetchinvoke: ['/invoke/is_directory', '{"path":' + text + '}'],
      fetchhost: ['/host/event-emit', '{"event":"deep","payload":' + text + '}'] };
    for (const [kind, [path, body]] of Object.entries(bodies)) {
      const answer = await fetch(path, { method: 'POST', body }).then((r) => r.text(), (e) => 'refused ' + e);
      log('deep ' + kind + ' ' + depth + ' ' + answer);
    }
  }
  log('deep after ' + await post({ kind: 'invoke', command: 'is_directory', args: { path: '/' } }));
  log('deep textafter ' + await post(JSON.stringify({ kind: 'invoke', command: 'is_directory', args: { path: '/' } })));
  log('deep textnotjson ' + await post('{"kind":"invoke",'));
});`;

test('a page message or call nested beyond 128 levels is refused with a text, and the player lives on', { skip: !haveTools }, async () => {
  const d = await startDesktop({ TAVRO_TEST_PAGE_SCRIPT: DEEP_SCRIPT });
  const output = () => d.out.stderr + d.out.stdout;
  try {
    await untilStarted(d, () => output().includes('tavro: deep textnotjson'), 'the page to send its messages');
    const answers = Object.fromEntries([...output().matchAll(/tavro: deep (\w+(?: \d+)?) (.*)/g)].map((m) => [m[1], m[2]]));
    const tooDeep = JSON.stringify({ error: 'the JSON nests deeper than 128 levels' });
    const reached = {
      'invoke 127': JSON.stringify({ error: 'invalid args `path` for command `is_directory`: invalid type: sequence, expected a string' }),
      'host 127': '{"ok":null}',
    };
    for (const form of ['fetch', 'text']) {
      reached[`${form}invoke 127`] = reached['invoke 127'];
      reached[`${form}host 127`] = reached['host 127'];
    }
    for (const depth of [128, 1000, 10000]) reached[`invoke ${depth}`] = reached[`host ${depth}`] = tooDeep;
    for (const depth of [128, 1000, 10000, 100000, 1000000]) {
      for (const kind of ['fetchinvoke', 'fetchhost', 'textinvoke', 'texthost']) reached[`${kind} ${depth}`] = tooDeep;
    }
    reached['textafter'] = '{"ok":true}';
    reached['textnotjson'] = JSON.stringify({ error: 'the message must be an object' });
    assert.deepEqual(Object.fromEntries(Object.keys(reached).map((k) => [k, answers[k]])), reached);
    // Deeper than WebKit passes on: the host never sees it, and answers what comes next.
    for (const key of ['invoke 100000', 'host 100000', 'invoke 1000000', 'host 1000000']) {
      assert.ok([tooDeep, 'no answer'].includes(answers[key]) || answers[key].startsWith('refused'), `${key}: ${answers[key]}`);
    }
    assert.match(output(), /tavro: deep after \{"ok":true\}/);
  } finally {
    await d.stop();
  }
});

// Run in the main window: has the host send events back to the page, each with a payload whose
// JSON the page made, and tells whether each came as that JSON: texts of every kind, and a list
// as large as a scan's answer.
const EVENTS_SCRIPT = `addEventListener('load', async () => {
  if (window.__TAVRO_LABEL__ !== 'main') return;
  const log = (text) => console.info('tavro: ' + text);
  const c = (...codes) => String.fromCharCode(...codes);
  const payloads = {
    texts: { texts: ['"quoted" ' + c(92) + ' back' + c(92, 110), c(0x2028, 0x2029) + ' separators', '</script><script>',
      '中文歌曲 — ' + c(0xd83c, 0xdfb5), c(9, 1, 31), ''], numbers: [0, -1.5, 1e300, 2 ** 53, 0.1], nested: { a: [{ b: null }, [], {}] }, yes: true },
    large: Array.from({ length: 20000 }, (_, i) => ({ path: '/music/' + i + ' 歌.mp3', title: 'Song "' + i + '"', n: i })),
  };
  const seen = {};
  const dispatch = window.__tavroHost.dispatch;
  window.__tavroHost.dispatch = (event, payload) => {
    if (event.startsWith('check-')) seen[event.slice(6)] = JSON.stringify(payload);
    return dispatch(event, payload);
  };
  for (const [name, payload] of Object.entries(payloads)) {
    const text = JSON.stringify(payload);
    await fetch('/host/event-emit', { method: 'POST', body: '{"event":"check-' + name + '","payload":' + text + '}' });
    for (let t = 0; t < 600 && !(name in seen); t++) await new Promise((r) => setTimeout(r, 50));
    log('event ' + name + ' ' + (seen[name] === text ? 'same' : 'differs: ' + String(seen[name]).slice(0, 300)));
  }
});`;

test('events reach the page as the JSON they were sent with: texts of every kind, and a list of 20,000 records', { skip: !haveTools }, async () => {
  const d = await startDesktop({ TAVRO_TEST_PAGE_SCRIPT: EVENTS_SCRIPT });
  const output = () => d.out.stderr + d.out.stdout;
  try {
    await untilStarted(d, () => output().includes('tavro: event large'), 'the events back');
    assert.deepEqual([...output().matchAll(/tavro: event (\w+) (.*)/g)].map((m) => `${m[1]} ${m[2]}`), ['texts same', 'large same']);
  } finally {
    await d.stop();
  }
});

// The processes under pid whose name starts with `name` (names are cut at 15 characters).
const processesUnder = (pid, name) => processTree(pid).slice(1).filter((p) => processName(p)?.startsWith(name));

// Run in every window: the main page makes a second window; each page tells when it runs.
const TWO_WINDOWS_SCRIPT = `addEventListener('load', async () => {
  console.info('tavro: page of ' + window.__TAVRO_LABEL__ + ' ' + Date.now());
  if (window.__TAVRO_LABEL__ !== 'main') return;
  const made = await window.__tavroHostModule.createWindow('desktop-lyrics',
    { url: '/', title: 'Tavro Desktop Lyrics', width: 400, height: 200, visible: true }).then(() => 'made', (e) => e);
  console.info('tavro: lyrics ' + made);
});`;

test('the windows share one web process, and pages whose process ended load again', { skip: !haveTools }, async () => {
  const d = await startDesktop({ TAVRO_TEST_PAGE_SCRIPT: TWO_WINDOWS_SCRIPT });
  const output = () => d.out.stderr + d.out.stdout;
  const pages = (label) => output().split('\n').filter((l) => l.includes(`tavro: page of ${label} `)).length;
  try {
    await untilStarted(d, () => output().includes('tavro: lyrics made') && pages('desktop-lyrics') === 1, 'the second window and its page');
    const web = processesUnder(d.proc.pid, 'WebKitWebProces');
    assert.equal(web.length, 1, `web processes: ${web}`);
    for (const pid of web) process.kill(pid, 'SIGKILL');
    await untilStarted(d, () => pages('main') === 2 && pages('desktop-lyrics') === 2, 'both pages to load again');
    assert.match(output(), /the page of window `main` crashed; loading it again/);
    assert.match(output(), /the page of window `desktop-lyrics` crashed; loading it again/);
    // The engine starts a process for each page it loads again after a crash.
    await until(async () => (await mapState(d.x.display)) === 'IsViewable', 'the main window shown');
    const { code } = await d.stop();
    assert.equal(code, 0);
  } finally {
    await d.stop();
  }
});

test('a page whose web process ends each time it starts loads again after waits that grow, not at full speed', { skip: !haveTools }, async () => {
  // No EGL vendor the engine could load: its web process aborts as it starts, as on a machine
  // whose GL driver is broken.
  const d = await startDesktop({ __EGL_VENDOR_LIBRARY_FILENAMES: '/dev/null/none.json' });
  const output = () => d.out.stderr + d.out.stdout;
  const ends = () => [...output().matchAll(/the page of window `main` crashed; loading it again( in (\d+) s)?\n/g)].map((m) => m[2] ?? '0');
  try {
    await untilStarted(d, () => ends().includes('2'), 'a second wait');
    const seen = ends().length;
    // The 2 s wait ends in one more start, which ends and waits 4 s.
    await sleep(3500);
    assert.ok(ends().length <= seen + 1, `ends: ${ends()}`);
    assert.deepEqual(ends().slice(0, 3), ['0', '1', '2']);
    const { code } = await d.stop();
    assert.equal(code, 0);
  } finally {
    await d.stop();
  }
});

// Run in the main window: loads each file through the asset scheme as an image and logs its
// size, or the failure.
const assetScript = (files) => `addEventListener('load', async () => {
  if (window.__TAVRO_LABEL__ !== 'main') return;
  for (const [name, path] of ${JSON.stringify(files)}) {
    const img = new Image();
    const line = await new Promise((resolve) => {
      img.onload = () => resolve(img.naturalWidth + 'x' + img.naturalHeight);
      img.onerror = () => resolve('failed');
      img.src = 'asset://localhost/' + encodeURIComponent(path);
    });
    console.info('tavro: asset ' + name + ' ' + line);
  }
  console.info('tavro: assets done');
});`;

test('the asset scheme sends local images whole, a large one piece by piece, and fails a missing file', { skip: !haveTools }, async () => {
  const home = tempDir();
  const small = join(home, 'small.png');
  const large = join(home, 'large.png');
  execFileSync('convert', ['-size', '37x23', 'xc:red', small]);
  // Noise does not compress: several pieces of the stream.
  execFileSync('convert', ['-size', '1200x900', 'xc:', '+noise', 'Random', large]);
  const files = [['small', small], ['large', large], ['missing', join(home, 'none.png')]];
  const d = await startDesktop({ TAVRO_TEST_PAGE_SCRIPT: assetScript(files) }, home);
  const output = () => d.out.stderr + d.out.stdout;
  try {
    await untilStarted(d, () => output().includes('tavro: assets done'), 'the page to load its images');
    const got = Object.fromEntries([...output().matchAll(/tavro: asset (\w+) (\S+)/g)].map((m) => [m[1], m[2]]));
    assert.deepEqual(got, { small: '37x23', large: '1200x900', missing: 'failed' });
  } finally {
    await d.stop();
  }
});

// The window queries behind the full-screen state and the top-most guard, against the
// server: the program makes another client's windows and plays the window manager.
const queries = join(dirname(BINARY), 'x11_window_tests');
test('the X11 window queries answer against a real server', { skip: !haveTools || !existsSync(queries) }, async () => {
  const x = await startX();
  try {
    const { stdout } = await run(queries, ['--gtest_brief=1'], { env: { ...process.env, DISPLAY: x.display } });
    assert.doesNotMatch(stdout, /SKIPPED|FAILED/);
  } finally {
    await x.stop();
  }
});

// Run in every window of the desktop host: the main page creates the desktop lyrics; once the
// window was moved to 50,60 its page resizes it, and destroys it once resized.
const LYRICS_SCRIPT = `addEventListener('load', async () => {
  const h = window.__tavroHostModule;
  const log = (text) => console.info('tavro: ' + text);
  try {
    if (window.__TAVRO_LABEL__ === 'main') {
      const options = { url: '/', title: 'Tavro Desktop Lyrics', width: 900, height: 280, minWidth: 520, minHeight: 160,
        visible: true, decorations: false, transparent: true, shadow: false, skipTaskbar: true, alwaysOnTop: true,
        focusable: true, center: true };
      await h.createWindow('desktop-lyrics', options);
      log('lyrics created');
      log('second create ' + await h.createWindow('desktop-lyrics', options).then(() => 'created', (e) => e));
      log('monitors ' + JSON.stringify(await h.availableMonitors()));
    } else if (window.__TAVRO_LABEL__ === 'desktop-lyrics') {
      const me = h.getCurrentWindow();
      // The lyrics view sets its own click-through once mounted; calls are handled in order, so
      // after its mount and one round trip the script's own settings come last.
      while (!document.querySelector('.desktop-lyrics-window')) await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 0));
      await me.state();
      await me.onMoved(async (p) => {
        if (p.x !== 50 || p.y !== 60) return;
        await me.setIgnoreCursorEvents(true);
        await me.setSize({ width: 700, height: 200 }, 'physical');
      });
      await me.onResized(async (s) => {
        if (s.width !== 700 || s.height !== 200) return;
        log('lyrics state ' + JSON.stringify(await me.state()));
        await me.destroy();
      });
      log('lyrics listening');
    }
  } catch (e) {
    log('script failed ' + e);
  }
});`;

test('a window created from the page has its options on X11, its moves and resizes reach its page, and destroy removes it', { skip: !haveTools }, async () => {
  const d = await startDesktop({ TAVRO_TEST_PAGE_SCRIPT: LYRICS_SCRIPT });
  const output = () => d.out.stderr + d.out.stdout;
  const x = (tool, ...args) => run(tool, ['-display', d.x.display, ...args]);
  try {
    await untilStarted(d, () => output().includes('tavro: lyrics created') && output().includes('tavro: lyrics listening'), 'the lyrics window and its page');
    assert.match(output(), /tavro: second create window `desktop-lyrics` already exists/);
    const monitors = JSON.parse(/tavro: monitors (.*)/.exec(output())[1]);
    assert.deepEqual(monitors[0].size, { width: 1400, height: 900 });
    assert.equal(monitors[0].scaleFactor, 1);

    const info = (await x('xwininfo', '-name', 'Tavro Desktop Lyrics')).stdout;
    assert.match(info, /Width: 900\b/);
    assert.match(info, /Height: 280\b/);
    assert.match(info, /Map State: IsViewable/);
    const id = /Window id: (0x[0-9a-f]+)/.exec(info)[1];
    const props = (await x('xprop', '-id', id)).stdout;
    // flags 2: the decorations field is given, and it is 0.
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_SKIP_TASKBAR/);
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE/);

    await run('xdotool', ['windowmove', id, '50', '60'], { env: { ...process.env, DISPLAY: d.x.display } });
    await until(async () => !(await x('xwininfo', '-name', 'Tavro Desktop Lyrics').then(() => true, () => false)), 'the lyrics window to go');
    const s = JSON.parse(/tavro: lyrics state (.*)/.exec(output())[1]);
    assert.deepEqual([s.x, s.y, s.width, s.height, s.skipTaskbar, s.decorations, s.ignoreCursorEvents, s.scaleFactor],
      [50, 60, 700, 200, true, false, true, 1]);
    assert.equal(await mapState(d.x.display), 'IsViewable', 'the main window stays');
  } finally {
    await d.stop();
  }
});

const closeRequest = join(dirname(BINARY), 'x11_close_request');
const miniState = async (display) => {
  try {
    const { stdout } = await run('xwininfo', ['-display', display, '-name', 'Tavro Mini Player']);
    return /Map State: (\w+)/.exec(stdout)?.[1] ?? null;
  } catch {
    return null;
  }
};

const xinfo = async (display, name) => {
  try {
    return (await run('xwininfo', ['-display', display, '-name', name])).stdout;
  } catch {
    return null;
  }
};

async function pressKeys(d, keys) {
  const env = { ...process.env, DISPLAY: d.x.display };
  const id = /Window id: (0x[0-9a-f]+)/.exec(await xinfo(d.x.display, 'Tavro Player'))[1];
  await run('xdotool', ['windowfocus', '--sync', id], { env });
  await run('xdotool', ['key', '--window', id, keys], { env });
}

test('keys: Ctrl+D maps the lyrics window and takes it away again; Ctrl+M maps the strip at 300 × 75 in place of the main window', { skip: !haveTools || !haveXdotool }, async () => {
  const d = await startDesktop();
  try {
    await untilStarted(d, async () => (await mapState(d.x.display)) === 'IsViewable' && (await miniState(d.x.display)) === 'IsUnMapped', 'the main window and the hidden strip');
    await pressKeys(d, 'ctrl+d');
    const info = await until(async () => {
      const i = await xinfo(d.x.display, 'Tavro Desktop Lyrics');
      return i && /Map State: IsViewable/.test(i) ? i : null;
    }, 'the lyrics window mapped', 30000);
    assert.match(info, /Width: 900\b/);
    assert.match(info, /Height: 280\b/);
    const id = /Window id: (0x[0-9a-f]+)/.exec(info)[1];
    const props = (await run('xprop', ['-display', d.x.display, '-id', id])).stdout;
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_SKIP_TASKBAR/);
    await pressKeys(d, 'ctrl+d');
    await until(async () => (await xinfo(d.x.display, 'Tavro Desktop Lyrics')) === null, 'the lyrics window gone', 30000);

    await pressKeys(d, 'ctrl+m');
    await until(async () => (await miniState(d.x.display)) === 'IsViewable' && (await mapState(d.x.display)) === 'IsUnMapped', 'the strip in place of the main window', 30000);
    const strip = await xinfo(d.x.display, 'Tavro Mini Player');
    assert.match(strip, /Width: 300\b/);
    assert.match(strip, /Height: 75\b/);
  } finally {
    await d.stop();
  }
});

// The page holds the main window's close for the strip: the window manager's close removes
// the strip first, then the main window, and the player ends with 0.
test('the strip exists unmapped from the start; the window manager\'s close of the main window removes it first and ends the player with 0', { skip: !haveTools || !existsSync(closeRequest) }, async () => {
  const d = await startDesktop();
  try {
    await untilStarted(d, async () => (await mapState(d.x.display)) === 'IsViewable' && (await miniState(d.x.display)) === 'IsUnMapped', 'the main window and the hidden strip');
    const id = /Window id: (0x[0-9a-f]+)/.exec((await run('xwininfo', ['-display', d.x.display, '-name', 'Tavro Player'])).stdout)[1];
    await run(closeRequest, [id], { env: { ...process.env, DISPLAY: d.x.display } });
    const { code } = await d.exited;
    assert.equal(code, 0);
  } finally {
    await d.stop();
  }
});

// The desktop entry's StartupWMClass, which docks match against the windows' WM_CLASS.
const DESKTOP_ENTRY = new URL(`../../data/${APP_ID}.desktop`, import.meta.url);
const RENDERED_ICON = join(dirname(BINARY), `icons/32x32/${APP_ID}.png`);

// _NET_WM_ICON as numbers: width, height, then ARGB pixels, one image after another.
function netWmIcons(xpropOut) {
  const values = xpropOut.slice(xpropOut.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  const icons = [];
  for (let i = 0; i + 2 <= values.length;) {
    const [width, height] = values.slice(i, i + 2);
    icons.push({ width, height, argb: values.slice(i + 2, i + 2 + width * height) });
    i += 2 + width * height;
  }
  return icons;
}

test('the windows carry the desktop entry\'s class and the icon set\'s 32 px icon, which the tray item shows too', { skip: !haveTools || !haveXdotool || !existsSync(RENDERED_ICON) }, async () => {
  const home = tempDir();
  // Installed in the user's icon theme: the tray item also names it.
  const themed = join(home, `.local/share/icons/hicolor/scalable/apps/${APP_ID}.svg`);
  mkdirSync(dirname(themed), { recursive: true });
  writeFileSync(themed, '<svg xmlns="http://www.w3.org/2000/svg"/>');
  const d = await startDesktop({ XDG_DATA_DIRS: undefined }, home);
  try {
    await untilStarted(d, async () => (await mapState(d.x.display)) === 'IsViewable' && (await miniState(d.x.display)) === 'IsUnMapped', 'the main window and the hidden strip');
    const wmClass = /^StartupWMClass=(.+)$/m.exec(readFileSync(DESKTOP_ENTRY, 'utf8'))[1];
    const xprop = async (name, ...args) => {
      const id = /Window id: (0x[0-9a-f]+)/.exec(await xinfo(d.x.display, name))[1];
      return (await run('xprop', ['-display', d.x.display, '-id', id, ...args])).stdout;
    };
    for (const name of ['Tavro Player', 'Tavro Mini Player']) {
      assert.equal((await xprop(name, 'WM_CLASS')).trim(), `WM_CLASS(STRING) = "${wmClass}", "${wmClass}"`, name);
    }

    const icons = netWmIcons(await xprop('Tavro Player', '-notype', '-f', '_NET_WM_ICON', '32c', '=$0+', '_NET_WM_ICON'));
    const icon = icons.find((i) => i.width === 32 && i.height === 32);
    assert.ok(icon, `a 32 x 32 image among ${icons.map((i) => `${i.width}x${i.height}`)}`);
    // The very pixels that the build rendered from the SVG, not some other image.
    const png = decodePng(readFileSync(RENDERED_ICON));
    const rendered = [];
    for (let p = 0; p < 32 * 32; p++) {
      const [r, g, b, a] = png.pixels.subarray(p * 4, p * 4 + 4);
      rendered.push(((a << 24) | (r << 16) | (g << 8) | b) >>> 0);
    }
    assert.deepEqual(icon.argb, rendered);

    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: d.bus.address };
    const names = (await run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.ListNames'], { env })).stdout;
    const item = /org\.kde\.StatusNotifierItem-\d+-1/.exec(names)[0];
    const property = async (prop) => (await run('dbus-send', ['--session', '--print-reply', `--dest=${item}`, '/StatusNotifierItem',
      'org.freedesktop.DBus.Properties.Get', 'string:org.kde.StatusNotifierItem', `string:${prop}`], { env })).stdout;
    const pixmap = await property('IconPixmap');
    const [, w, h, hex] = /int32 (\d+)\s+int32 (\d+)\s+array of bytes \[([\s0-9a-f]*)\]/.exec(pixmap);
    assert.deepEqual([Number(w), Number(h)], [32, 32]);
    const bytes = Buffer.from(hex.replace(/\s+/g, ''), 'hex');
    const trayArgb = [];
    for (let p = 0; p < bytes.length; p += 4) trayArgb.push(bytes.readUInt32BE(p));
    assert.deepEqual(trayArgb, icon.argb);
    assert.match(await property('IconName'), new RegExp(`string "${APP_ID.replaceAll('.', '\\.')}"`));
  } finally {
    await d.stop();
  }
});

// Run in every window: logs the page's plays and listens with their times; once the main
// page's first song plays it takes its window away, by hiding it as closing to the tray does,
// or by switching to the mini player (Ctrl+M).
const trackScript = (way) => `(() => {
  const log = (text) => console.info('tavro: ' + text);
  const fetchOf = window.fetch.bind(window);
  let away = false;
  window.fetch = (input, init) => {
    const command = /\\/invoke\\/(\\w+)$/.exec(String(input))?.[1];
    if (command === 'play_audio' || command === 'record_play') {
      log('cmd ' + command + ' ' + Date.now() + ' ' + init.body);
      if (command === 'play_audio' && !away && window.__TAVRO_LABEL__ === 'main') {
        away = true;
        setTimeout(async () => {
          if (${JSON.stringify(way)} === 'hide') await window.__tavroHostModule.getCurrentWindow().hide();
          else document.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyM', key: 'm', ctrlKey: true, bubbles: true }));
          log('away ' + Date.now());
        }, 1000);
      }
    }
    return fetchOf(input, init);
  };
  addEventListener('load', () => {
    const host = window.__tavroHost;
    const dispatch = host.dispatch;
    host.dispatch = (event, payload) => {
      if (event.startsWith('playback-')) log('event ' + event + ' ' + Date.now());
      return dispatch(event, payload);
    };
  });
})()`;

for (const way of ['hide', 'mini']) {
  const what = way === 'hide' ? 'the main window hidden (closed to the tray)' : 'in mini-player mode';
  test(`three 4 s songs go on with ${what}: 3 changes while it gets no frames, no listen longer than its song`, { skip: !haveTools }, async () => {
    const home = tempDir();
    const songs = ['One', 'Two', 'Three'].map((n) => makeSong(join(home, 'songs', `${n}.mp3`), { title: n }, { seconds: 4 }));
    const d = await startDesktop({ SDL_AUDIODRIVER: 'dummy', TAVRO_TEST_PAGE_SCRIPT: trackScript(way) }, home, songs);
    const output = () => d.out.stderr + d.out.stdout;
    try {
      const awayAt = await untilStarted(d, () => Number(/tavro: away (\d+)/.exec(output())?.[1]) || null, 'the first song and the window taken away');
      await until(async () => (await mapState(d.x.display)) === 'IsUnMapped', 'the main window unmapped', 30000);
      if (way === 'mini') await until(async () => (await miniState(d.x.display)) === 'IsViewable', 'the strip shown', 30000);
      const plays = () => [...output().matchAll(/tavro: cmd play_audio (\d+) (.*)/g)].map((m) => ({ at: Number(m[1]), path: JSON.parse(m[2]).path }));
      // A window away gets no frames: each change comes from the back end's track end, however
      // slow a loaded machine makes each start.
      await until(() => plays().filter((p) => p.at > awayAt).length >= 3, 'three song changes', 45000).catch((e) => {
        e.message += `\n--- away at ${awayAt}; the page's lines:\n${output().split('\n').filter((l) => l.includes('tavro: ')).join('\n')}`;
        throw e;
      });
      const changes = plays().filter((p) => p.at > awayAt);
      assert.ok(changes[2].at - awayAt <= 45000, `the third change came ${changes[2].at - awayAt} ms after`);
      assert.equal(await mapState(d.x.display), 'IsUnMapped', 'the main window stayed away');
      const order = plays().map((p) => p.path);
      for (let i = 1; i < order.length; i++) assert.equal(order[i], songs[(songs.indexOf(order[i - 1]) + 1) % 3]);
      for (const m of output().matchAll(/tavro: cmd record_play \d+ (.*)/g)) {
        const { payload } = JSON.parse(m[1]);
        assert.ok(payload.listenedMs <= payload.durationMs, m[1]);
      }
    } finally {
      await d.stop();
    }
  });
}

// The WCAG contrast ratio of two "#rrggbb" colours.
function contrast(a, b) {
  const luminance = (hex) => {
    const [r, g, bl] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
      .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// Run in the main window: opens the song menu on the first row and tells where its first
// divider lies once the menu has stopped moving.
const MENU_SCRIPT = `addEventListener('load', async () => {
  if (window.__TAVRO_LABEL__ !== 'main') return;
  const log = (text) => console.info('tavro: ' + text);
  const until = async (f) => { while (!f()) await new Promise((r) => setTimeout(r, 50)); };
  await until(() => document.querySelector('.song-row'));
  const r = document.querySelector('.song-row').getBoundingClientRect();
  document.querySelector('.song-row').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: r.left + 80, clientY: r.top + r.height / 2 }));
  await until(() => document.querySelector('.song-menu-divider') && document.querySelector('.song-menu').style.visibility === 'visible');
  await until(() => !document.getAnimations().some((a) => a.playState === 'running'));
  const b = document.querySelector('.song-menu-divider').getBoundingClientRect();
  log('divider ' + JSON.stringify({ x: b.left, y: b.top, width: b.width, height: b.height }));
});`;

test('in the dark theme the song menu\'s dividers stand out from the menu by 2:1 at least', { skip: !haveTools }, async () => {
  const home = tempDir();
  const music = join(home, 'music');
  makeSong(join(music, 'one.mp3'), { title: 'One' });
  const scan = await startApp({ home });
  try {
    await scan.invoke('add_library_folder', { path: music });
    await scan.invoke('scan_library');
  } finally {
    await scan.stop();
  }
  const seed = JSON.stringify({ player_settings: JSON.stringify({ theme: { mode: 'dark' } }) });
  const d = await startDesktop({ GTK_THEME: 'Adwaita:dark', TAVRO_TEST_PAGE_SCRIPT: MENU_SCRIPT, TAVRO_TEST_STORAGE_SEED: seed }, home);
  const output = () => d.out.stderr + d.out.stdout;
  try {
    const line = await untilStarted(d, () => JSON.parse(/tavro: divider (.*)/.exec(output())?.[1] ?? 'null'), 'the song menu');
    const info = await xinfo(d.x.display, 'Tavro Player');
    const left = Number(/Absolute upper-left X:\s+(\d+)/.exec(info)[1]);
    const top = Number(/Absolute upper-left Y:\s+(\d+)/.exec(info)[1]);
    const file = join(SHOTS, 'song-menu-dark.png');
    const x = left + Math.round(line.x + line.width / 2);
    const y = top + Math.floor(line.y + line.height / 2);
    // The line's row of pixels, of the two that a fraction of a pixel may give, that stands
    // out most from the card.
    const colours = async () => {
      await run('import', ['-display', d.x.display, '-window', 'root', `png24:${file}`]);
      const png = decodePng(readFileSync(file));
      const card = png.hex(x, y - 4);
      const rows = [y - 1, y, y + 1].map((r) => png.hex(x, r)).sort((a, b) => contrast(b, card) - contrast(a, card));
      return [rows[0], card];
    };
    // The screen may show the faded-in divider a few frames after the page has it.
    const [divider, card] = await until(async () => {
      const c = await colours();
      return contrast(...c) >= 2 ? c : null;
    }, 'the divider drawn', 10000).catch(colours);
    assert.ok(contrast(divider, card) >= 2, `divider ${divider} on ${card}: ${contrast(divider, card).toFixed(2)}:1`);
  } finally {
    await d.stop();
  }
});

// Frames of the desktop-lyrics window from the moment it maps, read with their alpha: from
// its first frame on it shows its own view only, never the page loading behind it, and
// nothing beside the line but what it shows above it.
test('the desktop-lyrics window is see-through from its first frame where it draws nothing', { skip: !haveTools || !haveXdotool || !haveXwd }, async () => {
  const home = tempDir();
  const song = makeSong(join(home, 'songs', 'one.mp3'), { title: 'One' }, { seconds: 60 });
  writeFileSync(join(home, 'songs', 'one.lrc'), '[00:00.00]Hello desktop lyrics\n');
  const d = await startDesktop({ SDL_AUDIODRIVER: 'dummy' }, home, [song]);
  try {
    await untilStarted(d, async () => (await mapState(d.x.display)) === 'IsViewable', 'the main window');
    await pressKeys(d, 'ctrl+d');
    const info = await until(async () => {
      const i = await xinfo(d.x.display, 'Tavro Desktop Lyrics');
      return i && /Map State: IsViewable/.test(i) ? i : null;
    }, 'the lyrics window mapped', 30000);
    const id = /Window id: (0x[0-9a-f]+)/.exec(info)[1];
    const file = join(SHOTS, 'desktop-lyrics-frame.xwd');
    const frames = [];
    for (let k = 0; k < 20; k++) {
      await run('sh', ['-c', `xwd -silent -id ${id} > "${file}"`], { env: { ...process.env, DISPLAY: d.x.display } });
      const f = decodeXwd(readFileSync(file));
      const alpha = (x, y) => f.rgba(x, y)[3];
      // Before its first paint the server hands out what lies under the window, all opaque.
      let partial = false;
      for (let y = 0; y < f.height && !partial; y += 4) for (let x = 0; x < f.width && !partial; x += 4) partial = alpha(x, y) > 0 && alpha(x, y) < 255;
      if (partial || frames.length) frames.push({ k, corners: [alpha(1, 1), alpha(f.width - 2, 1), alpha(1, f.height - 2), alpha(f.width - 2, f.height - 2)],
        besideLine: alpha(40, f.height / 2), aboveIt: alpha(40, f.height / 2 - 50) });
    }
    assert.ok(frames.length > 0, 'the window drew');
    for (const fr of frames) {
      // Outside the rounded surface only its soft shadow may fall (deeper below, and deeper
      // while the shadow of a hover is fading); a page drawn behind it would be opaque.
      assert.ok(fr.corners.every((a) => a < 128), `frame ${fr.k}: the corners outside the rounded surface: ${fr.corners}`);
      assert.ok(Math.abs(fr.besideLine - fr.aboveIt) <= 24, `frame ${fr.k}: beside the line ${fr.besideLine}, above it ${fr.aboveIt}`);
    }
  } finally {
    await d.stop();
  }
});

// Run in the main window before the page's scripts, with a storage of its own: how much the
// webview stores for an origin (keys and values), and what a write beyond that does.
const QUOTA_SCRIPT = `if (window.__TAVRO_LABEL__ === 'main') {
  const put = (k, v) => { try { localStorage.setItem(k, v); return 'stored'; } catch (e) { return e.name + ' ' + e.code; } };
  const alone = (k, v) => { localStorage.clear(); return put(k, v); };
  const r = {
    latin1: alone('q', 'a'.repeat(5242879)),
    latin1Over: alone('q', 'a'.repeat(5242880)),
    upperLatin1: alone('q', '\\u00e9'.repeat(5242879)),
    wide: alone('q', '\\u97f3'.repeat(2621439)),
    wideOver: alone('q', '\\u97f3'.repeat(2621440)),
    second: (alone('a', 'x'.repeat(3 << 20)), put('b', 'y'.repeat(3 << 20))),
    replaced: (alone('q', 'old'), put('q', 'a'.repeat(6 << 20)) + ', left ' + localStorage.getItem('q')),
  };
  localStorage.clear();
  console.info('tavro: quota ' + JSON.stringify(r));
}`;

test('the webview stores 5 MiB an origin, a byte a character of a text within Latin-1 and two otherwise; a write beyond throws and keeps the old value', { skip: !haveTools }, async () => {
  const d = await startDesktop({ TAVRO_TEST_PAGE_SCRIPT: QUOTA_SCRIPT });
  const output = () => d.out.stderr + d.out.stdout;
  try {
    const line = await untilStarted(d, () => /tavro: quota (.*)/.exec(output()), 'the page to fill its storage');
    const refused = 'QuotaExceededError 22';
    assert.deepEqual(JSON.parse(line[1]), {
      latin1: 'stored', latin1Over: refused, upperLatin1: 'stored', wide: 'stored', wideOver: refused, second: refused,
      replaced: `${refused}, left old`,
    });
  } finally {
    await d.stop();
  }
});

// Run in the main window. "save": plays all songs of the local music page, pauses once the
// first plays and tells the state once the stored play state holds it; "restore": tells the
// state once the start restore has put back the song, the position and as many queued songs
// as `saved` tells (or after a minute without them). The queue goes as a digest of its paths.
const playStateScript = (phase, saved = null) => `if (window.__TAVRO_LABEL__ === 'main') addEventListener('load', async () => {
  const log = (text) => console.info('tavro: ' + text);
  const until = async (f, ms = 1e9) => {
    for (const end = Date.now() + ms; Date.now() < end;) {
      const v = f();
      if (v) return v;
      await new Promise((r) => setTimeout(r, 50));
    }
    return null;
  };
  const playback = () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('playback');
  const state = () => {
    const p = playback();
    let digest = 0x811c9dc5;
    for (const path of p.playQueuePaths) {
      for (let i = 0; i < path.length; i++) digest = Math.imul(digest ^ path.charCodeAt(i), 16777619);
      digest = Math.imul(digest ^ 10, 16777619);
    }
    const q = p.playQueuePaths;
    return { queued: q.length, digest: digest >>> 0, inPathOrder: q.every((path, i) => i === 0 || q[i - 1] < path), song: p.currentSongPath, time: p.currentTime };
  };
  await until(() => document.querySelector('#app')?.__vue_app__ && document.querySelector('.song-row'));
  if (${JSON.stringify(phase)} === 'save') {
    document.querySelector('.local-music-header .home-button.is-primary').click();
    await until(() => playback().isSongLoaded);
    document.querySelector('.footer-play').click();
    await until(() => !playback().isPlaying);
    const s = state();
    // The song and position go with the lists of their save (see saved_state.mjs).
    const texts = await until(() => {
      const t = ['player_play_state', 'player_play_position'].map((k) => localStorage.getItem(k));
      const lists = t[0] && JSON.parse(t[0]);
      const position = t[1] && JSON.parse(t[1]);
      const v = position?.save === lists?.save ? position : lists;
      return v && v.song === s.song && v.time === s.time ? t : null;
    });
    const stored = texts.reduce((n, t) => n + (t?.length ?? 0), 0);
    log('saved ' + JSON.stringify({ ...s, stored, wide: texts.some((t) => /[^\\u0000-\\u00ff]/.test(t ?? '')) }));
  } else {
    const e = ${JSON.stringify(saved)};
    await until(() => playback().currentSongPath === e.song && playback().currentTime === e.time && playback().playQueuePaths.length === e.queued, 60000);
    log('restored ' + JSON.stringify(state()));
  }
});`;

test('a queue of all 100,000 songs of the library, its order, the current song and its position are there after a restart', { skip: !haveTools }, async (t) => {
  const home = tempDir();
  const music = join(home, 'music');
  const pulse = await PulseServer.start(join(home, 'pulse'), { sinks: [['spk', 'Speakers']] });
  if (pulse.skip) {
    t.skip(pulse.skip);
    return;
  }
  try {
    const seeded = await startSeeded(generatedLibrarySql(music, 100000), { home });
    await seeded.stop();
    linkGeneratedFiles(music, 100000, makeSong(join(home, 'one.mp3'), { title: 'One' }, { seconds: 30 }));
    const env = { PULSE_SERVER: pulse.address };
    const run = async (phase, extra) => {
      const d = await startDesktop({ ...env, ...extra }, home);
      const output = () => d.out.stderr + d.out.stdout;
      try {
        const line = await untilStarted(d, () => new RegExp(`tavro: ${phase === 'save' ? 'saved' : 'restored'} (.*)`).exec(output()), `the page to tell its ${phase}`);
        assert.doesNotMatch(output(), /Failed to save/);
        const { code } = await d.stop();
        assert.equal(code, 0);
        return JSON.parse(line[1]);
      } finally {
        await d.stop();
      }
    };
    // Sorted by artist, the queue is in another order than the paths and the ids.
    const saved = await run('save', {
      TAVRO_TEST_PAGE_SCRIPT: playStateScript('save'),
      TAVRO_TEST_STORAGE_SEED: JSON.stringify({ player_local_sort_mode: 'artist' }),
    });
    assert.equal(saved.queued, 100000);
    assert.equal(saved.inPathOrder, false);
    // WebKit's quota is 5 MiB, a byte a character of a text within Latin-1.
    assert.equal(saved.wide, false);
    assert.ok(saved.stored < (5 << 20) / 5, `the play state takes ${saved.stored} bytes`);
    const { stored, wide, ...state } = saved;
    const restored = await run('restore', { TAVRO_TEST_PAGE_SCRIPT: playStateScript('restore', state) });
    assert.deepEqual(restored, state);
  } finally {
    await pulse.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

