// The stage pixel page bundled as one classic script defining
// `__tavrinStagePixels`, for Chromium, the desktop web view and the benchmark.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));

// Style sheets imported by editor components mean nothing to a bundled test page.
const withoutStyles = { name: 'without-styles', load: (id) => (id.endsWith('.css') ? { code: '', moduleType: 'js' } : null) };

export async function bundleScript(entry = new URL('./stagePixelPage.ts', import.meta.url), name = '__tavrinStagePixels') {
  const module = await import(pathToFileURL(frontendRequire.resolve('rolldown')).href);
  const rolldown = module.rolldown ?? module.default.rolldown;
  const bundle = await rolldown({ input: fileURLToPath(entry), logLevel: 'silent', platform: 'browser', plugins: [withoutStyles] });
  const { output } = await bundle.generate({ format: 'iife', name });
  await bundle.close();
  return output[0].code;
}

/** Font files of e2e/fonts as base64 by file name, for the page's `loadFonts`. */
export function fontFiles(names) {
  return Object.fromEntries(names.map((name) => [name, readFileSync(new URL(`../fonts/${name}`, import.meta.url)).toString('base64')]));
}

/**
 * Headless Chromium at a scale factor of 1 with a blank page that holds the
 * bundled script of `entry` as `name`; answers the browser and the page.
 */
export async function openBundledPage(entry, name) {
  const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
  const chromium = playwright.chromium ?? playwright.default.chromium;
  const script = await bundleScript(entry, name);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...chromiumArguments, '--force-device-scale-factor=1'] });
  const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1, locale: 'en-US', timezoneId: 'UTC' });
  await page.goto('about:blank');
  await page.addScriptTag({ content: script });
  return { browser, page };
}
