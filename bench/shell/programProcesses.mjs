// The desktop program's processes started from this benchmark (the driver's
// children and theirs: the program and its web processes), for perf and CPU
// time readings.
import { readdirSync, readFileSync } from 'node:fs';

/** Parent pid and short name of every process. */
export function processes() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      table.set(Number(name), { comm: stat.slice(stat.indexOf('(') + 1, close), parent: Number(stat.slice(close + 2).split(' ')[1]) });
    } catch {
      // ended meanwhile
    }
  }
  return table;
}

/** The program's processes started from this one (the driver's children and theirs). */
export function ownProgramProcesses() {
  const table = processes();
  const descends = (pid) => {
    for (let at = pid, hops = 0; at > 1 && hops < 20; at = table.get(at)?.parent ?? 0, hops += 1) if (at === process.pid) return true;
    return false;
  };
  return [...table.entries()].filter(([pid, entry]) => /^(WebKitWebProces|tavrin-animator)/.test(entry.comm) && descends(pid)).map(([pid]) => pid);
}
