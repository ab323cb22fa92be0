import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, statSync, existsSync, openSync, readSync, closeSync } from 'node:fs';
import { join } from 'node:path';
import http from 'node:http';
import net from 'node:net';
import { startApp, runToExit, spawnBinary, tempDir, until, APP_ID } from './lib/harness.mjs';

function rawRequest(port, { method = 'POST', path = '/invoke/get_playback_progress', headers = {}, body = '' } = {}) {
  return new Promise((resolve, reject) => {
    let answer = null;
    const req = http.request({ host: '127.0.0.1', port, method, path, headers: { 'Content-Length': Buffer.byteLength(body), ...headers } }, (res) => {
      answer = { status: res.statusCode, headers: res.headers, body: '' };
      res.on('data', (d) => { answer.body += d; });
      res.on('end', () => resolve(answer));
    });
    // A refused body may be cut off while it is still being sent: the answer that came
    // before the cut is what counts.
    req.on('error', (e) => {
      if (answer) return resolve(answer);
      req.once('response', () => setImmediate(() => resolve(answer)));
      setTimeout(() => reject(e), 2000);
    });
    req.end(body);
  });
}

// Sends only the head of a request that announces its body and gives the status that comes
// back: the answer to an over-cap length must not wait for the body, and a client still busy
// sending one on a loaded machine could lose that answer to the server's close.
function announcedStatus(port, headers) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: '/invoke/get_playback_progress', headers }, (res) => {
      resolve(res.statusCode);
      req.destroy();
    });
    req.on('error', (e) => reject(e));
    req.flushHeaders();
  });
}

