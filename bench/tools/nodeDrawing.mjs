// The Pencil row of the drawing benchmarks in Node: a 500-sample Pencil stroke
// on the merge layer of 1,000 brush strokes, from its release to its committed
// undo step, and the Pencil request alone in the geometry dispatcher; the
// geometry runs in this process as the worker's dispatcher runs it.
// Usage (from the repository root): node [--cpu-prof] bench/tools/nodeDrawing.mjs [rounds]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const module = await import(pathToFileURL(require.resolve('rolldown')).href);
const rolldown = module.rolldown ?? module.default.rolldown;
const bundle = await rolldown({ input: fileURLToPath(new URL('./drawingBench.ts', import.meta.url)), logLevel: 'silent', platform: 'node' });
const { output } = await bundle.generate({ format: 'esm' });
await bundle.close();
const directory = mkdtempSync(join(tmpdir(), 'drawing-bench-'));
try {
  const file = join(directory, 'drawingBench.mjs');
  writeFileSync(file, output[0].code);
  const { measurePencilCommit } = await import(pathToFileURL(file).href);
  const rounds = Number(process.argv[2] ?? 7);
  const pencil = await measurePencilCommit(rounds);
  console.log(JSON.stringify({ engine: `node ${process.version}`, ...pencil }, null, 2));
} finally {
  rmSync(directory, { recursive: true, force: true });
}
