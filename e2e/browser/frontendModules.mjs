// Front-end modules loaded in Node through the front end's own Vite
// configuration, so that the exported player's script is bundled as the
// build bundles it.
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));

/** The modules at the paths (relative to frontend/), loaded in order. */
export async function loadFrontendModules(...paths) {
  const vite = await import(pathToFileURL(frontendRequire.resolve('vite')).href);
  // Test files run side by side: each server keeps its cache to itself and
  // optimizes no dependencies (loading in Node needs none), so no two servers
  // write the same cache folder.
  const cacheDir = await mkdtemp(join(tmpdir(), 'tavrin-vite-'));
  const server = await vite.createServer({
    configFile: fileURLToPath(new URL('../../frontend/vite.config.ts', import.meta.url)),
    logLevel: 'silent',
    appType: 'custom',
    cacheDir,
    optimizeDeps: { noDiscovery: true, include: [] },
    server: { middlewareMode: true, hmr: false, ws: false, watch: null },
  });
  try {
    const modules = [];
    for (const path of paths) modules.push(await server.ssrLoadModule(fileURLToPath(new URL(`../../frontend/${path}`, import.meta.url))));
    return modules;
  } finally {
    await server.close();
    await rm(cacheDir, { recursive: true, force: true });
  }
}
