// Brush strokes: the area the brush tips cover along the centre line is the
// paint, filled and never stroked; the centre line's anchors stay an open ring.
import { brushOutlinePieces } from '../brushGeometry';
import type { ShapeKindRules } from './kindRules';

export const brushKind: ShapeKindRules = {
  kind: 'brush',
  vectorDrawing: true,
  outlineFromBox: false,
  fillsOutline: true,
  ringsClose: false,
  strokesOutline: false,
  hit: 'tips',
  outline: (shape) => brushOutlinePieces(shape).flat(),
};
