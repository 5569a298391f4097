// CPU time and memory of a process and everything it started, from /proc
// (Linux only). The client's web content, GPU and utility processes and the
// fake Windows tools the checks start are all its descendants.
import { readdirSync, readFileSync } from 'node:fs';

const TICKS_PER_SECOND = 100; // USER_HZ, fixed at 100 on Linux for /proc

function readStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return {
      ppid: Number(fields[1]),
      // utime, stime, cutime, cstime: a reaped child's time moves into its parent's c-times.
      ticks: Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]),
    };
  } catch {
    return null; // gone meanwhile
  }
}

export function processTree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readStat(name);
    if (!stat) continue;
    if (!children.has(stat.ppid)) children.set(stat.ppid, []);
    children.get(stat.ppid).push(Number(name));
  }
  const tree = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// CPU seconds used so far by the tree, per process (for deltas).
export function cpuSeconds(root) {
  const perProcess = new Map();
  for (const pid of processTree(root)) {
    const stat = readStat(pid);
    if (stat) perProcess.set(pid, stat.ticks / TICKS_PER_SECOND);
  }
  return perProcess;
}

// Share of one core the tree used between two readings of cpuSeconds. A
// process that started in between counts from zero; one that ended has
// handed its time to its parent's reaped-children time.
export function coreShare(before, after, seconds) {
  let used = 0;
  for (const [pid, total] of after) used += total - (before.get(pid) ?? 0);
  return used / seconds;
}

// Measures the tree's CPU over `seconds` of wall time.
export async function measureCpu(root, seconds) {
  const before = cpuSeconds(root);
  const start = performance.now();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const elapsed = (performance.now() - start) / 1000;
  return coreShare(before, cpuSeconds(root), elapsed);
}

function statusKiB(pid, field) {
  try {
    const match = readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

function proportionalKiB(pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// Resident memory of the tree: the plain sum of each process's resident set
// (shared pages counted in every process) and the proportional set size
// (shared pages divided among their sharers).
export function memoryMiB(root) {
  let rss = 0;
  let pss = 0;
  const pids = processTree(root);
  for (const pid of pids) {
    rss += statusKiB(pid, 'VmRSS');
    pss += proportionalKiB(pid);
  }
  return { processes: pids.length, rss: rss / 1024, pss: pss / 1024 };
}
