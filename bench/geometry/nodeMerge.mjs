// The merged-paint benchmark in Node: the same generated layer and figures as
// browser/mergeBench.ts, bundled and run in this process.
// Usage (from the repository root): node bench/geometry/nodeMerge.mjs [--cpu-prof]
import { withBundled } from '../nodeBundle.mjs';

await withBundled(new URL('./mergeFigures.ts', import.meta.url), async ({ measureMerge }) => {
  const figures = await measureMerge({ withPairs: false });
  console.log(JSON.stringify({ engine: `node ${process.version}`, ...figures }, null, 2));
});
