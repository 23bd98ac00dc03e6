// Lines: a polyline through the points, an area only when the record says it is closed.
import type { ShapeKindRules } from './kindRules';
import { pointOutline } from './pointOutline';

export const lineKind: ShapeKindRules = {
  kind: 'line',
  vectorDrawing: true,
  outlineFromBox: false,
  fillsOutline: false,
  ringsClose: false,
  strokesOutline: true,
  hit: 'outline',
  outline: (shape) => pointOutline(shape, shape.closed === true),
};
