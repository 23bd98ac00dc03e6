// The whole-layer normalisation in Node: times and answer digests for several seeds of the
// generated Brush layer (see wholeKeyFigures.ts).
// Usage (from the repository root): node [--cpu-prof] bench/geometry/nodeWholeKey.mjs [seed ...]
import { withBundled } from '../nodeBundle.mjs';

await withBundled(new URL('./wholeKeyFigures.ts', import.meta.url), ({ measureWholeKey }) => {
  const seeds = process.argv.slice(2).map(Number);
  const figures = measureWholeKey(seeds.length > 0 ? seeds : [1000, 1001, 1002]);
  console.log(JSON.stringify({ engine: `node ${process.version}`, figures }, null, 2));
});
