// Records, from the browser context, every /invoke/<command> and /host/<operation> request
// of the pages: its JSON body and X-Tavro-Window label in sending order, and its answer.
// Every call of a page crosses the bridge as such a request, so this sees all of them.
import { setTimeout as sleep } from 'node:timers/promises';

export class RequestRecorder {
  constructor(context) {
    this.calls = [];
    this.seq = 0; // one clock for sends and answers, so the two can be ordered
    this.pending = new Map();
    this.lastActivity = Date.now();
    context.on('request', (req) => this.#sent(req));
    context.on('requestfinished', (req) => void this.#answered(req, false));
    context.on('requestfailed', (req) => void this.#answered(req, true));
  }

  #sent(req) {
    const url = new URL(req.url());
    const m = /^\/(invoke|host)\/(.+)$/.exec(url.pathname);
    if (!m || req.method() !== 'POST') return;
    let body = null;
    try {
      body = req.postData() ? JSON.parse(req.postData()) : {};
    } catch {
      body = req.postData();
    }
    const call = {
      kind: m[1] === 'invoke' ? 'invoke' : 'host',
      name: decodeURIComponent(m[2]),
      body,
      window: req.headers()['x-tavro-window'] ?? 'main',
      sentAt: ++this.seq,
      answeredAt: null,
      sentMs: Date.now(), // wall-clock times, for durations between calls
      answeredMs: null,
      answer: undefined,
      settled: false, // the answer has been read
    };
    this.calls.push(call);
    this.pending.set(req, call);
    this.lastActivity = Date.now();
  }

  async #answered(req, failed) {
    const call = this.pending.get(req);
    if (!call) return;
    this.pending.delete(req);
    call.answeredAt = ++this.seq;
    call.answeredMs = Date.now();
    this.lastActivity = Date.now();
    if (failed) {
      call.answer = { error: 'request failed' };
    } else {
      try {
        call.answer = await (await req.response())?.json();
      } catch {
        call.answer = undefined;
      }
    }
    call.settled = true;
  }

  // The recorded calls of one kind and name (commands by default).
  named(name, kind = 'invoke') {
    return this.calls.filter((c) => c.kind === kind && c.name === name);
  }

  first(name, kind = 'invoke') {
    return this.named(name, kind)[0];
  }

  index(name, kind = 'invoke') {
    return this.calls.findIndex((c) => c.kind === kind && c.name === name);
  }

  // Resolves once no request was sent or answered for quietMs and none is open.
  async quiet(quietMs = 1000, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (this.pending.size === 0 && Date.now() - this.lastActivity >= quietMs) return;
      await sleep(50);
    }
    throw new Error(`the page did not become quiet: open ${[...this.pending.values()].map((c) => c.name)}`);
  }

  // Resolves with the first call matching pred (recorded from `from` on).
  async waitFor(pred, { timeoutMs = 10000, from = 0, answered = false } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.calls.slice(from).find((c) => pred(c) && (!answered || c.settled));
      if (found) return found;
      if (Date.now() > deadline) {
        throw new Error(`no matching request within ${timeoutMs} ms; got ${this.calls.map((c) => c.name).join(', ')}`);
      }
      await sleep(25);
    }
  }

  waitForCommand(name, opts) {
    return this.waitFor((c) => c.kind === 'invoke' && c.name === name, opts);
  }
}
