// Paint Booleans through clipper-lib in headless Chromium against native
// Clipper 6.4.2 on the same polygon pairs, in one run; prints both figures and
// the ratio JS/native (target: at most 4).
// Usage (from the repository root, after cmake --build build):
//   node bench/geometry/runClipperComparison.mjs [path/to/tavrin-clipper-bench]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const nativeBench = process.argv[2] ?? here('../../build/tavrin-clipper-bench');
const folder = mkdtempSync(join(tmpdir(), 'tavrin-clipper-'));
try {
  const pairsFile = join(folder, 'pairs.json');
  const browser = JSON.parse(
    execFileSync(process.execPath, [here('./runBrowserBench.mjs'), '--pairs-out', pairsFile], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'inherit'],
    }),
  );
  const native = JSON.parse(execFileSync(nativeBench, [pairsFile, '--rounds', '7'], { encoding: 'utf8' }));
  const sameResults = browser.resultRings === native.resultRings && browser.resultVertices === native.resultVertices;
  const ratio = browser.booleansMs / native.booleansMs;
  console.log(
    JSON.stringify(
      {
        benchmark: 'paint Booleans (union, intersection, difference) on 1,000 pairs of 50-vertex polygons',
        browser: browser.browser,
        pairs: native.pairs,
        operations: native.booleanOperations,
        jsMs: browser.booleansMs,
        jsRoundsMs: browser.booleanRoundsMs,
        nativeMs: native.booleansMs,
        nativeRoundsMs: native.roundsMs,
        ratio: Math.round(ratio * 100) / 100,
        target: 4,
        withinTarget: ratio <= 4,
        sameResults,
        resultRings: { js: browser.resultRings, native: native.resultRings },
        resultVertices: { js: browser.resultVertices, native: native.resultVertices },
      },
      null,
      2,
    ),
  );
  if (!sameResults) process.exitCode = 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
