// A private PulseAudio server with two null sinks, and captures of their monitors.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export class PulseServer {
  // The socket a server started for `dir` listens on, also before it runs.
  static addressOf(dir) {
    return `unix:${join(dir, 'pulse-run', 'pulse', 'native')}`;
  }

  // Resolves a running server, or { skip: reason } when pulseaudio cannot start at all. `sinks`
  // are [name, description] pairs of null sinks; the first is the default.
  static async start(dir, { sinks = [['spk', 'Speakers'], ['hp', 'Headphones']] } = {}) {
    const runtime = join(dir, 'pulse-run');
    mkdirSync(runtime, { recursive: true, mode: 0o700 });
    const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: runtime };
    delete env.PULSE_SERVER;
    delete env.DBUS_SESSION_BUS_ADDRESS;
    let proc;
    try {
      proc = spawn('pulseaudio', ['--daemonize=no', '--exit-idle-time=-1', '-n',
        '--load=module-native-protocol-unix', '--use-pid-file=no'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (e) {
      return { skip: `pulseaudio cannot start: ${e.message}` };
    }
    let log = '';
    let failed = null;
    proc.stderr.on('data', (d) => { log += d; });
    proc.on('error', (e) => { failed = e.message; });
    proc.on('exit', (code) => { failed ??= `pulseaudio exited with ${code}`; });
    const socket = join(runtime, 'pulse', 'native');
    const deadline = Date.now() + 10000;
    while (!existsSync(socket)) {
      if (failed || Date.now() > deadline) {
        proc.kill('SIGKILL');
        return { skip: `pulseaudio cannot start: ${failed ?? 'no socket within 10 s'} ${log.slice(-400)}` };
      }
      await sleep(50);
    }
    const server = new PulseServer(proc, `unix:${socket}`, env);
    server.socket = socket;
    for (const [name, description] of sinks) server.addSink(name, description);
    if (sinks.length) server.pactl('set-default-sink', sinks[0][0]);
    return server;
  }

  constructor(proc, address, env) {
    this.proc = proc;
    this.address = address;
    this.env = { ...env, PULSE_SERVER: address };
  }

  pactl(...args) {
    return execFileSync('pactl', args, { env: this.env, encoding: 'utf8' });
  }

  // A null sink; `rate` and `format` (a pulse sample format such as float32le) set its own.
  addSink(name, description, { rate, format } = {}) {
    const args = ['load-module', 'module-null-sink', `sink_name=${name}`,
      `sink_properties=device.description=${description}`];
    if (rate) args.push(`rate=${rate}`);
    if (format) args.push(`format=${format}`);
    this.pactl(...args);
  }

  // Starts recording a sink's monitor in mono, by default as 16-bit at 44.1 kHz; `float32le`
  // keeps what the sink holds unrounded. A short latency tells soon that the sink sounds; a
  // recorder starved longer than it loses a piece, which a longer one spares a loaded machine.
  capture(sink, { format = 's16le', rate = 44100, latencyMs = 10 } = {}) {
    return new Capture(spawn('parec', ['-d', `${sink}.monitor`, `--format=${format}`, `--rate=${rate}`,
      '--channels=1', `--latency-msec=${latencyMs}`], { env: this.env, stdio: ['ignore', 'pipe', 'ignore'] }), format);
  }

  // The null sink pulls slowly for its first moments: plays a song on `app` (`song` is what
  // play_audio takes) until the speakers sound and a little longer, so that later plays run at
  // real time, then pauses.
  async warmUp(app, song) {
    const spk = this.capture('spk');
    await app.invoke('play_audio', song);
    await spk.waitFor((p) => p > 0.05, 15000);
    await sleep(1500);
    await app.invoke('pause_audio');
    spk.stop();
  }

  // Ends the server as a crash would, and takes its socket away: a new server may start.
  async kill() {
    const exited = new Promise((r) => this.proc.once('exit', r));
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGKILL');
    await Promise.race([exited, sleep(3000)]);
    this.proc.stderr.destroy();
    this.proc.unref();
    rmSync(this.socket, { force: true });
  }

  async stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    this.proc.kill('SIGTERM');
    await Promise.race([new Promise((r) => this.proc.once('exit', r)), sleep(3000)]);
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGKILL');
    this.proc.stderr.destroy();
    this.proc.unref();
  }
}

// Chunks of samples (-1..1), each stamped with the time it arrived.
export class Capture {
  constructor(proc, format = 's16le') {
    this.proc = proc;
    this.chunks = [];
    this.rest = Buffer.alloc(0);
    const float = format === 'float32le';
    const size = float ? 4 : 2;
    proc.stdout.on('data', (d) => {
      const buf = Buffer.concat([this.rest, d]);
      const n = buf.length - buf.length % size;
      const samples = new Float32Array(n / size);
      for (let i = 0; i < samples.length; ++i) {
        samples[i] = float ? buf.readFloatLE(i * 4) : buf.readInt16LE(i * 2) / 32768;
      }
      this.rest = buf.subarray(n);
      this.chunks.push({ at: performance.now(), samples });
    });
  }
  // Peak |sample| (0..1) of what arrived in [from, to) (performance.now() times).
  peak(from, to = Infinity) {
    let p = 0;
    for (const c of this.chunks) {
      if (c.at < from || c.at >= to) continue;
      for (const s of c.samples) p = Math.max(p, Math.abs(s));
    }
    return p;
  }
  // The samples that arrived in [from, to), in one array.
  samples(from, to = Infinity) {
    const parts = this.chunks.filter((c) => c.at >= from && c.at < to).map((c) => c.samples);
    const all = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) { all.set(p, at); at += p.length; }
    return all;
  }
  // Waits until a chunk after `from` has a peak at or above `level`; resolves its time.
  async waitFor(pred, timeoutMs = 8000, from = performance.now()) {
    const deadline = performance.now() + timeoutMs;
    let seen = from;
    for (;;) {
      for (const c of this.chunks) {
        if (c.at < seen) continue;
        let p = 0;
        for (const s of c.samples) p = Math.max(p, Math.abs(s));
        if (pred(p)) return c.at;
      }
      if (this.chunks.length) seen = this.chunks[this.chunks.length - 1].at + 0.001;
      if (performance.now() > deadline) throw new Error(`capture: condition not met within ${timeoutMs} ms`);
      await sleep(10);
    }
  }
  stop() {
    this.proc.kill('SIGTERM');
    this.proc.stdout.destroy();
    this.proc.unref();
  }
}

// Writes a tone with the ffmpeg CLI; `expr` is an aevalsrc expression.
export function makeTone(path, { seconds = 3, expr = '0.5*sin(2*PI*1000*t)', rate = 44100, channels = 2, codec = [] } = {}) {
  const layout = Array(channels).fill(expr).join('|');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    `aevalsrc=${layout}:s=${rate}:d=${seconds}`, ...codec, path]);
  return path;
}
