// A generated merge layer: 1,000 brush strokes of eight colours committed as merged fill pieces
// (their stamped outlines united at paint precision), and one 300-sample stroke added on top.
import { cos, sin } from '../../frontend/base/deterministicMath';
import type { PathPoint, Shape } from '../../frontend/document/records';
import { makePolygonPieces } from '../../frontend/geometry/polygonPaintResolution';
import { shapeFillPolygons } from '../../frontend/geometry/shapeFillRegions';
import { pairRingArea } from '../../frontend/geometry/paintPrecision';
import { seededRandom } from '../../frontend/base/seededRandom';

const COLOURS = ['#e63946', '#f1a208', '#2a9d8f', '#264653', '#8ab17d', '#6d597a', '#118ab2', '#ef476f'];

function brushStroke(id: string, samples: PathPoint[], width: number, fill: string): Shape {
  return {
    id,
    kind: 'brush',
    x: 0,
    y: 0,
    width: 0,
    height: 0,
    rotation: 0,
    fill,
    stroke: fill,
    strokeWidth: width,
    drawingMode: 'merge',
    points: samples,
    brush: { pressure: true, tilt: false, minimum: 0.3, aspect: 1, angle: 0 },
  };
}

/** A wandering stroke of n samples starting near (x, y). */
function samples(random: () => number, n: number, x: number, y: number, step: number): PathPoint[] {
  let heading = random() * 2 * Math.PI;
  const points: PathPoint[] = [];
  for (let k = 0; k < n; k += 1) {
    heading += (random() - 0.5) * 0.3;
    x += step * cos(heading);
    y += step * sin(heading);
    points.push({ x, y, pressure: 0.4 + 0.6 * sin((Math.PI * (k + 1)) / (n + 1)) });
  }
  return points;
}

/** The stroke committed as merged fill pieces of its outline. */
export function committedPieces(stroke: Shape): Shape[] {
  // Slivers below a hundredth of a square unit are dropped, as the paint engine drops collapsed rings.
  const polygons = shapeFillPolygons(stroke)
    .map((polygon) => polygon.filter((ring) => Math.abs(pairRingArea(ring)) > 0.01))
    .filter((polygon) => polygon.length > 0 && Math.abs(pairRingArea(polygon[0])) > 0.01);
  return makePolygonPieces(stroke, polygons, false).map((piece) => ({ ...piece, drawingMode: 'merge' }));
}

/** The generated strokes of a layer and the 300-sample stroke drawn on top, before commit. */
function generatedStrokes(seed: number): { strokes: Shape[]; stroke: Shape } {
  const random = seededRandom(seed);
  const strokes: Shape[] = [];
  for (let k = 0; k < 1000; k += 1) {
    strokes.push(brushStroke(`s${k}`, samples(random, 20 + Math.floor(random() * 40), random() * 1920, random() * 1080, 4), 4 + random() * 10, COLOURS[k % 8]));
  }
  const stroke = brushStroke('new', samples(random, 300, 200, 540, 5), 12, COLOURS[3]);
  return { strokes, stroke };
}

export function mergeLayer(seed = 1000): { layer: Shape[]; stroke: Shape } {
  const { strokes, stroke } = generatedStrokes(seed);
  return { layer: strokes.flatMap(committedPieces), stroke };
}

/** The new stroke the generator draws for another seed, at the given width (the layer is not built). */
export function generatedStroke(seed: number, width: number): Shape {
  return { ...generatedStrokes(seed).stroke, id: `new${seed}`, strokeWidth: width };
}
