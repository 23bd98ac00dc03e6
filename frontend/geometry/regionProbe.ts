// Timing of the paint-region operations on a generated drawing of many strokes.
import { medianMilliseconds, strokeDrawing } from './bucketProbe';
import type { PaintMultiPolygon } from './paintPrecision';
import { combinePaintRegion, deletePaintRegion, selectPaintFootprint, splitPaintRegion, withIntersectionBudget, clipPaint } from './paintRegions';

const lasso = [
  { x: 300, y: 250 },
  { x: 700, y: 320 },
  { x: 640, y: 720 },
  { x: 280, y: 660 },
];

/** Median milliseconds of each region operation with a four-point lasso over the 500-stroke drawing. */
export function measureRegions(runs: number): Record<string, number> {
  const drawing = strokeDrawing(500, 18);
  const ids = drawing.map((shape) => shape.id);
  const region: PaintMultiPolygon = combinePaintRegion({ current: [], polygon: lasso, mode: 'replace' });
  return {
    region: medianMilliseconds(() => combinePaintRegion({ current: region, polygon: lasso.map((p) => ({ x: p.x + 50, y: p.y })), mode: 'add' }), runs),
    footprint: medianMilliseconds(() => selectPaintFootprint(drawing, { current: [], polygon: lasso, mode: 'replace' }, ids, []), runs),
    deleteRegion: medianMilliseconds(() => deletePaintRegion(drawing, region, ids), runs),
    splitPaintRegion: medianMilliseconds(() => splitPaintRegion(drawing, { region, eligible: ids }), runs),
    clip: medianMilliseconds(() => withIntersectionBudget(() => clipPaint(drawing, { keep: 'inside', eligible: ids, region, preserveStrokes: true })), runs),
  };
}
