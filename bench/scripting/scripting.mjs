// Scripting benchmarks in headless Chromium on the built front end (run
// "npm run build" in frontend/ first): language-service completion latency on
// a 2,000-line frame script (goal ≤ 50 ms median), diagnostics after one
// keystroke on that script, and the compile of 50 frame scripts one after
// another, each in its own compile worker, as a program check does, and one
// compile in a worker that was started ahead, as the script editor does.
//   node bench/scripting/scripting.mjs
import { readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { distDirectory } from '../../e2e/server.mjs';
import { startBrowser } from '../../e2e/browser/harness.mjs';

const asset = (prefix) => `./assets/${readdirSync(`${distDirectory}assets`).find((name) => name.startsWith(prefix) && name.endsWith('.js'))}`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** A 2,000-line body: helper functions, state bookkeeping and timeline calls. */
function longScript() {
  const lines = [];
  for (let index = 0; lines.length < 1_990; index += 1) {
    lines.push(
      `function step${index}(value: number): number {`,
      `  const scaled = value * ${index + 1} + runtime.random();`,
      `  return scaled > ${index} ? scaled - ${index} : scaled;`,
      '}',
      `state.total${index} = step${index}(typeof state.seed === "number" ? state.seed : ${index});`,
    );
  }
  while (lines.length < 1_999) lines.push('// padding');
  lines.push('timeline.');
  return lines.join('\n');
}

const frameScripts = Array.from({ length: 50 }, (_, frame) =>
  [`const visits = typeof state.visits === "number" ? state.visits : 0;`, `state.visits = visits + ${frame};`, `if (visits > ${frame}) timeline.gotoAndStop(${frame});`].join('\n'),
);

const browser = await startBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`${browser.url}/index.html`);
  const source = longScript();
  const before = loadavg()[0];
  const figures = await page.evaluate(
    async ({ languageUrl, compileUrl, source, frameScripts }) => {
      const worker = new Worker(languageUrl, { type: 'module' });
      const started = performance.now();
      await new Promise((resolve) => (worker.onmessage = (event) => event.data?.ready && resolve()));
      const loadMs = performance.now() - started;
      let id = 0;
      const ask = (request) =>
        new Promise((resolve, reject) => {
          const mine = ++id;
          worker.onmessage = (event) => (event.data.id === mine ? (event.data.error ? reject(new Error(event.data.error)) : resolve(event.data.result)) : undefined);
          worker.postMessage({ id: mine, request });
        });
      const completions = [];
      let items = 0;
      for (let round = 0; round < 21; round += 1) {
        // Each round types one more character in a comment first, so the service sees a changed text as it does while typing.
        const text = `${source.slice(0, -'timeline.'.length)}// ${'x'.repeat(round)}\ntimeline.`;
        const begin = performance.now();
        const result = await ask({ kind: 'complete', source: text, offset: text.length });
        completions.push(performance.now() - begin);
        items = result.items.length;
      }
      const diagnostics = [];
      let count = 0;
      for (let round = 0; round < 7; round += 1) {
        const text = `${source.slice(0, -'timeline.'.length)}timeline.stop();${' '.repeat(round)}`;
        const begin = performance.now();
        const result = await ask({ kind: 'diagnostics', source: text });
        diagnostics.push(performance.now() - begin);
        count = result.diagnostics.length;
      }
      worker.terminate();

      const compileStarted = performance.now();
      let compiled = 0;
      for (const body of frameScripts) {
        const reply = await new Promise((resolve) => {
          const compiler = new Worker(compileUrl, { type: 'module' });
          compiler.onmessage = (event) => {
            compiler.terminate();
            resolve(event.data);
          };
          compiler.postMessage(body);
        });
        if (JSON.parse(reply).diagnostics.length === 0) compiled += 1;
      }
      const compileMs = performance.now() - compileStarted;

      // The script editor starts a compile worker when it opens; a compile made
      // while the editor has been open takes that loaded worker.
      const spare = new Worker(compileUrl, { type: 'module' });
      await new Promise((resolve) => setTimeout(resolve, Math.max(3_000, 2 * loadMs)));
      const warmStarted = performance.now();
      const warmReply = await new Promise((resolve) => {
        spare.onmessage = (event) => {
          spare.terminate();
          resolve(event.data);
        };
        spare.postMessage(frameScripts[0]);
      });
      const warmCompileMs = performance.now() - warmStarted;
      return { loadMs, completions, items, diagnostics, count, compileMs, compiled, warmCompileMs, warmCompiled: JSON.parse(warmReply).diagnostics.length === 0 };
    },
    { languageUrl: asset('languageWorker-'), compileUrl: asset('compileWorker-'), source, frameScripts },
  );
  const after = loadavg()[0];
  console.log(`Machine load (1-minute average) before ${before.toFixed(1)}, after ${after.toFixed(1)} on this shared machine.`);
  console.log(`Language worker load (compiler and declarations, before the first request): ${figures.loadMs.toFixed(0)} ms`);
  console.log(
    `Completion after "timeline." on a 2,000-line script, text changed each time: median ${median(figures.completions.slice(1)).toFixed(1)} ms of 20 runs after a warm-up ` +
      `(${figures.items} items; goal ≤ 50 ms)`,
  );
  console.log(`Diagnostics after one keystroke on that script: median ${median(figures.diagnostics.slice(1)).toFixed(0)} ms of 6 runs (${figures.count} diagnostics)`);
  console.log(`Compile of 50 frame scripts, one fresh compile worker each: ${figures.compileMs.toFixed(0)} ms in all, ${(figures.compileMs / 50).toFixed(0)} ms each (${figures.compiled} compiled)`);
  console.log(`First frame-script compile in the worker started when the editor opened: ${figures.warmCompileMs.toFixed(0)} ms (${figures.warmCompiled ? 'compiled' : 'failed'}; goal ≤ 500 ms)`);
} finally {
  await browser.close();
}
