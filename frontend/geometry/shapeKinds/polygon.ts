// Polygons (stars, merge-mode paint pieces, outlined text): always a closed area.
import type { ShapeKindRules } from './kindRules';
import { pointOutline } from './pointOutline';

export const polygonKind: ShapeKindRules = {
  kind: 'polygon',
  vectorDrawing: true,
  outlineFromBox: false,
  fillsOutline: true,
  ringsClose: true,
  strokesOutline: true,
  hit: 'outline',
  outline: (shape) => pointOutline(shape, true),
};
