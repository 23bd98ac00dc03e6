// The worker's normalisation of a whole merge-layer key: the curve-exact planar arrangement first,
// the polygon resolution of merged paint when it declines or its shapes are not plain data.
import { assertLiveData } from '../base/plainData';
import type { Shape } from '../document/records';
import { normalizePlanarArtwork } from './planarNormalization';
import { normalizeMergedPaint } from './polygonPaintResolution';

export function normalizeKey(shapes: Shape[]): Shape[] {
  try {
    const planar = normalizePlanarArtwork(shapes, new Set(), { all: true });
    if (planar) {
      assertLiveData(planar.shapes);
      return planar.shapes;
    }
  } catch {
    // A caller-side check failing turns into the polygon resolution as well.
  }
  return normalizeMergedPaint(shapes);
}
