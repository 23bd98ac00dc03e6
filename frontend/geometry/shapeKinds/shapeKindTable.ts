// The table of shape kinds and the questions every caller asks of a shape
// through it: one answer per question, made of the kind's rules and the
// record's own `closed` flag and contours.
import type { Shape, ShapeKind } from '../../document/records';
import type { PathCommand } from '../pathCommandList';
import { bezierKind } from './bezier';
import { brushKind } from './brush';
import { ellipseKind } from './ellipse';
import type { ShapeKindRules } from './kindRules';
import { lineKind } from './line';
import { pathKind } from './path';
import { contourOutline } from './pointOutline';
import { polygonKind } from './polygon';
import { rectangleKind } from './rectangle';
import { symbolKind } from './symbol';
import { textKind } from './text';

export type { KindHit, ShapeKindRules } from './kindRules';

export const SHAPE_KIND_TABLE: Readonly<Record<ShapeKind, ShapeKindRules>> = Object.freeze({
  rectangle: rectangleKind,
  ellipse: ellipseKind,
  line: lineKind,
  path: pathKind,
  brush: brushKind,
  bezier: bezierKind,
  polygon: polygonKind,
  text: textKind,
  symbol: symbolKind,
});

/** The rules of a kind; a record of a kind the table does not know reads as a path of points. */
export function kindRules(kind: ShapeKind): ShapeKindRules {
  return Object.prototype.hasOwnProperty.call(SHAPE_KIND_TABLE, kind) ? SHAPE_KIND_TABLE[kind] : pathKind;
}

/** The record is vector drawing; text fields and symbol instances are not. */
export function isVectorDrawing(shape: Shape): boolean {
  return kindRules(shape.kind).vectorDrawing;
}

/**
 * The painted outline is an area: a kind that is one, or a record closed by
 * its flag. Painting, hit testing and stroke conversion fill it when the
 * record's fill is on.
 */
export function fillsOutline(shape: Shape): boolean {
  return kindRules(shape.kind).fillsOutline || shape.closed === true;
}

/** The fill is painted: the outline is an area and the record's fill is on. */
export function paintsFill(shape: Shape): boolean {
  return shape.fillEnabled !== false && fillsOutline(shape);
}

/**
 * The anchor rings run back to their start: contours always do, as do the
 * rings of a closed kind or a record closed by its flag.
 */
export function ringsClose(shape: Shape): boolean {
  return (shape.contours?.length ?? 0) > 0 || shape.closed === true || kindRules(shape.kind).ringsClose;
}

/**
 * The record's own anchor rings run back to their start. A rectangle or
 * ellipse still drawn from its box has no outline through its anchors: only
 * its closed flag counts. Node editing, simplification and attached fills
 * read rings this way; the anchor display and the lines that carry fills
 * read `ringsClose`.
 */
export function ownRingsClose(shape: Shape): boolean {
  return outlineFromBox(shape) ? shape.closed === true : ringsClose(shape);
}

/** The outline is still made from the box: a rectangle or ellipse whose anchors were never edited into contours. */
export function outlineFromBox(shape: Shape): boolean {
  return kindRules(shape.kind).outlineFromBox && shape.contours === undefined;
}

/** `strokeWidth` strokes the outline. */
export function strokesOutline(shape: Shape): boolean {
  return shape.strokeWidth > 0 && kindRules(shape.kind).strokesOutline;
}

/** A shape's outline as path commands in its local frame: its contours when it has them, else its kind's outline. */
export function kindOutline(shape: Shape): PathCommand[] {
  const rules = kindRules(shape.kind);
  if (!rules.outline) throw new Error(rules.noOutline);
  if (shape.contours) return contourOutline(shape.contours);
  return rules.outline(shape);
}
