// Digests of the merged-paint benchmarks' answers (see mergeAnswers.ts), one line per case, for
// comparing the answers of two builds. Usage (from the repository root):
//   node bench/geometry/nodeMergeAnswers.mjs > answers.txt
import { withBundled } from '../nodeBundle.mjs';

await withBundled(new URL('./mergeAnswers.ts', import.meta.url), async ({ mergeAnswers }) => {
  for (const [name, hash] of Object.entries(mergeAnswers())) console.log(`${name.padEnd(24)} ${hash}`);
});
