// The project benchmark on the desktop program: save and open of a generated
// 10,000-shape document through the real host (median of 10), against
// JSON.stringify in the page plus a raw write + fsync of the same files in
// this process; and the WAV codec on 60 s of 48 kHz stereo against a plain
// Int16Array copy, in the desktop web view and in Node.
//   xvfb-run -a node bench/project/run.mjs
import { closeSync, fsyncSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { invoke, launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';

const SHAPES = 10_000;
const RUNS = 10;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
};

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}

const script = await bundleScript(new URL('./projectBench.ts', import.meta.url), '__projectBench');
const scratch = mkdtempSync(join(tmpdir(), 'tavrin-project-bench-'));
const program = await launchProgram();
try {
  const { session } = program;
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  await session.execute(`${script}\nwindow.__projectBench = __projectBench;\nreturn true;`);
  const call = (name, args) =>
    session.executeAsync(
      `const [name, args, done] = arguments;
       Promise.resolve(window.__projectBench[name](...args)).then((value) => done({ value }), (error) => done({ error: String(error?.message ?? error) }));`,
      [name, args],
    );
  const page = async (name, ...args) => {
    const answer = await call(name, args);
    if (answer.error) throw new Error(`${name}: ${answer.error}`);
    return answer.value;
  };

  await invoke(session, 'plugin:automation|queue_dialog', { path: scratch });
  const folder = await page('createFolder', 'Bench.tvn');
  const saved = await page('saveTimes', folder, SHAPES, RUNS);
  const manifest = JSON.parse(saved.manifest);
  const files = ['project.json', manifest.scene, manifest.timeline, manifest.vectors].map((path) => readFileSync(join(folder, path)));
  const bytes = files.reduce((sum, file) => sum + file.length, 0);
  const rawWrite = [];
  for (let run = 0; run < RUNS; run += 1) {
    const start = performance.now();
    files.forEach((file, index) => {
      const descriptor = openSync(join(scratch, `raw-${run}-${index}.json`), 'wx');
      writeSync(descriptor, file);
      fsyncSync(descriptor);
      closeSync(descriptor);
    });
    rawWrite.push(performance.now() - start);
  }
  const rawRead = [];
  for (let run = 0; run < RUNS; run += 1) {
    const start = performance.now();
    files.forEach((_file, index) => JSON.parse(readFileSync(join(scratch, `raw-${run}-${index}.json`), 'utf8')));
    rawRead.push(performance.now() - start);
  }
  const opened = await page('openTimes', folder, RUNS);
  const wavPage = await page('wavTimes', 60, 48_000, RUNS);
  if (process.env.BREAKDOWN) console.log(await page('saveBreakdown', folder), await page('openBreakdown', folder), await page('bridgeProbe', folder, 3), await page('bridgeProbe', folder, 3));

  const baseline = median(saved.stringify) + median(rawWrite);
  console.log(`Project of ${SHAPES} shapes, ${(bytes / 1048576).toFixed(2)} MiB per save (manifest + parts), median of ${RUNS}, desktop web view through the host:`);
  console.log(`  save ${median(saved.save).toFixed(1)} ms; baseline JSON.stringify ${median(saved.stringify).toFixed(1)} + raw write/fsync ${median(rawWrite).toFixed(1)} = ${baseline.toFixed(1)} ms; ratio ${(median(saved.save) / baseline).toFixed(2)}×; the first save of the document ${saved.save[0].toFixed(1)} ms (${(saved.save[0] / baseline).toFixed(2)}×)`);
  console.log(`  open ${median(opened.open).toFixed(1)} ms (${opened.shapes} shapes, equal to the saved document: ${opened.equal}); raw read + JSON.parse of the same files ${median(rawRead).toFixed(1)} ms; ratio ${(median(opened.open) / median(rawRead)).toFixed(2)}×`);
  const wavLine = (where, result) =>
    `  ${where}: decode ${median(result.decode).toFixed(2)} ms (${(median(result.decode) / median(result.copy)).toFixed(2)}× the copy, ${(median(result.decode) / median(result.loopCopy)).toFixed(2)}× the loop copy), encode ${median(result.encode).toFixed(2)} ms (${(median(result.encode) / median(result.copy)).toFixed(2)}×, ${(median(result.encode) / median(result.loopCopy)).toFixed(2)}×), Int16Array copy ${median(result.copy).toFixed(2)} ms, sample-by-sample copy ${median(result.loopCopy).toFixed(2)} ms`;
  console.log(`WAV codec, 60 s of 48 kHz stereo (${(wavPage.bytes / 1048576).toFixed(1)} MiB), median of ${RUNS}:`);
  console.log(wavLine('desktop web view', wavPage));
  const { wavTimes } = await import(`data:text/javascript,${encodeURIComponent(`${await bundleScript(new URL('./projectBench.ts', import.meta.url), '__projectBench')}\nexport const wavTimes = __projectBench.wavTimes;`)}`);
  console.log(wavLine('Node', wavTimes(60, 48_000, RUNS)));
} finally {
  await program.close();
  rmSync(scratch, { recursive: true, force: true });
}
