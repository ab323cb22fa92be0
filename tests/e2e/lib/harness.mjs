// Starts the real binary headless in a fresh HOME and talks to it over the bridge.
import { spawn } from 'node:child_process';
import { chownSync, mkdtempSync, mkdirSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const BINARY = process.env.TAVRO_BINARY ?? new URL('../../../build/tavro-player', import.meta.url).pathname;
export const APP_ID = 'com.nuvix.tavroplayer';

// The bridge closes a connection after 5 s without a request; a client that picks that
// connection again at the same moment sees it closed before anything was read, as a browser
// would, and sends the request again on a new one.
async function post(url, init) {
  try {
    return await fetch(url, init);
  } catch (e) {
    if (!['UND_ERR_SOCKET', 'UND_ERR_CLOSED', 'ECONNRESET', 'EPIPE'].includes(e.cause?.code)) {
      // The cause says whether the player was gone or the connection was.
      if (e.cause) e.message += ` (${e.cause.code ?? ''} ${e.cause.message ?? ''})`;
      throw e;
    }
    return fetch(url, init);
  }
}

export function tempDir(prefix = 'tavro-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Starts the binary (or another path of it, `binary`) with the given arguments and
// environment; no bridge wait. `user` ({ uid, gid }) runs it as another account, which then owns
// the runtime folder. `wrapper`: a command that runs the binary in its place (prlimit and its
// options).
export function spawnBinary(args, { home, env = {}, cwd, user, wrapper = [], binary = BINARY } = {}) {
  const runtime = join(home, 'run');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  if (user) chownSync(runtime, user.uid, user.gid);
  // TAVRO_FAKE_OPENER: links and folders are recorded, never opened on the desktop running the tests.
  const fullEnv = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, TAVRO_FAKE_OPENER: '1', ...env };
  if (!('XDG_DATA_HOME' in env)) delete fullEnv.XDG_DATA_HOME;
  if (!('DBUS_SESSION_BUS_ADDRESS' in env)) delete fullEnv.DBUS_SESSION_BUS_ADDRESS;
  if (!('DISPLAY' in env)) delete fullEnv.DISPLAY;
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete fullEnv[k];
  const [command, ...words] = [...wrapper, binary, ...args];
  const proc = spawn(command, words, { env: fullEnv, cwd: cwd ?? home, stdio: ['ignore', 'pipe', 'pipe'], ...user });
  const out = { stdout: '', stderr: '' };
  proc.stdout.on('data', (d) => { out.stdout += d; });
  proc.stderr.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return { proc, out, exited };
}

// Runs the binary to its end; resolves { code, stdout, stderr }.
export async function runToExit(args, opts) {
  const { out, exited } = spawnBinary(args, opts);
  const { code, signal } = await exited;
  return { code, signal, stdout: out.stdout, stderr: out.stderr };
}

export class EventStream {
  constructor(url, headers) {
    this.events = [];
    this.waiters = [];
    this.controller = new AbortController();
    this.ready = this.#open(url, headers);
  }
  async #open(url, headers) {
    const res = await fetch(url, { headers, signal: this.controller.signal });
    if (!res.ok) throw new Error(`event stream answered ${res.status}`);
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buf = '';
    (async () => {
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buf += decoder.decode(value, { stream: true });
          let i;
          while ((i = buf.indexOf('\n\n')) >= 0) {
            const block = buf.slice(0, i);
            buf = buf.slice(i + 2);
            const lines = block.split('\n');
            // Named events (the stream's own number) are the bridge's, not the app's.
            if (lines.some((line) => line.startsWith('event:'))) continue;
            for (const line of lines) {
              if (line.startsWith('data: ')) this.#push(JSON.parse(line.slice(6)));
            }
          }
        }
      } catch { /* closed */ }
    })();
  }
  #push(ev) {
    this.events.push(ev);
    for (const w of [...this.waiters]) w();
  }
  // Resolves with the first event (from the start of the stream) matching pred.
  async next(pred, timeoutMs = 10000, from = 0) {
    const test = typeof pred === 'string' ? (e) => e.event === pred : pred;
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.events.slice(from).find(test);
      if (found) return found;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no matching event within ${timeoutMs} ms; got ${JSON.stringify(this.events.map((e) => e.event))}`);
      await new Promise((resolve) => {
        const t = setTimeout(done, left);
        const self = this;
        function done() { clearTimeout(t); self.waiters = self.waiters.filter((w) => w !== done); resolve(); }
        this.waiters.push(done);
      });
    }
  }
  named(name) { return this.events.filter((e) => e.event === name); }
  close() { this.controller.abort(); }
}

export class App {
  constructor({ home, proc, out, exited, bridge }) {
    Object.assign(this, { home, proc, out, exited, bridge });
    this.dataDir = join(home, '.local', 'share', APP_ID);
    this.url = bridge.url;
    // The address a browser opens: the page's own host name, where its cookie stays.
    this.pageUrl = bridge.pageUrl ?? bridge.url;
    this.hostName = new URL(this.pageUrl).host;
    this.token = bridge.token;
    this.port = Number(new URL(bridge.url).port);
    this.streams = [];
  }
  // A request that failed on a player that has gone says how it went, with its last words.
  async died(error) {
    const r = await Promise.race([this.exited, sleep(1000).then(() => null)]);
    if (!r) return error;
    return new Error(`${error.message}: the player exited (code ${r.code}, signal ${r.signal}): ${this.out.stderr.slice(-2000)}`);
  }
  get stdout() { return this.out.stdout; }
  get stderr() { return this.out.stderr; }
  headers(extra = {}) { return { 'X-Tavro-Token': this.token, ...extra }; }
  // Resolves { ok } or { error } as the bridge answers.
  async call(command, args = {}, { window } = {}) {
    const headers = this.headers({ 'Content-Type': 'application/json' });
    if (window) headers['X-Tavro-Window'] = window;
    const body = typeof args === 'string' ? args : JSON.stringify(args);
    const res = await post(`${this.url}invoke/${command}`, { method: 'POST', headers, body })
      .catch(async (e) => { throw await this.died(e); });
    if (res.status !== 200) throw new Error(`invoke ${command} answered ${res.status}`);
    return res.json();
  }
  // The result, or throws with the error value.
  async invoke(command, args = {}, opts) {
    const r = await this.call(command, args, opts);
    if ('error' in r) {
      const e = new Error(`${command}: ${JSON.stringify(r.error)}`);
      e.value = r.error;
      throw e;
    }
    return r.ok;
  }
  async host(operation, body = {}, { window } = {}) {
    const headers = this.headers({ 'Content-Type': 'application/json' });
    if (window) headers['X-Tavro-Window'] = window;
    const res = await post(`${this.url}host/${operation}`, { method: 'POST', headers, body: JSON.stringify(body) });
    const r = await res.json();
    if ('error' in r) throw new Error(`${operation}: ${JSON.stringify(r.error)}`);
    return r.ok;
  }
  async events(window = 'main') {
    const s = new EventStream(`${this.url}events?window=${encodeURIComponent(window)}`, this.headers());
    await s.ready;
    // The stream is registered once its response started; give the server a moment.
    await sleep(50);
    this.streams.push(s);
    return s;
  }
  async stop() {
    for (const s of this.streams) s.close();
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGTERM');
    const r = await Promise.race([this.exited, sleep(5000).then(() => null)]);
    if (!r) { this.proc.kill('SIGKILL'); return this.exited; }
    return r;
  }
}

// Starts the player headless and waits for bridge.json. `port`: the --port given (0: a free
// one; null: none, so the recorded port is used when free).
export async function startApp({ args = [], env = {}, home = tempDir(), cwd, port = 0, user, wrapper, timeoutMs = 45000 } = {}) {
  const portArgs = port === null ? [] : ['--port', String(port)];
  const { proc, out, exited } = spawnBinary(['--headless', ...portArgs, ...args], { home, env, cwd, user, wrapper });
  const bridgePath = join(home, '.local', 'share', APP_ID, 'bridge.json');
  const deadline = Date.now() + timeoutMs;
  let exitedEarly = null;
  exited.then((r) => { exitedEarly = r; });
  while (Date.now() < deadline) {
    if (exitedEarly) throw new Error(`player exited early (${JSON.stringify(exitedEarly)}): ${out.stderr}`);
    if (existsSync(bridgePath)) {
      try {
        const bridge = JSON.parse(readFileSync(bridgePath, 'utf8'));
        return new App({ home, proc, out, exited, bridge });
      } catch { /* being written */ }
    }
    await sleep(25);
  }
  proc.kill('SIGKILL');
  throw new Error(`no bridge.json within ${timeoutMs} ms: ${out.stderr}`);
}

export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

// Polls `pred` every `every` ms until it answers something truthy, and answers that; throws
// after `ms`, a ceiling for a loaded machine (a page's debounced save there can take 10 s).
export async function until(pred, what, ms = 30000, every = 50) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await pred();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}
