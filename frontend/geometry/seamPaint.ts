// Seam paint: plain opaque-colour fills that may merge with fills of the same paint,
// and plain ink: the merge-mode strokes that cut and join them.
import type { Shape } from '../document/records';
import { isFilledShape, isInkStroke } from './shapeFillRegions';

const PLAIN_COLOUR = /^#[\da-f]{6}$/i;

/** A blend mode, tint or blur on the shape or its group. */
export function hasEffects(shape: Shape): boolean {
  return shape.blendMode !== undefined || shape.tint !== undefined || shape.blurRadius !== undefined || shape.groupBlur !== undefined;
}

function groupPath(shape: Shape): string[] {
  return shape.groups ?? [];
}

export function sameGroupPath(a: Shape, b: Shape): boolean {
  const left = groupPath(a);
  const right = groupPath(b);
  return left.length === right.length && left.every((group, index) => group === right[index]);
}

/** A filled, unstroked merge shape of one plain colour, without gradient, bitmap or effects. */
export function isSeamPaint(shape: Shape): boolean {
  const opacity = shape.opacity ?? 1;
  return (
    isFilledShape(shape) &&
    shape.kind !== 'symbol' &&
    shape.strokeWidth === 0 &&
    shape.drawingMode !== 'object' &&
    typeof shape.fill === 'string' &&
    PLAIN_COLOUR.test(shape.fill) &&
    opacity >= 0 &&
    opacity <= 1 &&
    shape.gradient === undefined &&
    shape.bitmap === undefined &&
    !hasEffects(shape)
  );
}

/** Both opaque seam paint of one colour (ignoring case), one paint brightness and one group path. */
export function sameSeamPaint(a: Shape, b: Shape): boolean {
  return (
    isSeamPaint(a) &&
    isSeamPaint(b) &&
    (a.opacity ?? 1) === 1 &&
    (b.opacity ?? 1) === 1 &&
    a.fill.toLowerCase() === b.fill.toLowerCase() &&
    (a.paintBrightness ?? 0) === (b.paintBrightness ?? 0) &&
    sameGroupPath(a, b)
  );
}

/** An ink stroke outside object mode, without groups or effects. */
export function isPlainInk(shape: Shape): boolean {
  return isInkStroke(shape) && shape.drawingMode !== 'object' && groupPath(shape).length === 0 && !hasEffects(shape);
}

/** Ink-free paint: a filled shape without a stroke. */
function isInkFreePaint(shape: Shape): boolean {
  return isFilledShape(shape) && !shape.strokeWidth;
}

/**
 * Whether a piece may replace its source: a merge-mode piece that is either plain
 * ink of the source's stroke colour and width with its fill disabled, or, for
 * ink-free paint, an unstroked filled polygon with contours of the source's fill.
 */
export function isPieceOf(piece: Shape, source: Shape): boolean {
  if (piece.drawingMode !== 'merge') return false;
  if (isPlainInk(source)) {
    return isPlainInk(piece) && piece.fillEnabled === false && piece.stroke === source.stroke && piece.strokeWidth === source.strokeWidth;
  }
  return (
    isInkFreePaint(source) &&
    piece.kind === 'polygon' &&
    Array.isArray(piece.contours) &&
    !piece.strokeWidth &&
    piece.fillEnabled !== false &&
    typeof piece.fill === 'string' &&
    piece.fill.toLowerCase() === source.fill.toLowerCase()
  );
}
