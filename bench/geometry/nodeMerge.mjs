// The merged-paint benchmark in Node: the same generated layer and figures as
// browser/mergeBench.ts, bundled and run in this process.
// Usage (from the repository root):
//   node [--cpu-prof] bench/geometry/nodeMerge.mjs [--stroke-seed N] [--stroke-width W] [--rounds R] [--whole-rounds R]
// --stroke-seed commits the stroke the generator draws for seed N (at width W, 12 when not given)
// instead of the default one, into the same layer.
import { parseArgs } from 'node:util';
import { withBundled } from '../nodeBundle.mjs';

const { values } = parseArgs({
  options: {
    'stroke-seed': { type: 'string' },
    'stroke-width': { type: 'string' },
    rounds: { type: 'string' },
    'whole-rounds': { type: 'string' },
  },
});
const number = (text) => (text === undefined ? undefined : Number(text));

await withBundled(new URL('./mergeFigures.ts', import.meta.url), async ({ measureMerge }) => {
  const figures = await measureMerge({
    withPairs: false,
    strokeSeed: number(values['stroke-seed']),
    strokeWidth: number(values['stroke-width']),
    rounds: number(values.rounds),
    wholeRounds: number(values['whole-rounds']),
  });
  console.log(JSON.stringify({ engine: `node ${process.version}`, ...figures }, null, 2));
});
