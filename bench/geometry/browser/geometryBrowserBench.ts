// In-browser geometry benchmark: paint Booleans, curve fitting and one worker round trip.
import { sin } from '../../../frontend/base/deterministicMath';
import { fitCurves } from '../../../frontend/geometry/curveFitting';
import { runGeometryRequest } from '../../../frontend/geometry/geometryClient';
import type { Shape } from '../../../frontend/geometry/geometryTypes';
import { clipperPaintBoolean } from '../../../frontend/geometry/paintBooleans';
import { randomPolygon } from '../randomPolygons';
import { seededRandom } from '../../../frontend/geometry/testShapes';


function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function run() {
  const random = seededRandom(4242);
  const pairs = Array.from({ length: 1000 }, () => [randomPolygon(random, 50), randomPolygon(random, 50)] as const);
  // The exact inputs, for the native Clipper bench of the same run, and the
  // result counts that its output must equal (an untimed pass).
  const pairsJson = JSON.stringify(pairs);
  let resultRings = 0;
  let resultVertices = 0;
  for (const [a, b] of pairs) {
    for (const op of ['union', 'intersection', 'difference'] as const) {
      for (const polygon of clipperPaintBoolean(op, a, [b], true)) {
        resultRings += polygon.length;
        for (const ring of polygon) resultVertices += ring.length;
      }
    }
  }
  const booleans: number[] = [];
  for (let round = 0; round < 7; round += 1) {
    const start = performance.now();
    for (const [a, b] of pairs) {
      clipperPaintBoolean('union', a, [b], true);
      clipperPaintBoolean('intersection', a, [b], true);
      clipperPaintBoolean('difference', a, [b], true);
    }
    booleans.push(performance.now() - start);
  }
  const pencil = Array.from({ length: 10_000 }, (_, i) => ({ x: i * 2, y: 40 * sin(i / 60) + 5 * sin(i / 7) }));
  const fitting: number[] = [];
  for (let round = 0; round < 7; round += 1) {
    const start = performance.now();
    for (let first = 0; first < 9999; first += 2000) fitCurves(pencil.slice(first, Math.min(10_000, first + 2001)), 0.5);
    fitting.push(performance.now() - start);
  }
  // About 1 MB of artwork: one path of 20,000 samples, echoed back by an empty convert request.
  const shape: Shape = {
    id: 'bench',
    kind: 'path',
    x: 0,
    y: 0,
    width: 100,
    height: 100,
    rotation: 0,
    fill: '#000000',
    stroke: '#000000',
    strokeWidth: 1,
    points: Array.from({ length: 20_000 }, (_, i) => ({ x: i * 0.123456789, y: sin(i) * 98.7654321, pressure: 0.5 })),
  };
  const payloadBytes = JSON.stringify([shape]).length;
  const roundTrips: number[] = [];
  for (let round = 0; round < 7; round += 1) {
    const start = performance.now();
    await runGeometryRequest({ id: 1, shapes: [shape], convert: [] });
    roundTrips.push(performance.now() - start);
  }
  return {
    booleansMs: median(booleans),
    booleanOperations: pairs.length * 3,
    booleanRoundsMs: booleans,
    resultRings,
    resultVertices,
    pairsJson,
    fittingMs: median(fitting),
    roundTripMs: median(roundTrips),
    roundTripFirstMs: roundTrips[0],
    payloadBytes,
  };
}

(window as unknown as { benchResult: Promise<unknown> }).benchResult = run();
