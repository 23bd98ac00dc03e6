// Normalisation of a merge-layer key after an edit, limited to the part of the key the edit reached.
// The shapes the edit added or changed are resolved as seeds, together with the shapes that lay next
// to what the edit moved away or removed (two fills of one paint that a removed stroke kept apart
// now touch and become one piece). Paint that keeps clear of all of them stays as it is; when the
// local arrangement declines the whole key is normalised as before.
import { assertLiveData } from '../base/plainData';
import type { Shape } from '../document/records';
import { boundsIndex } from './boundsIndex';
import type { Box } from './geometryTypes';
import { normalizeKey } from './mergedPaintNormalization';
import { isPlanarPaint, normalizePlanarArtwork } from './planarNormalization';
import { paddedStageBounds } from './shapeFillRegions';

/** What an edit changed in a key: the indices of the added or changed shapes, and the removed or changed shapes as they were. */
export interface KeyEdit {
  edited: number[];
  vacated: Shape[];
}

const MARGIN = 2 / 1024;

function finiteBounds(shape: Shape): Box | undefined {
  try {
    const box = paddedStageBounds(shape);
    return Number.isFinite(box.left) && Number.isFinite(box.top) && Number.isFinite(box.right) && Number.isFinite(box.bottom) ? box : undefined;
  } catch {
    return undefined;
  }
}

/** The seeds of the local normalisation: the edited paint and the paint next to what was vacated. */
export function editSeeds(shapes: Shape[], edit: KeyEdit): Set<number> {
  const seeds = new Set<number>();
  for (const i of edit.edited) {
    if (!Number.isSafeInteger(i) || i < 0 || i >= shapes.length) throw new Error('Edited shape index is out of range.');
    if (isPlanarPaint(shapes[i]) && finiteBounds(shapes[i])) seeds.add(i);
  }
  const vacated = edit.vacated.filter(isPlanarPaint).flatMap((shape) => finiteBounds(shape) ?? []);
  if (vacated.length === 0) return seeds;
  const query = boundsIndex(vacated);
  shapes.forEach((shape, i) => {
    if (seeds.has(i) || !isPlanarPaint(shape)) return;
    const box = finiteBounds(shape);
    if (box && query(box, MARGIN).length > 0) seeds.add(i);
  });
  return seeds;
}

/**
 * The key normalised around an edit: the seeded planar normalisation of the edited paint and its
 * neighbourhood, spliced into the key; the whole-key normalisation when that declines.
 */
export function normalizeEditedKey(shapes: Shape[], edit: KeyEdit): Shape[] {
  const seeds = editSeeds(shapes, edit);
  if (seeds.size === 0) return shapes;
  try {
    const planar = normalizePlanarArtwork(shapes, seeds, { isolatedSeedsStay: true });
    if (planar) {
      assertLiveData(planar.shapes);
      return planar.shapes;
    }
  } catch {
    // A failed check falls back to the whole key, as the arrangement's declining does.
  }
  return normalizeKey(shapes);
}
