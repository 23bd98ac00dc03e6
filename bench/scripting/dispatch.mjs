// Benchmarks of the bounded script engine in headless Chromium (the engine
// page is built by the script itself): engine start (a trivial dispatch, each
// in a fresh engine worker, first with the compile of the QuickJS build and
// then without), frame dispatch of 100 scripted symbols per frame (goal at
// most 4 ms per frame: one after another, as placed symbols run, and all at
// once), and the cost of the work-limit checks: the same loop-heavy body with
// and without its work-step calls.
//   node bench/scripting/dispatch.mjs
import { loadavg } from 'node:os';
import { compileFrames, openEnginePage } from '../../e2e/browser/engineBundle.mjs';

const symbolBody = (index) =>
  `const visits = typeof state.visits === "number" ? state.visits : 0;\nstate.visits = visits + 1;\nstate.x = runtime.random() * ${index + 1};\nif (visits > 3) timeline.gotoAndStop(0);`;
const loopBody = 'let total = 0;\nfunction add(a: number, b: number): number { return a + b; }\nfor (let i = 0; i < 45000; i++) total = add(total, i % 7);\nstate.total = total;';

const [trivial, loop, ...symbols] = await compileFrames(['state.n = 1;', loopBody, ...Array.from({ length: 100 }, (_, index) => symbolBody(index))]);
// The same body without its work-step calls: what an unlimited run would execute.
const unlimited = loop.replace(/__tavrinWorkStep\("(?:loop|enter|leave)"\);/g, '');
if (unlimited === loop) throw new Error('The loop body carries no work-step calls.');

const before = loadavg()[0];
const engine = await openEnginePage();
try {
  const figures = await engine.page.evaluate(
    async ({ trivial, loop, unlimited, symbols }) => {
      const { runScriptFrame } = globalThis.__tavrinEngine;
      const checkpoint = { version: 1, duration: 10, fps: 24, seed: 7, frame: 0, playing: true, tick: 0, randomState: 7 };
      const options = { timeoutMs: 60_000 };
      const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
      const time = async (body) => {
        const begin = performance.now();
        await runScriptFrame(body, checkpoint, {}, options);
        return performance.now() - begin;
      };
      const firstStartMs = await time(trivial);
      const starts = [];
      for (let round = 0; round < 15; round++) starts.push(await time(trivial));

      const sequentialFrames = [];
      const parallelFrames = [];
      for (let frame = 0; frame < 3; frame++) {
        let begin = performance.now();
        for (const body of symbols) await runScriptFrame(body, checkpoint, {}, options);
        sequentialFrames.push(performance.now() - begin);
        begin = performance.now();
        await Promise.all(symbols.map((body) => runScriptFrame(body, checkpoint, {}, options)));
        parallelFrames.push(performance.now() - begin);
      }

      const limited = [];
      const free = [];
      for (let round = 0; round < 9; round++) {
        limited.push(await time(loop));
        free.push(await time(unlimited));
      }
      return {
        firstStartMs,
        startMs: median(starts),
        sequentialFrameMs: median(sequentialFrames),
        parallelFrameMs: median(parallelFrames),
        limitedLoopMs: median(limited),
        unlimitedLoopMs: median(free),
      };
    },
    { trivial, loop, unlimited, symbols },
  );
  const round = (value) => Math.round(value * 10) / 10;
  const checks = figures.limitedLoopMs - figures.unlimitedLoopMs;
  console.log(`engine start, first dispatch (compiles the QuickJS build): ${round(figures.firstStartMs)} ms`);
  console.log(`engine start, later dispatches (fresh worker and runtime): median ${round(figures.startMs)} ms`);
  console.log(`100 scripted symbols per frame, one after another: median ${round(figures.sequentialFrameMs)} ms per frame (goal ≤ 4 ms)`);
  console.log(`100 scripted symbols per frame, all at once: median ${round(figures.parallelFrameMs)} ms per frame (goal ≤ 4 ms)`);
  console.log(`45,000 loop iterations and calls: ${round(figures.limitedLoopMs)} ms with work-limit checks, ${round(figures.unlimitedLoopMs)} ms without`);
  const ownRun = figures.unlimitedLoopMs - figures.startMs;
  console.log(`  cost of the checks: ${round(checks)} ms per dispatch${ownRun > 0 ? `, ${round((checks / ownRun) * 100)} % of the unchecked body's own run (${round(ownRun)} ms beyond a trivial dispatch)` : ''}`);
  console.log(`load average before/after: ${before.toFixed(1)} / ${loadavg()[0].toFixed(1)}`);
} finally {
  await engine.close();
}
