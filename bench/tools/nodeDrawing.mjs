// The Pencil row of the drawing benchmarks in Node: a 500-sample Pencil stroke
// on the merge layer of 1,000 brush strokes, from its release to its committed
// undo step, and the Pencil request alone in the geometry dispatcher; the
// geometry runs in this process as the worker's dispatcher runs it.
// Usage (from the repository root): node [--cpu-prof] bench/tools/nodeDrawing.mjs [rounds]
import { withBundled } from '../nodeBundle.mjs';

await withBundled(new URL('./drawingBench.ts', import.meta.url), async ({ measurePencilCommit }) => {
  const rounds = Number(process.argv[2] ?? 7);
  const pencil = await measurePencilCommit(rounds);
  console.log(JSON.stringify({ engine: `node ${process.version}`, ...pencil }, null, 2));
});
