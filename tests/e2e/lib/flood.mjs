// Many idle TCP connections to a port, held from a worker thread of their own (so that the
// caller's event loop stays free to time its requests), each reopened when the server closes
// it: what any local user can do to the bridge without the token.
import { readFileSync } from 'node:fs';
import { Worker } from 'node:worker_threads';

const worker = `
const { workerData, parentPort } = require('node:worker_threads');
const net = require('node:net');
const { port, count } = workerData;
let connected = 0;
let closed = 0;
let stopping = false;
const sockets = new Set();
function open() {
  if (stopping) return;
  const s = net.connect(port, '127.0.0.1');
  let wasConnected = false;
  sockets.add(s);
  s.on('connect', () => {
    wasConnected = true;
    if (++connected === count) parentPort.postMessage('held');
  });
  s.on('error', () => {});
  s.on('close', () => {
    sockets.delete(s);
    if (wasConnected) closed++;
    // A refused connection waits a little, so that the loop does not spin.
    if (wasConnected) setImmediate(open); else setTimeout(open, 10);
  });
}
for (let i = 0; i < count; i++) open();
parentPort.on('message', (m) => {
  if (m === 'stop') {
    stopping = true;
    for (const s of sockets) s.destroy();
    parentPort.postMessage({ closedByServer: closed });
  }
});
`;

// The limits of open files of a process (Node raises its own soft limit to the hard one).
export function openFileLimits(pid = 'self') {
  const m = /^Max open files\s+(\d+)\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/limits`, 'utf8'));
  return m ? { soft: Number(m[1]), hard: Number(m[2]) } : { soft: 1024, hard: 1024 };
}

export class Flood {
  // Resolves once `count` connections have been made.
  static async start(port, count) {
    const flood = new Flood();
    flood.worker = new Worker(worker, { eval: true, workerData: { port, count } });
    await new Promise((resolve, reject) => {
      flood.worker.once('message', resolve);
      flood.worker.once('error', reject);
    });
    return flood;
  }

  // Closes every connection; resolves how many the server had closed meanwhile.
  async stop() {
    const done = new Promise((resolve) => this.worker.once('message', resolve));
    this.worker.postMessage('stop');
    const { closedByServer } = await done;
    await this.worker.terminate();
    return closedByServer;
  }
}
