// Runs the document benchmark in headless Chromium (and in Node for
// comparison) and prints median milliseconds and ratios to the JSON round
// trip, then the edit pipeline's figures: one-shape edit with its undo step,
// undo, redo, 100 edits in a row, the recovery text per edit and the heap
// after 100 recorded edits. The desktop web view's figures: desktop.mjs.
//   node bench/document/run.mjs
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { reportEdits } from './reportEdits.mjs';

const frontend = new URL('../../frontend/', import.meta.url);
const frontendRequire = createRequire(new URL('package.json', frontend));
const load = (name) => import(pathToFileURL(frontendRequire.resolve(name)).href);

const { rolldown } = await load('rolldown');
const bundle = await rolldown({ input: fileURLToPath(new URL('documentBench.ts', import.meta.url)), logLevel: 'silent' });
const { output } = await bundle.generate({ format: 'iife', name: '__documentBench' });
await bundle.close();
const script = output[0].code;

function report(engine, rows) {
  console.log(`\n${engine}: median ms (ratio to JSON.parse(JSON.stringify(doc)))`);
  for (const row of rows) {
    const ratio = (value) => `${value.toFixed(1)} (${(value / row.baseline).toFixed(2)}×)`;
    console.log(`  ${row.document}, ${(row.bytes / 1048576).toFixed(1)} MiB of JSON`);
    console.log(`    baseline round trip ${row.baseline.toFixed(1)}`);
    console.log(`    validateProject     ${ratio(row.validateProject)}`);
    console.log(`    cloneJson           ${ratio(row.cloneJson)}`);
    console.log(`    contentStamp        ${ratio(row.contentStamp)}`);
    console.log(`    applyEdit + undo    ${ratio(row.editAndUndo)}`);
  }
}

const playwright = await load('playwright-core');
const chromium = playwright.chromium ?? playwright.default.chromium;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto('about:blank');
  await page.evaluate(`${script}\nwindow.__documentBench = __documentBench;`);
  if (!process.argv.includes('--edits')) report('Headless Chromium', await page.evaluate('window.__documentBench.runDocumentBench()'));
  const rows = await page.evaluate('window.__documentBench.runEditBench()');
  // The engine's own heap figures, after full collections.
  const devtools = await page.context().newCDPSession(page);
  const heap = async () => {
    await devtools.send('HeapProfiler.collectGarbage');
    await devtools.send('HeapProfiler.collectGarbage');
    return (await devtools.send('Runtime.getHeapUsage')).usedSize;
  };
  for (const [index, row] of rows.entries()) {
    const empty = await heap();
    await page.evaluate(`window.__documentBench.holdDocument(${index})`);
    const document = await heap();
    if ((await page.evaluate('window.__documentBench.editHeldDocument()')) !== 100) throw new Error('The memory run kept fewer than 100 undo steps.');
    row.heap = { empty, document, afterEdits: await heap() };
    await page.evaluate('window.__documentBench.releaseDocument()');
  }
  reportEdits('Headless Chromium', rows);
} finally {
  await browser.close();
}
if (process.argv.includes('--node')) {
  const bench = new Function(`${script}\nreturn __documentBench;`)();
  if (!process.argv.includes('--edits')) report('Node', bench.runDocumentBench());
  reportEdits('Node', bench.runEditBench());
}
