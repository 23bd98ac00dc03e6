// What opening a dialog costs the desktop program, as CPU time rather than
// latency: on a machine shared with other work, the time from click to
// painted grows with the load, the CPU the program's processes spend on the
// opening much less. Per round, "Layer properties…" (top layer row's context
// menu) and "Edit live tween…" (Control menu, on the live tween the
// responsiveness benchmark makes) are opened in turn with their menus already
// open; from the click until 300 ms after the dialog is painted the bench
// reads the CPU time of the web process's main thread (scripts, style,
// layout, painting set-up), of the whole web process (with its painting and
// compositing threads) and of the program that shows it. Two warm-up rounds
// are left out. With --hide=CSS the rules are added to the page first (to
// see the share of what they hide). Needs the built front end and the
// automation build:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/shell/dialogCost.mjs [rounds] [--hide=CSS]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';
import { responsivenessCaller } from './desktopProgram.mjs';
import { ownProgramProcesses, processes } from './programProcesses.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const ROUNDS = Number(process.argv.slice(2).find((argument) => /^\d+$/.test(argument)) ?? 8);
const HIDE = process.argv.find((argument) => argument.startsWith('--hide='))?.slice('--hide='.length);
const DIALOGS = [
  ['layerProperties', 'Layer properties', 'closeDialog'],
  ['editLiveTween', 'Edit live tween', 'closeOpenDialog'],
];
const script = await bundleScript(new URL('./responsivenessBench.ts', import.meta.url), '__tavrinResponsiveness');
const tick = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

/** CPU time (ms) a process or thread has used so far, from its stat file. */
function cpuTime(statFile) {
  const stat = readFileSync(statFile, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * tick;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figure = (values, unit) => `${median(values).toFixed(0)} ${unit} (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;

const program = await launchProgram();
try {
  const { session } = program;
  const call = await responsivenessCaller(session, script);
  await call('openEditor');
  await call('makeLiveSpan');
  if (HIDE) await session.execute(`const style = document.createElement('style'); style.textContent = arguments[0]; document.head.append(style); return true;`, [HIDE]);
  const table = processes();
  const pids = ownProgramProcesses();
  const web = pids.find((pid) => table.get(pid).comm.startsWith('WebKitWebProces'));
  const shown = pids.find((pid) => pid !== web);
  const read = () => ({ main: cpuTime(`/proc/${web}/task/${web}/stat`), web: cpuTime(`/proc/${web}/stat`), program: cpuTime(`/proc/${shown}/stat`) });
  const rows = new Map(DIALOGS.map(([name]) => [name, []]));
  const loads = [];
  for (let round = -2; round < ROUNDS; round += 1) {
    for (const [name, , close] of DIALOGS) {
      await call('armDialog', name);
      const before = read();
      const painted = await call('openArmedDialog');
      const after = read();
      if (round >= 0) rows.get(name).push({ painted, main: after.main - before.main, web: after.web - before.web, program: after.program - before.program });
      await call(close);
    }
    loads.push(loadavg()[0]);
  }
  console.log(`Dialog opening in the desktop program, ${ROUNDS} rounds${HIDE ? `, with "${HIDE}"` : ''} (load ${loads.map((load) => load.toFixed(1)).join(', ')})`);
  for (const [name, title] of DIALOGS) {
    const taken = rows.get(name);
    console.log(`  ${title}`);
    console.log(`    click → painted             ${figure(taken.map((row) => row.painted), 'ms')}`);
    console.log(`    web process main thread CPU ${figure(taken.map((row) => row.main), 'ms')}`);
    console.log(`    web process CPU             ${figure(taken.map((row) => row.web), 'ms')}`);
    console.log(`    program CPU                 ${figure(taken.map((row) => row.program), 'ms')}`);
  }
} finally {
  await program.close();
}
