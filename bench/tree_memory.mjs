// The memory of a process tree from /proc: its Pss by process name (smaps_rollup), and the Pss
// it would have alone on the machine. Pss shares a library's pages among every process that maps
// them, so another program's WebKit on a shared machine lowers ours; alone, a page is shared
// only among the tree's own processes that map it (their page frames, read from pagemap, which
// takes root). Anonymous memory is private already and counts as it is.
import { closeSync, openSync, readdirSync, readFileSync, readSync } from 'node:fs';
import { processName, processTree } from '../tests/e2e/lib/processes.mjs';

const PAGE = 4096;

// The processes of a start: its tree, and those the session's bus started for it outside the
// tree (the accessibility bus and its registry leave it), known by their HOME.
export function sessionProcesses(pid, home) {
  const tree = processTree(pid);
  const mark = `\0HOME=${home}\0`;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || tree.includes(Number(entry))) continue;
    try {
      if (`\0${readFileSync(`/proc/${entry}/environ`, 'latin1')}`.includes(mark)) tree.push(Number(entry));
    } catch { /* gone, or another user's */ }
  }
  return tree;
}

// KiB by process name, of the smaps_rollup fields named (Pss unless told).
export function rollupKiB(pids, field = 'Pss') {
  const by = {};
  const pattern = new RegExp(`^${field}:\\s+(\\d+)`, 'm');
  for (const p of pids) {
    try {
      const kib = Number(pattern.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))[1]);
      const name = processName(p);
      by[name] = (by[name] ?? 0) + kib;
    } catch { /* gone */ }
  }
  return by;
}

// The mappings of a process with their Pss and Rss, in KiB; anonymous ones flagged.
function mappings(pid) {
  const out = [];
  let cur = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const m = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ (\d+)\s*(.*)$/.exec(line);
    if (m) {
      // A mapping of no file, or of the heap or a stack; shared memory segments are files.
      cur = { start: parseInt(m[1], 16), end: parseInt(m[2], 16), anon: m[3] === '0' && (!m[4] || m[4].startsWith('[')), pss: 0, rss: 0 };
      out.push(cur);
      continue;
    }
    const k = /^(Pss|Rss):\s+(\d+)/.exec(line);
    if (k && cur) cur[k[1] === 'Pss' ? 'pss' : 'rss'] = Number(k[2]);
  }
  return out;
}

// The page frames a mapping has in memory.
function frames(fd, { start, end }) {
  const out = [];
  const pages = (end - start) / PAGE;
  const chunk = Math.min(pages, 65536);
  const buf = Buffer.alloc(chunk * 8);
  for (let done = 0; done < pages; done += chunk) {
    const n = Math.min(pages - done, chunk);
    readSync(fd, buf, 0, n * 8, (start / PAGE + done) * 8);
    for (let i = 0; i < n; i++) {
      const entry = buf.readBigUInt64LE(i * 8);
      if (entry >> 63n) out.push(Number(entry & ((1n << 55n) - 1n)));
    }
  }
  return out;
}

// KiB by process name as if no process outside `pids` were running, in all (total) and in
// pages of files and shared memory (files); null without the right to read page frames.
export function aloneKiB(pids) {
  const mapped = new Map(); // frame -> how many of the tree's mappings hold it
  const seen = [];
  for (const pid of pids) {
    let fd;
    try {
      fd = openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      const rec = { name: processName(pid), anon: 0, frames: [] };
      for (const m of mappings(pid)) {
        if (m.anon) rec.anon += m.pss;
        else if (m.rss) for (const f of frames(fd, m)) rec.frames.push(f);
      }
      // Without CAP_SYS_ADMIN every frame reads as 0.
      if (rec.frames.length && rec.frames.every((f) => f === 0)) return null;
      for (const f of rec.frames) mapped.set(f, (mapped.get(f) ?? 0) + 1);
      seen.push(rec);
    } catch { /* gone */ } finally {
      closeSync(fd);
    }
  }
  const total = {};
  const files = {};
  for (const rec of seen) {
    let kib = 0;
    for (const f of rec.frames) kib += PAGE / 1024 / mapped.get(f);
    files[rec.name] = (files[rec.name] ?? 0) + kib;
    total[rec.name] = (total[rec.name] ?? 0) + kib + rec.anon;
  }
  return { total, files };
}
