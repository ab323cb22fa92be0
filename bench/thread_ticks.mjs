// What each thread of a process tree spent and how often it woke, from /proc/<pid>/task: CPU
// ticks (user and system) and its waits that blocked (voluntary context switches; preemptions
// are left out, as they count the machine's load more than the thread). On a virtual machine a
// wake costs far more than the work it does, so wakes tell where a playing tree's share goes
// better than ticks alone, and they hardly change with the load. Threads are known by process and thread
// name; unnamed threads (named as their process) by their id as well.
import { readdirSync, readFileSync } from 'node:fs';
import { processName } from '../tests/e2e/lib/processes.mjs';

export function threadSample(pids) {
  const m = new Map();
  for (const pid of pids) {
    const process = processName(pid);
    let tids;
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const status = readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const switches = Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0);
        const key = `${process}/${name}${name === process ? ` ${tid}` : ''}`;
        const was = m.get(key) ?? { ticks: 0, switches: 0 };
        m.set(key, { ticks: was.ticks + Number(fields[11]) + Number(fields[12]), switches: was.switches + switches });
      } catch {
        /* gone */
      }
    }
  }
  return m;
}

// Per thread between two samples `ms` apart: % of a core and wakes a second, busiest first;
// threads that barely ran are left out.
export function threadShares(before, after, ms, tickMs) {
  const rows = [];
  for (const [key, b] of after) {
    const a = before.get(key) ?? { ticks: 0, switches: 0 };
    const share = ((b.ticks - a.ticks) * tickMs) / ms * 100;
    const wakes = ((b.switches - a.switches) * 1000) / ms;
    if (share >= 0.1 || wakes >= 1) rows.push({ key, share, wakes });
  }
  return rows.sort((x, y) => y.share - x.share || y.wakes - x.wakes);
}
