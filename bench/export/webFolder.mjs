// The web folder export of a 10 s, 1280 × 720, 24 fps animation with 1,000
// shapes on stage (10 layers of 100 shapes, a key every 12 frames: 20,000
// shape records): building the folder's files (record, page, player, media),
// packing them into the downloaded ZIP, and, opened from the file system in
// headless Chromium, the time until the page shows its first frame.
//   node bench/export/webFolder.mjs
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { loadFrontendModules } from '../../e2e/browser/frontendModules.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** 10 layers × 100 shapes, each key moving every shape a little; gradients on every tenth shape. */
function benchProject() {
  const stops = [{ offset: 0, color: '#1e90ff' }, { offset: 1, color: '#8b0000' }];
  const layers = Array.from({ length: 10 }, (_, l) => ({
    id: `layer-${l}`,
    name: `Layer ${l + 1}`,
    visible: true,
    locked: false,
    keys: Array.from({ length: 20 }, (_, k) => ({
      frame: k * 12,
      shapes: Array.from({ length: 100 }, (_, s) => ({
        id: `s-${l}-${s}`,
        kind: s % 2 === 0 ? 'rectangle' : 'ellipse',
        x: ((s * 37 + k * 9) % 1240) + 0,
        y: ((s * 53 + l * 61 + k * 5) % 680) + 0,
        width: 30 + (s % 7) * 4,
        height: 24 + (s % 5) * 4,
        rotation: (k * 7 + s) % 360,
        strokeWidth: 1,
        fill: `#${((l * 25 + s * 2) % 256).toString(16).padStart(2, '0')}7f${((k * 12) % 256).toString(16).padStart(2, '0')}`,
        stroke: '#101820',
        points: [],
        ...(s % 10 === 0 ? { gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 30, y: 0 }, stops } } : {}),
      })),
    })),
  }));
  return { schemaVersion: 60, id: 'bench', name: 'Bench', width: 1280, height: 720, fps: 24, background: '#ffffff', duration: 240, layers, assets: [] };
}

const [html, zip] = await loadFrontendModules('export/htmlPlayer.ts', 'export/storedZip.ts');

console.log(`Machine: ${cpus().length} cores, load average ${loadavg().map((value) => value.toFixed(2)).join(' / ')} (1, 5, 15 min)`);
const project = benchProject();
html.buildWebFolderFiles(project, null, 'fit'); // warm-up, and the player script's bundle
const builds = [];
const packs = [];
let files;
let archive;
for (let round = 0; round < 5; round += 1) {
  let begin = performance.now();
  files = html.buildWebFolderFiles(project, null, 'fit');
  builds.push(performance.now() - begin);
  const encoder = new TextEncoder();
  begin = performance.now();
  archive = zip.storedZip([...files].map(([path, content]) => ({ path: `Bench-web/${path}`, bytes: typeof content === 'string' ? encoder.encode(content) : content })));
  packs.push(performance.now() - begin);
}
const bytes = [...files.values()].reduce((sum, content) => sum + (typeof content === 'string' ? Buffer.byteLength(content) : content.length), 0);
console.log(`Web folder of 240 frames at 1280 × 720 with 1,000 shapes on stage (20,000 shape records): ${files.size} files, ${(bytes / 1e6).toFixed(1)} MB`);
console.log(`  building the files: median ${median(builds).toFixed(0)} ms of 5 runs; packing the ZIP: median ${median(packs).toFixed(0)} ms (${(archive.length / 1e6).toFixed(1)} MB)`);
console.log(`  export total (build + ZIP): ${(median(builds) + median(packs)).toFixed(0)} ms`);

const scratch = mkdtempSync(join(tmpdir(), 'tavrin-web-bench-'));
try {
  for (const [path, content] of files) {
    mkdirSync(dirname(join(scratch, path)), { recursive: true });
    writeFileSync(join(scratch, path), content);
  }
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--force-device-scale-factor=1'] });
  try {
    const firsts = [];
    for (let round = 0; round < 3; round += 1) {
      const page = await browser.newPage({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
      const begin = performance.now();
      await page.goto(pathToFileURL(join(scratch, 'index.html')).href);
      await page.locator('canvas[data-frame]').waitFor({ timeout: 60_000 });
      firsts.push(performance.now() - begin);
      await page.close();
    }
    console.log(`  opened from the file system in headless Chromium, first frame shown after: median ${median(firsts).toFixed(0)} ms of 3 loads`);
  } finally {
    await browser.close();
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
