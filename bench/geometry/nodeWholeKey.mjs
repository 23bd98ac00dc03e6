// The whole-layer normalisation in Node: times and answer digests for several seeds of the
// generated Brush layer (see wholeKeyFigures.ts).
// Usage (from the repository root): node [--cpu-prof] bench/geometry/nodeWholeKey.mjs [seed ...]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const module = await import(pathToFileURL(require.resolve('rolldown')).href);
const rolldown = module.rolldown ?? module.default.rolldown;
const bundle = await rolldown({ input: fileURLToPath(new URL('./wholeKeyFigures.ts', import.meta.url)), logLevel: 'silent', platform: 'node' });
const { output } = await bundle.generate({ format: 'esm' });
await bundle.close();
const directory = mkdtempSync(join(tmpdir(), 'whole-key-bench-'));
try {
  const file = join(directory, 'wholeKeyFigures.mjs');
  writeFileSync(file, output[0].code);
  const { measureWholeKey } = await import(pathToFileURL(file).href);
  const seeds = process.argv.slice(2).map(Number);
  const figures = measureWholeKey(seeds.length > 0 ? seeds : [1000, 1001, 1002]);
  console.log(JSON.stringify({ engine: `node ${process.version}`, figures }, null, 2));
} finally {
  rmSync(directory, { recursive: true, force: true });
}
