// Which pieces of merged paint touch one another: the connected set of a seed shape, and the network
// of strokes that touch a picked stroke.
import { assertPlainData, walkData } from '../base/plainData';
import { newId } from '../document/project';
import type { Point, Shape } from '../document/records';
import { boundsIndex } from './boundsIndex';
import { stageStrokeOutline } from './strokeOutline';
import type { Box } from './geometryTypes';
import { hitTestShapePart, pointSegmentDistance } from './hitTesting';
import { paintIntersection } from './paintBooleans';
import type { PaintMultiPolygon, PaintPair } from './paintPrecision';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { shapeFillPolygons } from './shapeFillRegions';

const TOUCH = 1e-6;

interface PaintFootprint {
  polygons: PaintMultiPolygon;
  segments: [PaintPair, PaintPair][];
  segmentBoxes: Box[];
  box: Box;
  segmentQuery?: ReturnType<typeof boundsIndex>;
}

const NO_PAINT: Box = Object.freeze({ left: 0, top: 0, right: -1, bottom: -1 });

function emptyBox(): Box {
  return { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
}

function footprintOf(shape: Shape): PaintFootprint {
  const polygons = isVectorDrawing(shape) ? [...shapeFillPolygons(shape), ...stageStrokeOutline(shape)] : [];
  const segments: [PaintPair, PaintPair][] = [];
  const segmentBoxes: Box[] = [];
  const box = emptyBox();
  for (const polygon of polygons) {
    for (const ring of polygon) {
      for (let i = 1; i < ring.length; i += 1) {
        const a = ring[i - 1];
        const b = ring[i];
        segments.push([a, b]);
        const segmentBox = {
          left: Math.min(a[0], b[0]),
          top: Math.min(a[1], b[1]),
          right: Math.max(a[0], b[0]),
          bottom: Math.max(a[1], b[1]),
        };
        segmentBoxes.push(segmentBox);
        box.left = Math.min(box.left, segmentBox.left);
        box.top = Math.min(box.top, segmentBox.top);
        box.right = Math.max(box.right, segmentBox.right);
        box.bottom = Math.max(box.bottom, segmentBox.bottom);
      }
    }
  }
  return { polygons, segments, segmentBoxes, box };
}

function boxesMeet(a: Box, b: Box, margin: number): boolean {
  return a.right + margin >= b.left && b.right + margin >= a.left && a.bottom + margin >= b.top && b.bottom + margin >= a.top;
}

function orientation(a: PaintPair, b: PaintPair, c: PaintPair): number {
  return Math.sign((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

const asPoint = (p: PaintPair): Point => ({ x: p[0], y: p[1] });

/** An endpoint of either segment within the margin of the other, or a proper crossing. */
function segmentsMeet([a, b]: [PaintPair, PaintPair], [c, d]: [PaintPair, PaintPair]): boolean {
  if (
    pointSegmentDistance(asPoint(a), asPoint(c), asPoint(d)) <= TOUCH ||
    pointSegmentDistance(asPoint(b), asPoint(c), asPoint(d)) <= TOUCH ||
    pointSegmentDistance(asPoint(c), asPoint(a), asPoint(b)) <= TOUCH ||
    pointSegmentDistance(asPoint(d), asPoint(a), asPoint(b)) <= TOUCH
  ) {
    return true;
  }
  const o1 = orientation(a, b, c);
  const o2 = orientation(a, b, d);
  const o3 = orientation(c, d, a);
  const o4 = orientation(c, d, b);
  return o1 * o2 < 0 && o3 * o4 < 0;
}

function outlinesMeet(a: PaintFootprint, b: PaintFootprint): boolean {
  b.segmentQuery ??= boundsIndex(b.segmentBoxes);
  for (let i = 0; i < a.segments.length; i += 1) {
    if (!boxesMeet(a.segmentBoxes[i], b.box, TOUCH)) continue;
    for (const j of b.segmentQuery(a.segmentBoxes[i], TOUCH)) if (segmentsMeet(a.segments[i], b.segments[j])) return true;
  }
  return false;
}

function touches(a: PaintFootprint, b: PaintFootprint): boolean {
  if (a.segments.length === 0 || b.segments.length === 0 || !boxesMeet(a.box, b.box, TOUCH)) return false;
  return outlinesMeet(a, b) || paintIntersection(a.polygons, b.polygons).length > 0;
}

/** The shapes that touch the seed, directly or through other touching shapes, in key order. */
export function selectConnectedPaint(shapes: readonly Shape[], seedId: string): Shape[] {
  const seed = shapes.findIndex((shape) => shape.id === seedId);
  if (seed < 0) return [];
  const footprints = shapes.map(footprintOf);
  const usable = footprints.map((footprint) => footprint.segments.length > 0);
  // A shape without paint of its own (text, an instance) stands in the index as an inverted box, which it leaves out.
  const query = boundsIndex(footprints.map((footprint, index) => (usable[index] ? footprint.box : NO_PAINT)));
  const reached = new Set([seed]);
  const queue = [seed];
  while (queue.length > 0) {
    const index = queue.shift()!;
    if (!usable[index]) continue;
    for (const next of query(footprints[index].box, TOUCH)) {
      if (reached.has(next) || !touches(footprints[index], footprints[next])) continue;
      reached.add(next);
      queue.push(next);
    }
  }
  return shapes.filter((_, index) => reached.has(index));
}

export interface StrokeSelectionRequest {
  seed: string;
  point: Point;
  tolerance?: number;
}

const INVALID_PICK = 'Invalid connected stroke pick.';

const FINITE_ARTWORK = 'Connected stroke selection requires finite artwork.';
const finiteArtworkPolicy = { nonFinite: FINITE_ARTWORK, unserializable: FINITE_ARTWORK, symbolKey: FINITE_ARTWORK, accessor: FINITE_ARTWORK };

function breaksNetwork(shape: Shape): boolean {
  return !isVectorDrawing(shape) || (shape.groups?.length ?? 0) > 0;
}

interface NetworkStroke {
  stroke: Shape;
  source: number;
  contour?: number;
}

/** The strokes (whole shapes or single contours) of the network around the pick. */
function strokeNetwork(shapes: readonly Shape[], seed: string, point: Point, tolerance: number): NetworkStroke[] {
  const finite = (value: unknown) => typeof value === 'number' && Number.isFinite(value);
  if (typeof seed !== 'string' || seed === '' || typeof point !== 'object' || point === null || !finite(point.x) || !finite(point.y) || !finite(tolerance) || tolerance < 0) {
    throw new Error(INVALID_PICK);
  }
  assertPlainData({ seed, point, tolerance });
  walkData(shapes, finiteArtworkPolicy);
  assertPlainData(shapes);
  if (new Set(shapes.map((shape) => shape.id)).size !== shapes.length) throw new Error('Stroke artwork identities must be distinct.');
  const at = shapes.findIndex((shape) => shape.id === seed);
  if (at < 0 || breaksNetwork(shapes[at])) return [];
  let first = at;
  while (first > 0 && !breaksNetwork(shapes[first - 1])) first -= 1;
  let last = at;
  while (last + 1 < shapes.length && !breaksNetwork(shapes[last + 1])) last += 1;

  const strokes: NetworkStroke[] = [];
  let target: NetworkStroke | undefined;
  for (let index = first; index <= last; index += 1) {
    const shape = shapes[index];
    if (shape.kind === 'brush' || !(shape.strokeWidth > 0)) continue;
    const unfilled: Shape = { ...shape, fillEnabled: false };
    if (shape.kind === 'polygon' && shape.contours) {
      shape.contours.forEach((contour, contourIndex) => {
        const part: NetworkStroke = { stroke: { ...unfilled, id: `${shape.id}#${contourIndex}`, contours: [contour] }, source: index, contour: contourIndex };
        strokes.push(part);
        if (index === at && !target && hitTestShapePart(part.stroke, point, tolerance) === 'stroke') target = part;
      });
    } else {
      const whole: NetworkStroke = { stroke: unfilled, source: index };
      strokes.push(whole);
      if (index === at) target = whole;
    }
  }
  if (!target) return [];
  const reached = new Set(selectConnectedPaint(strokes.map((entry) => entry.stroke), target.stroke.id).map((stroke) => stroke.id));
  return strokes.filter((entry) => reached.has(entry.stroke.id));
}

/**
 * The strokes that form one touching network with the picked stroke. Only the run of plain shapes
 * around the seed takes part; a contoured shape takes part one contour at a time.
 */
export function pickStrokeNetwork(shapes: readonly Shape[], seed: string, point: Point, tolerance = 2): string[] {
  const sources = new Set(strokeNetwork(shapes, seed, point, tolerance).map((entry) => entry.source));
  return shapes.filter((_, index) => sources.has(index)).map((shape) => shape.id);
}

/**
 * Gives the picked stroke network a new stroke colour and width. A contoured shape only partly in
 * the network is split into its fill, a stroke of its other contours and a stroke of the reached
 * ones; the first of these keeps the shape's id.
 */
export function recolourStrokeNetwork(shapes: readonly Shape[], seed: string, point: Point, tolerance: number, stroke: string, strokeWidth: number): Shape[] {
  const reached = strokeNetwork(shapes, seed, point, tolerance);
  const contours = new Map<number, Set<number> | 'whole'>();
  for (const entry of reached) {
    if (entry.contour === undefined) contours.set(entry.source, 'whole');
    else {
      const set = contours.get(entry.source);
      if (set !== 'whole') contours.set(entry.source, new Set([...(set ?? []), entry.contour]));
    }
  }
  return shapes.flatMap((shape, index) => {
    const hit = contours.get(index);
    if (hit === undefined) return [shape];
    if (hit === 'whole' || hit.size === shape.contours!.length) return [{ ...shape, stroke, strokeWidth }];
    const pieces: Shape[] = [];
    if (shape.fillEnabled !== false) pieces.push({ ...shape, strokeWidth: 0 });
    const untouched = shape.contours!.filter((_, k) => !hit.has(k));
    const touched = shape.contours!.filter((_, k) => hit.has(k));
    pieces.push({ ...shape, id: pieces.length === 0 ? shape.id : newId(), fillEnabled: false, contours: untouched });
    pieces.push({ ...shape, id: newId(), fillEnabled: false, contours: touched, stroke, strokeWidth });
    return pieces;
  });
}
