// Timing of the paint-region operations on a generated drawing of many strokes.
import { strokeDrawing } from './bucketProbe';
import type { PaintMultiPolygon } from './paintPrecision';
import { combinePaintRegion, deletePaintRegion, selectPaintFootprint, splitPaintRegion, withIntersectionBudget, clipPaint } from './paintRegions';

const lasso = [
  { x: 300, y: 250 },
  { x: 700, y: 320 },
  { x: 640, y: 720 },
  { x: 280, y: 660 },
];

function median(run: () => unknown, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

/** Median milliseconds of each region operation with a four-point lasso over the 500-stroke drawing. */
export function measureRegions(runs: number): Record<string, number> {
  const drawing = strokeDrawing(500, 18);
  const ids = drawing.map((shape) => shape.id);
  const region: PaintMultiPolygon = combinePaintRegion({ current: [], polygon: lasso, mode: 'replace' });
  return {
    region: median(() => combinePaintRegion({ current: region, polygon: lasso.map((p) => ({ x: p.x + 50, y: p.y })), mode: 'add' }), runs),
    footprint: median(() => selectPaintFootprint(drawing, { current: [], polygon: lasso, mode: 'replace' }, ids, []), runs),
    deleteRegion: median(() => deletePaintRegion(drawing, region, ids), runs),
    splitPaintRegion: median(() => splitPaintRegion(drawing, { region, eligible: ids }), runs),
    clip: median(() => withIntersectionBudget(() => clipPaint(drawing, { keep: 'inside', eligible: ids, region, preserveStrokes: true })), runs),
  };
}
