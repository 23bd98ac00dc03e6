// Builds the test pages of scripting (enginePage.html with the engine worker
// and the QuickJS build, scriptSoundPage.html with the WAV workers) as the
// front end's build does, into a temporary folder, and serves them; the
// browser tests and benchmarks of scripting open those pages.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startServer } from '../server.mjs';
import { loadFrontendModules } from './frontendModules.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));

/** The policy of the browser page with WebAssembly allowed, which the engine worker needs. */
export const enginePolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; object-src 'none'; base-uri 'none'";

/**
 * Builds `page` of this folder, with the modules and workers it loads, as the
 * front end's build does, into a temporary folder, and serves it under
 * `policy` (by default the desktop page's).
 */
export async function serveBuiltPage(page, { policy } = {}) {
  const vite = await import(pathToFileURL(frontendRequire.resolve('vite')).href);
  const outDir = mkdtempSync(join(tmpdir(), 'tavrin-test-page-'));
  await vite.build({
    configFile: false,
    logLevel: 'silent',
    root: fileURLToPath(new URL('.', import.meta.url)),
    base: './',
    publicDir: false,
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0, rollupOptions: { input: fileURLToPath(new URL(`./${page}`, import.meta.url)) } },
  });
  const server = await startServer({ root: outDir, policy });
  return {
    url: `${server.url}/${page}`,
    outDir,
    async close() {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

export function serveEnginePage({ policy = enginePolicy } = {}) {
  return serveBuiltPage('enginePage.html', { policy });
}

/** Compiles frame bodies in Node with the front end's own compiler; a body with diagnostics throws. */
export async function compileFrames(sources) {
  const [{ compileFrameSource }, { FRAME_LIBRARY }] = await loadFrontendModules('scripting/frameCompiler.ts', 'scripting/frameLibrary.ts');
  return sources.map((source) => {
    const compiled = compileFrameSource(source, FRAME_LIBRARY, undefined, false);
    if (!compiled.body) throw new Error(compiled.diagnostics.map((diagnostic) => diagnostic.message).join('\n'));
    return compiled.body;
  });
}

/** Headless Chromium on the engine page, served under `policy`; `close` ends both. */
export async function openEnginePage({ policy } = {}) {
  const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
  const chromium = playwright.chromium ?? playwright.default.chromium;
  const served = await serveEnginePage({ policy });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'] });
  const page = await browser.newPage();
  await page.goto(served.url);
  await page.waitForFunction(() => globalThis.__tavrinEngine !== undefined);
  return {
    page,
    async close() {
      await browser.close();
      await served.close();
    },
  };
}
