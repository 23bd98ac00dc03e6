// The merged-paint benchmark in Node: the same generated layer and figures as
// browser/mergeBench.ts, bundled and run in this process.
// Usage (from the repository root): node bench/geometry/nodeMerge.mjs [--cpu-prof]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const module = await import(pathToFileURL(require.resolve('rolldown')).href);
const rolldown = module.rolldown ?? module.default.rolldown;
const bundle = await rolldown({ input: fileURLToPath(new URL('./mergeFigures.ts', import.meta.url)), logLevel: 'silent', platform: 'node' });
const { output } = await bundle.generate({ format: 'esm' });
await bundle.close();
const directory = mkdtempSync(join(tmpdir(), 'merge-bench-'));
try {
  const file = join(directory, 'mergeFigures.mjs');
  writeFileSync(file, output[0].code);
  const { measureMerge } = await import(pathToFileURL(file).href);
  const figures = await measureMerge({ withPairs: false });
  console.log(JSON.stringify({ engine: `node ${process.version}`, ...figures }, null, 2));
} finally {
  rmSync(directory, { recursive: true, force: true });
}
