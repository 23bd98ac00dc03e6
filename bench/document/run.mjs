// Runs the document benchmark in headless Chromium (and in Node for
// comparison) and prints median milliseconds and ratios to the JSON round
// trip, then the edit pipeline's figures: one-shape edit with its undo step,
// undo, redo, 100 edits in a row, the recovery text per edit and the heap
// after 100 recorded edits. The desktop web view's figures: desktop.mjs.
//   node bench/document/run.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';
import { reportEdits } from './reportEdits.mjs';

const script = await bundleScript(new URL('./documentBench.ts', import.meta.url), '__documentBench');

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

await withChromiumPage(async (page) => {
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
});
if (process.argv.includes('--node')) {
  const bench = new Function(`${script}\nreturn __documentBench;`)();
  if (!process.argv.includes('--edits')) report('Node', bench.runDocumentBench());
  reportEdits('Node', bench.runEditBench());
}