test('a first start creates the data folder, a WAL library.db and a private bridge.json', async () => {
  const app = await startApp();
  try {
    const db = join(app.dataDir, 'library.db');
    assert.ok(existsSync(db));
    const header = Buffer.alloc(20);
    const fd = openSync(db, 'r');
    readSync(fd, header, 0, 20, 0);
    closeSync(fd);
    assert.equal(header.toString('latin1', 0, 15), 'SQLite format 3');
    assert.deepEqual([header[18], header[19]], [2, 2], 'WAL mode in the file header');
    const bridge = join(app.dataDir, 'bridge.json');
    assert.equal(statSync(bridge).mode & 0o777, 0o600);
    const info = JSON.parse(readFileSync(bridge, 'utf8'));
    assert.match(info.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    assert.match(info.pageUrl, new RegExp(`^http://tavro-[0-9a-f]{32}\\.localhost:${app.port}/$`));
    assert.match(info.token, /^[0-9a-f]{32,}$/);
    assert.equal(info.pid, app.proc.pid);
    // bridge.json is written before the address is printed, and the pipe may lag behind it.
    await until(() => app.stderr.includes(`${info.pageUrl}?token=${info.token}`), `the page address on standard error: ${app.stderr}`);
  } finally {
    const r = await app.stop();
    assert.equal(r.code, 0, 'SIGTERM ends cleanly with 0');
    assert.ok(!existsSync(join(app.dataDir, 'bridge.json')), 'bridge.json removed at exit');
  }
});

test('start-up fails with a clear text', async (t) => {
  await t.test('without HOME or XDG_DATA_HOME: unknown path', async () => {
    const home = tempDir();
    const r = await runToExit(['--headless', '--port', '0'], { home, env: { HOME: undefined } });
    assert.notEqual(r.code, 0);
    assert.match(r.stderr, /unknown path/);
  });
  await t.test('a library.db full of garbage: SQLite\'s text', async () => {
    const home = tempDir();
    const dir = join(home, '.local', 'share', APP_ID);
    mkdirSync(dir, { recursive: true });
    const garbage = Buffer.alloc(8192, 0x5a);
    writeFileSync(join(dir, 'library.db'), garbage);
    const r = await runToExit(['--headless', '--port', '0'], { home });
    assert.notEqual(r.code, 0);
    assert.match(r.stderr, /file is not a database/);
    assert.deepEqual(readFileSync(join(dir, 'library.db')), garbage, 'the file is left as it was');
    assert.ok(!existsSync(join(dir, 'bridge.json')));
  });
  await t.test('XDG_DATA_HOME is used when absolute, ignored when relative', async () => {
    for (const [xdgOf, expectDir] of [
      [(h) => join(h, 'xdg'), (h) => join(h, 'xdg', APP_ID)],
      [() => 'relative/xdg', (h) => join(h, '.local', 'share', APP_ID)],
    ]) {
      const home = tempDir();
      const { proc, exited } = spawnBinary(['--headless', '--port', '0'], { home, env: { XDG_DATA_HOME: xdgOf(home) } });
      const bridge = join(expectDir(home), 'bridge.json');
      await until(() => existsSync(bridge), 'bridge.json', 45000);
      proc.kill('SIGTERM');
      await exited;
      assert.ok(existsSync(join(expectDir(home), 'library.db')), expectDir(home));
    }
  });
});

const ALL_COMMANDS = `add_library_folder add_sidebar_folder add_to_history apply_rename batch_move_music_files
clear_all_app_data clear_cover_cache clear_recent_history consume_pending_open_paths create_folder delete_folder
delete_music_file export_statistics_file get_audio_visualizer_samples get_behavior_stats get_current_output_device
get_favorite_album_catalog get_favorite_artist_catalog get_favorite_song_paths_view get_folder_children
get_folder_first_song get_foreground_fullscreen_state get_format_distribution get_library_album_catalog
get_library_all_view_first_songs
get_library_artist_catalog get_library_folders get_library_hierarchy get_library_song_paths_by_album
get_library_song_paths_by_artist get_library_song_paths_for_all_view get_library_song_paths_for_folder_view
get_library_songs_cached get_library_stats get_output_devices get_playback_progress get_quality_distribution
get_recent_album_catalog get_recent_history get_recent_playlist_catalog get_recent_song_paths_view
get_sidebar_folders get_sidebar_hierarchy get_song_cover get_song_cover_thumbnail get_song_detail get_song_lyrics
get_song_lyrics_for_edit get_song_lyrics_payload get_system_fonts get_window_material_capabilities
import_recent_history import_statistics_file is_directory move_file_to_folder move_music_file open_external_program
parse_audio_files pause_audio play_audio preview_rename preview_statistics_import record_play
refresh_current_window_topmost refresh_folder_songs remove_from_recent_history remove_library_folder
remove_sidebar_folder resume_audio save_song_lyrics scan_folder_as_playlists scan_library scan_music_folder
seek_audio set_dark_mode_for_window set_mini_boundary_enabled set_output_device set_volume show_in_folder
start_topmost_guard stop_topmost_guard update_playback_metadata`.split(/\s+/);

test('the command surface over the bridge', async (t) => {
  const app = await startApp();
  t.after(() => app.stop());

  await t.test('all 82 names are known; others fail naming the command', async () => {
    assert.equal(ALL_COMMANDS.length, 82);
    // Arguments that no command accepts, so that no body runs.
    for (const name of ALL_COMMANDS) {
      const r = await app.call(name, '"raw"');
      if ('error' in r) assert.doesNotMatch(JSON.stringify(r.error), /not found/, name);
    }
    for (const name of ['Play_audio', 'play_audio ', 'playaudio', 'PLAY_AUDIO', 'nope']) {
      const r = await app.call(encodeURIComponent(name), {});
      assert.equal(r.error, `command ${name} not found`);
    }
  });

  await t.test('argument errors name the key and the command', async () => {
    const cases = [
      ['get_behavior_stats', { timeRange: 'Days7' }, 'timeRange', /internally tagged enum TimeRange/],
      ['get_behavior_stats', { timeRange: { type: 'days7' } }, 'timeRange', /unknown variant `days7`, expected one of `All`, `Days7`, `Days30`, `ThisYear`/],
      ['get_behavior_stats', { timeRange: {} }, 'timeRange', /missing field `type`/],
      ['record_play', { payload: ['/a.mp3', 1, 2, 't', 'a', 'b'] }, 'payload', /invalid length 6, expected struct RecordPlayPayload with 7 elements/],
      ['record_play', { payload: ['/a.mp3', 1, 2, 't', 'a', 'b', null, 8] }, 'payload', /fewer elements/],
      ['record_play', '{"payload":{"songPath":"x","listenedMs":1.2e4,"durationMs":1,"title":"","artist":"","album":""}}', 'payload', /invalid type: floating point `12000.0`, expected i64/],
      ['record_play', '{"payload":{"songPath":"x","listenedMs":12000.5,"durationMs":1,"title":"","artist":"","album":""}}', 'payload', /floating point `12000.5`/],
      ['record_play', { payload: { songPath: 'x', listenedMs: 1, durationMs: 1, title: '', artist: '', album: '', trackNumber: 3 } }, 'payload', /invalid type: integer `3`, expected a string/],
      ['play_audio', { path: '/a.mp3', title: 't', artist: 'a', album: 'b', cover: '', duration: 215.5 }, 'duration', /invalid type: floating point `215.5`, expected u32/],
      ['play_audio', { path: '/a.mp3', title: 't', artist: 'a', album: 'b', cover: '', duration: -1 }, 'duration', /invalid value: integer `-1`, expected u32/],
      ['seek_audio', {}, 'time', /missing required key time/],
      ['create_folder', {}, 'parentPath', /missing required key parentPath/],
      ['refresh_current_window_topmost', { enabled: 'true' }, 'enabled', /invalid type: string "true", expected a boolean/],
      ['get_favorite_artist_catalog', { favoritePaths: 'x' }, 'favoritePaths', /expected a sequence/],
      ['import_recent_history', { entries: null }, 'entries', /invalid type: null, expected a sequence/],
      ['get_library_song_paths_for_all_view', {}, 'sortMode', /missing required key sortMode/],
      ['get_library_song_paths_for_all_view', { sortMode: 'name' }, 'sortMode', /unknown variant `name`/],
      ['get_library_song_paths_for_all_view', { sortMode: { title: 1 } }, 'sortMode', /invalid type: integer `1`/],
      ['get_library_song_paths_for_all_view', { sortMode: {} }, 'sortMode', /invalid value: map, expected map with a single key/],
      ['import_statistics_file', { options: { filePath: 'x', mode: 'merge' } }, 'options', /missing field `continueDuplicateImport`/],
      ['get_recent_playlist_catalog', { playlists: [{ id: 1, name: 'n', songPaths: [] }], recentEntries: [] }, 'playlists', /invalid type: integer `1`, expected a string/],
      ['is_directory', '{not json', 'path', /raw body/],
    ];
    for (const [command, args, key, reason] of cases) {
      const r = await app.call(command, args);
      assert.equal(typeof r.error, 'string', `${command} ${JSON.stringify(args)}`);
      assert.ok(r.error.includes(`\`${key}\``) && r.error.includes(`\`${command}\``), r.error);
      assert.match(r.error, reason);
    }
  });

  await t.test('inline bodies answer before anything plays', async () => {
    assert.equal(await app.invoke('get_playback_progress'), 0);
    assert.deepEqual(await app.invoke('get_audio_visualizer_samples'), new Array(48).fill(0));
    assert.equal(await app.invoke('is_directory', { path: app.home }), true);
    assert.equal(await app.invoke('is_directory', { path: join(app.home, 'missing') }), false);
    assert.equal(await app.invoke('is_directory', { path: '' }), false);
    // Listing answers the devices, or the audio layer's error when there is no driver.
    const listed = await app.call('get_output_devices', '"raw bytes"');
    assert.ok(Array.isArray(listed.ok) || typeof listed.error === 'string', JSON.stringify(listed));
    assert.equal(await app.invoke('set_output_device', { deviceId: null }), null);
    assert.deepEqual(Object.keys(await app.invoke('get_current_output_device')),
      ['selected_device_id', 'active_device_name', 'follows_system_default']);
    assert.deepEqual(await app.invoke('consume_pending_open_paths'), []);
  });
});

test('launch arguments are filtered into the pending paths', async () => {
  const home = tempDir();
  const dir = join(home, 'music');
  const file = join(home, 'song.mp3');
  mkdirSync(dir);
  writeFileSync(file, 'x');
  const app = await startApp({ home, args: ['  ', join(home, 'missing.mp3'), dir, file, `${file}`, `${dir}/../song.mp3`] });
  try {
    assert.deepEqual(await app.invoke('consume_pending_open_paths'), [dir, file]);
    assert.deepEqual(await app.invoke('consume_pending_open_paths'), []);
  } finally {
    await app.stop();
  }
});

test('the bridge refuses what is not ours', async (t) => {
  const app = await startApp();
  t.after(() => app.stop());
  const good = { 'X-Tavro-Token': app.token, Host: `127.0.0.1:${app.port}` };
  const cases = [
    ['no token', { Host: `127.0.0.1:${app.port}` }, 403],
    ['a wrong token', { ...good, 'X-Tavro-Token': '0'.repeat(32) }, 403],
    ['a wrong Host', { ...good, Host: `evil.example:${app.port}` }, 403],
    ['a Host with another port', { ...good, Host: `127.0.0.1:1` }, 403],
    ['a foreign Origin', { ...good, Origin: 'http://evil.example' }, 403],
    ['our Origin', { ...good, Origin: `http://localhost:${app.port}` }, 200],
    ['localhost Host', { ...good, Host: `localhost:${app.port}` }, 200],
    ['the own host name', { ...good, Host: app.hostName }, 200],
    ['our page Origin', { ...good, Origin: `http://${app.hostName}` }, 200],
    ['another .localhost name', { ...good, Host: `tavro-${'0'.repeat(32)}.localhost:${app.port}` }, 403],
    ['the token cookie', { Host: app.hostName, Cookie: `a=b; tavro_token_${app.port}=${app.token}` }, 200],
    // The cookie counts only on the own name, where the browser keeps it.
    ['the token cookie on 127.0.0.1', { Host: `127.0.0.1:${app.port}`, Cookie: `tavro_token_${app.port}=${app.token}` }, 403],
    ['the token cookie on localhost', { Host: `localhost:${app.port}`, Cookie: `tavro_token_${app.port}=${app.token}` }, 403],
  ];
  for (const [name, headers, status] of cases) {
    const r = await rawRequest(app.port, { headers });
    assert.equal(r.status, status, name);
  }
  assert.equal((await rawRequest(app.port, { method: 'GET', path: '/nothing-here', headers: good })).status, 404);
  assert.equal((await rawRequest(app.port, { method: 'GET', path: '/invoke/get_playback_progress', headers: good })).status, 405);
  assert.equal((await rawRequest(app.port, { method: 'DELETE', path: '/events', headers: good })).status, 405);
  assert.equal(await announcedStatus(app.port, { ...good, 'Content-Length': 64 * 1024 * 1024 + 1 }), 413);

  // On the loopback names the token leads to the own name, which sets a host-only cookie.
  for (const host of [`127.0.0.1:${app.port}`, `localhost:${app.port}`]) {
    const r = await rawRequest(app.port, { method: 'GET', path: `/?token=${app.token}`, headers: { Host: host } });
    assert.equal(r.status, 303, host);
    assert.equal(r.headers.location, `${app.pageUrl}?token=${app.token}`, host);
    assert.equal(r.headers['set-cookie'], undefined, host);
  }
  const login = await rawRequest(app.port, { method: 'GET', path: `/?token=${app.token}`, headers: { Host: app.hostName } });
  assert.equal(login.status, 303);
  assert.equal(login.headers.location, '/');
  assert.match(login.headers['set-cookie'][0], new RegExp(`^tavro_token_${app.port}=${app.token}; HttpOnly; SameSite=Strict; Path=/$`));
  const page = await rawRequest(app.port, { method: 'GET', path: '/', headers: good });
  assert.equal(page.status, 200);
  assert.equal(page.headers['referrer-policy'], 'no-referrer');

  // Listening on loopback only.
  const hexPort = app.port.toString(16).toUpperCase().padStart(4, '0');
  const listeners = readFileSync('/proc/net/tcp', 'utf8').split('\n').concat(readFileSync('/proc/net/tcp6', 'utf8').split('\n'))
    .map((l) => l.trim().split(/\s+/)).filter((f) => f[1]?.endsWith(`:${hexPort}`) && f[3] === '0A');
  assert.deepEqual(listeners.map((f) => f[1]), [`0100007F:${hexPort}`]);
});

test('events reach every open stream of their window', async () => {
  const app = await startApp();
  try {
    const a = await app.events('main');
    const b = await app.events('main');
    const other = await app.events('mini-player');
    assert.equal(await app.host('window-state', { label: 'main' }).then((s) => s.visible), false, 'main starts hidden');
    await app.host('window-show', { label: 'main' });
    assert.equal((await app.host('window-state', { label: 'main' })).visible, true);
    await assert.rejects(app.host('window-show', { label: 'elsewhere' }), /not part of the configuration/);
    // Other parts of the program (the player's device events) may speak meanwhile: only the
    // test's own events are counted.
    await app.host('event-emit', { event: 'probe-main', payload: 1, target: 'main' });
    await app.host('event-emit', { event: 'probe-mini', payload: 2, target: 'mini-player' });
    await app.host('event-emit', { event: 'probe-all', payload: 3 });
    for (const s of [a, b, other]) await s.next('probe-all');
    const ours = (s) => s.events.filter((e) => e.event.startsWith('probe-')).map((e) => [e.event, e.payload]);
    assert.deepEqual(ours(a), [['probe-main', 1], ['probe-all', 3]]);
    assert.deepEqual(ours(b), [['probe-main', 1], ['probe-all', 3]]);
    assert.deepEqual(ours(other), [['probe-mini', 2], ['probe-all', 3]]);
  } finally {
    await app.stop();
  }
});

test('instances side by side do not meet', async () => {
  const [a, b] = await Promise.all([startApp(), startApp()]);
  try {
    assert.notEqual(a.port, b.port);
    assert.notEqual(a.token, b.token);
    const r = await fetch(`${b.url}invoke/get_playback_progress`, { method: 'POST', headers: a.headers(), body: '{}' });
    assert.equal(r.status, 403, "one instance's token does not open the other");
  } finally {
    await Promise.all([a.stop(), b.stop()]);
  }
});

// `[[…0…]]` nested `depth` deep, as text: JSON.stringify would itself run out of stack.
const nestedArrays = (depth) => '['.repeat(depth) + '0' + ']'.repeat(depth);

test('JSON nested beyond 128 levels is refused with a text, and the player lives on', async (t) => {
  const app = await startApp();
  t.after(() => app.stop());
  const tooDeep = { error: 'the JSON nests deeper than 128 levels' };
  const events = await app.events();
  const routes = [
    // [route, the body around a value nested `depth` deep]
    ['/invoke/is_directory', (depth) => `{"path":${nestedArrays(depth)}}`],
    ['/host/event-emit', (depth) => `{"event":"deep","payload":${nestedArrays(depth)}}`],
  ];
  for (const [route, body] of routes) {
    for (const depth of [128, 100000, 1000000]) {
      const r = await rawRequest(app.port, { path: route, headers: app.headers(), body: body(depth) });
      assert.equal(r.status, 200, `${route} ${depth}`);
      assert.deepEqual(JSON.parse(r.body), tooDeep, `${route} ${depth}`);
    }
  }
  // At the limit the body is taken: the payload reaches the page whole.
  assert.deepEqual(await app.call('is_directory', `{"path":${nestedArrays(127)}}`),
    { error: 'invalid args `path` for command `is_directory`: invalid type: sequence, expected a string' });
  await app.host('event-emit', { event: 'deep', payload: JSON.parse(nestedArrays(127)) });
  assert.equal(JSON.stringify((await events.next('deep')).payload), nestedArrays(127));
  assert.equal(await app.invoke('is_directory', { path: app.home }), true);
});

test('a repeated argument key is refused before the body runs, naming the key and the command', async (t) => {
  const app = await startApp();
  t.after(() => app.stop());
  const dir = join(app.home, 'made');
  mkdirSync(dir);
  const play = '"listenedMs":1,"durationMs":2,"title":"","artist":"","album":""';
  const cases = [
    // [command, body, the repeated key, the decoder's reason]
    ['create_folder', `{"parentPath":"/nonexistent","parentPath":${JSON.stringify(dir)},"folderName":"d"}`, 'parentPath', 'duplicate field `parentPath`'],
    ['add_library_folder', `{"path":${JSON.stringify(dir)},"path":"/elsewhere"}`, 'path', 'duplicate field `path`'],
    ['get_song_lyrics', '{"path":"/a.mp3","path":"/a.mp3"}', 'path', 'duplicate field `path`'],
    ['record_play', `{"payload":{"songPath":"/a.mp3","songPath":"/b.mp3",${play}}}`, 'payload', 'duplicate field `songPath`'],
    ['get_behavior_stats', '{"timeRange":{"type":"All","type":"Days7"}}', 'timeRange', 'duplicate field `type`'],
    ['import_statistics_file', '{"options":{"filePath":"/x.json","mode":"merge","mode":"overwrite","continueDuplicateImport":false}}', 'options', 'duplicate field `mode`'],
  ];
  for (const [command, body, key, reason] of cases) {
    assert.deepEqual(await app.call(command, body), { error: `invalid args \`${key}\` for command \`${command}\`: ${reason}` }, command);
  }
  assert.equal(existsSync(join(dir, 'd')), false, 'create_folder did not run');
  assert.deepEqual(await app.invoke('get_library_folders'), []);
  // A repeated key that the command does not take is passed over, as any unknown key.
  assert.equal(await app.invoke('is_directory', `{"path":${JSON.stringify(dir)},"x":1,"x":2}`), true);
});

// The exit of a start that should end by itself; null (and the process killed) if it runs on.
async function exitOf({ proc, out, exited }, ms = 30000) {
  const r = await Promise.race([exited, new Promise((resolve) => setTimeout(() => resolve(null), ms))]);
  if (r) return { ...r, stderr: out.stderr };
  proc.kill('SIGKILL');
  await exited;
  return null;
}

test('the port is our own', async (t) => {
  const app = await startApp();
  t.after(() => app.stop());
  const good = { 'X-Tavro-Token': app.token, Host: `127.0.0.1:${app.port}` };

  await t.test('--port N in use fails the start naming the port, and its holder keeps every request', async () => {
    const other = net.createServer();
    await new Promise((r) => other.listen(0, '127.0.0.1', r));
    try {
      const holders = [['another instance', app.port], ['another program', other.address().port]];
      for (const [holder, port] of holders) {
        const r = await exitOf(spawnBinary(['--headless', '--port', String(port)], { home: tempDir() }));
        assert.ok(r, `${holder}: the second start ran on`);
        assert.equal(r.code, 1, holder);
        assert.match(r.stderr, new RegExp(`cannot listen on 127\\.0\\.0\\.1:${port}: Address already in use`), holder);
      }
      for (let i = 0; i < 40; i++) assert.equal((await rawRequest(app.port, { headers: good })).status, 200, `request ${i}`);
    } finally {
      other.close();
    }
  });

  await t.test('without --port the recorded port is used again, and a port in use gives way to a free one', async () => {
    const free = await new Promise((resolve) => {
      const s = net.createServer();
      s.listen(0, '127.0.0.1', () => {
        const { port } = s.address();
        s.close(() => resolve(port));
      });
    });
    for (const [name, recorded, reused] of [['a free port', free, true], ['the port of a running instance', app.port, false]]) {
      const home = tempDir();
      const data = join(home, '.local', 'share', APP_ID);
      mkdirSync(data, { recursive: true });
      writeFileSync(join(data, 'headless-port'), `${recorded}\n`);
      const b = await startApp({ home, port: null });
      try {
        assert.equal(b.port === recorded, reused, `${name}: listening on ${b.port}`);
        assert.equal(readFileSync(join(data, 'headless-port'), 'utf8').trim(), String(b.port), name);
        assert.equal(await b.invoke('get_playback_progress'), 0, name);
      } finally {
        await b.stop();
      }
    }
    assert.equal((await rawRequest(app.port, { headers: good })).status, 200);
  });
});
