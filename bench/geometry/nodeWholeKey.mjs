// The whole-layer normalisation in Node: times and answer digests for several seeds of the
// generated Brush layer (see wholeKeyFigures.ts). With --local, the local row instead: one stroke
// added to the merged layer, the key normalised whole and around the stroke in alternate rounds.
// Usage (from the repository root): node [--cpu-prof] bench/geometry/nodeWholeKey.mjs [--local] [seed ...]
import { withBundled } from '../nodeBundle.mjs';

await withBundled(new URL('./wholeKeyFigures.ts', import.meta.url), ({ measureWholeKey, measureLocalKey }) => {
  const local = process.argv.includes('--local');
  const seeds = process.argv.slice(2).filter((arg) => arg !== '--local').map(Number);
  const chosen = seeds.length > 0 ? seeds : [1000, 1001, 1002];
  const figures = local ? measureLocalKey(chosen) : measureWholeKey(chosen);
  console.log(JSON.stringify({ engine: `node ${process.version}`, figures }, null, 2));
});
