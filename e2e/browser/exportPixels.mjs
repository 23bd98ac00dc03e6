// What the HTML export tests share: Chromium as they launch it, the stage
// painter's pixels of a document's frames, and the count of differing pixels.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { chromiumArguments } from './chromiumArguments.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

/**
 * Headless Debian Chromium as the editor's tests start it, at one device
 * pixel per CSS pixel; `args` adds switches.
 */
export function launchChromium(args = []) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: [...chromiumArguments, '--force-device-scale-factor=1', ...args] });
}

/** The stage painter's pixels (RGBA) of the frames ([frame, seconds] in played order), in a page of its own running `stageScript`; with `hovered`, that root button shows Over. */
export async function stagePixels(browser, stageScript, project, frames, hovered) {
  const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
  await page.goto('about:blank');
  await page.addScriptTag({ content: stageScript });
  const pixels = await page.evaluate(async ([doc, wanted, button]) => {
    const frames = await window.__tavrinExportStage.stageFrames(doc, wanted, button);
    return frames.map((data) => {
      const bytes = Uint8Array.from(data);
      let text = '';
      for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
      return btoa(text);
    });
  }, [project, frames, hovered]);
  await page.close();
  return pixels.map(fromBase64);
}

/**
 * The RGBA pixels of the canvas `locator` finds. They come from the page as
 * base64 text: an array of a number per channel takes the page seconds to
 * hand over.
 */
export async function canvasPixels(locator) {
  const text = await locator.evaluate((canvas) => {
    const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(text);
  });
  return fromBase64(text);
}

const fromBase64 = (text) => Array.from(Buffer.from(text, 'base64'));

/** How many pixels differ between two RGBA arrays. */
export function differing(a, b) {
  assert.equal(a.length, b.length);
  let count = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) count += 1;
  return count;
}
