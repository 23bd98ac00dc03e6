// Digests of the merged-paint benchmarks' answers (see mergeAnswers.ts), one line per case, for
// comparing the answers of two builds. Usage (from the repository root):
//   node bench/geometry/nodeMergeAnswers.mjs [--keep DIR] > answers.txt
// --keep writes each answer's text into DIR, one file per case.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { withBundled } from '../nodeBundle.mjs';

const { values } = parseArgs({ options: { keep: { type: 'string' } } });
if (values.keep) mkdirSync(values.keep, { recursive: true });
const keep = values.keep ? (name, text) => writeFileSync(join(values.keep, `${name.replace(/ /g, '-')}.json`), text) : undefined;

await withBundled(new URL('./mergeAnswers.ts', import.meta.url), async ({ mergeAnswers }) => {
  for (const [name, hash] of Object.entries(await mergeAnswers(keep))) console.log(`${name.padEnd(24)} ${hash}`);
});
