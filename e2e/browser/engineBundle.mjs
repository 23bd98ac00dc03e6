// Builds the test pages of scripting (enginePage.html with the engine worker
// and the QuickJS build, scriptSoundPage.html with the WAV workers,
// scriptArtworkPage.html with the exported pages' scripts) as the front end's
// build does, into a temporary folder, and serves them; the browser tests and
// benchmarks of scripting open those pages.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startServer } from '../server.mjs';
import { loadFrontendModules } from './frontendModules.mjs';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));

/** The policy of the browser page with WebAssembly allowed, which the engine worker needs. */
export const enginePolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; object-src 'none'; base-uri 'none'";

export function serveEnginePage({ policy = enginePolicy } = {}) {
  return serveTestPage('enginePage.html', { policy });
}

/**
 * Builds a test page of this folder as the front end's build does, into a
 * temporary folder, and serves it under `policy`; with `frontendPlugins` the
 * front end's own plugins (the exported pages' scripts, in pages and workers)
 * take part.
 */
export async function serveTestPage(html, { policy, frontendPlugins = false } = {}) {
  const vite = await import(pathToFileURL(frontendRequire.resolve('vite')).href);
  const plugins = frontendPlugins
    ? (await vite.loadConfigFromFile({ command: 'build', mode: 'production' }, fileURLToPath(new URL('../../frontend/vite.config.ts', import.meta.url)))).config
    : {};
  const outDir = mkdtempSync(join(tmpdir(), 'tavrin-test-page-'));
  await vite.build({
    configFile: false,
    logLevel: 'silent',
    root: fileURLToPath(new URL('.', import.meta.url)),
    base: './',
    publicDir: false,
    plugins: plugins.plugins,
    worker: plugins.worker,
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0, rollupOptions: { input: fileURLToPath(new URL(`./${html}`, import.meta.url)) } },
  });
  const server = await startServer({ root: outDir, policy });
  return {
    url: `${server.url}/${html}`,
    outDir,
    async close() {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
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
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArguments });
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
