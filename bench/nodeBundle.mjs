// Runs a TypeScript benchmark module in this Node process: bundles it with the
// front end's rolldown, imports the bundle from a temporary folder, hands the
// module to `use` and removes the folder after.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const require = createRequire(new URL('../frontend/package.json', import.meta.url));

export async function withBundled(source, use) {
  const loaded = await import(pathToFileURL(require.resolve('rolldown')).href);
  const rolldown = loaded.rolldown ?? loaded.default.rolldown;
  const input = fileURLToPath(source);
  const bundle = await rolldown({ input, logLevel: 'silent', platform: 'node' });
  const { output } = await bundle.generate({ format: 'esm' });
  await bundle.close();
  const directory = mkdtempSync(join(tmpdir(), 'tavrin-bench-'));
  try {
    const file = join(directory, basename(input).replace(/\.ts$/, '.mjs'));
    writeFileSync(file, output[0].code);
    return await use(await import(pathToFileURL(file).href));
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}
