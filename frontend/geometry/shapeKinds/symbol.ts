// Symbol instances: the symbol's artwork drawn in the instance's box; an
// instance has no geometry of its own until it is broken apart.
import type { ShapeKindRules } from './kindRules';

export const symbolKind: ShapeKindRules = {
  kind: 'symbol',
  vectorDrawing: false,
  outlineFromBox: false,
  fillsOutline: false,
  ringsClose: false,
  strokesOutline: true,
  hit: 'box',
  noOutline: 'Break apart the symbol instance before editing its geometry.',
};
