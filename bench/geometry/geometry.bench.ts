// Geometry kernel benchmarks: paint Booleans through clipper-lib and curve fitting of pencil samples.
// Run: cd frontend && npx vitest bench --run --root . --dir ../bench/geometry
import { bench, describe } from 'vitest';
import { sin } from '../../frontend/base/deterministicMath';
import { fitCurves } from '../../frontend/geometry/curveFitting';
import { clipperPaintBoolean, paintBoolean } from '../../frontend/geometry/paintBooleans';
import { randomPolygon } from './randomPolygons';
import { seededRandom } from '../../frontend/geometry/testShapes';


const random = seededRandom(4242);
const pairs = Array.from({ length: 1000 }, () => [randomPolygon(random, 50), randomPolygon(random, 50)] as const);
const pencil = Array.from({ length: 10_000 }, (_, i) => ({ x: i * 2, y: 40 * sin(i / 60) + 5 * sin(i / 7) }));

describe('paint Booleans, 1,000 pairs of 50-vertex polygons', () => {
  bench('clipper-lib union + intersection + difference', () => {
    for (const [a, b] of pairs) {
      clipperPaintBoolean('union', a, [b], true);
      clipperPaintBoolean('intersection', a, [b], true);
      clipperPaintBoolean('difference', a, [b], true);
    }
  });
  bench(
    'sweep-line library union + intersection + difference',
    () => {
      for (const [a, b] of pairs) {
        paintBoolean('union', a, b);
        paintBoolean('intersection', a, b);
        paintBoolean('difference', a, b);
      }
    },
    { iterations: 2, time: 0 },
  );
});

describe('curve fitting', () => {
  // One call stays within its 200,000 work units for about 2,000 samples of a wiggly stroke,
  // so 10,000 samples are fitted as five chunks that share their end samples.
  bench('10,000 pencil samples in five calls', () => {
    for (let start = 0; start < 9999; start += 2000) fitCurves(pencil.slice(start, Math.min(10_000, start + 2001)), 0.5);
  });
});
