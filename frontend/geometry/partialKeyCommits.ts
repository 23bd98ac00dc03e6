// Brush and Pencil merges sent with only the part of the key they can reach. The worker gets the
// shapes its merge could look at for paint inside a box around the stroke, merges there and says
// where each shape of its answer stands; the answer is placed back into the whole key here (and a
// Brush answer described over it) as the worker would have answered for the whole key.
import type { Shape } from '../document/records';
import { describeAnswer } from './brushCommits';
import { BoxGrid } from './boxGrid';
import { plainMergedFill } from './drawingCommits';
import type { BrushCommitRequest, PencilRequest, ShapeReference } from './geometryProtocol';
import type { Box } from './geometryTypes';
import { NEAR, safeBounds } from './inkCuts';
import { choosePlanarShapes, planarBounds } from './planarNormalization';
import { paddedStageBounds } from './shapeFillRegions';

/** A part of a key: the indices of the shapes sent, in key order, and the box the paint must lie in. */
export interface KeyPart {
  indices: number[];
  within: Box;
}

/** Slack around the stroke's samples for the smoothing and outline refit that move its paint a little. */
const REACH_SLACK = 4;

// Bounds of frozen document shapes, which never change; kept so that a key is read once, not per stroke.
const plannedBounds = new WeakMap<Shape, Box | undefined>();
const paddedBounds = new WeakMap<Shape, Box>();
const finiteBounds = new WeakMap<Shape, Box | undefined>();

function cached<T>(cache: WeakMap<Shape, T>, shape: Shape, measure: (shape: Shape) => T): T {
  if (cache.has(shape)) return cache.get(shape)!;
  const value = measure(shape);
  if (Object.isFrozen(shape)) cache.set(shape, value);
  return value;
}

const keptPlanarBounds = (shape: Shape) => cached(plannedBounds, shape, planarBounds);
const keptPaddedBounds = (shape: Shape) => cached(paddedBounds, shape, paddedStageBounds);
const keptSafeBounds = (shape: Shape) => cached(finiteBounds, shape, safeBounds);

/** The box the stroke's paint lies in: its samples' box widened by the stroke's width and a slack. */
export function brushReach(brush: Shape): Box | undefined {
  return strokeReach(brush, REACH_SLACK);
}

/** The stroke's samples' box widened by one and a half of its width and the slack; nothing when not finite. */
function strokeReach(stroke: Shape, slack: number): Box | undefined {
  try {
    const box = paddedStageBounds(stroke);
    const pad = 1.5 * stroke.strokeWidth + slack;
    const reach = { left: box.left - pad, top: box.top - pad, right: box.right + pad, bottom: box.bottom + pad };
    return [reach.left, reach.top, reach.right, reach.bottom].every(Number.isFinite) ? reach : undefined;
  } catch {
    return undefined;
  }
}

/** The indices the planar normalisation can choose for paint inside the box, in key order. */
function planarPart(shapes: Shape[], within: Box): number[] {
  return choosePlanarShapes(shapes, new Set(), { reach: [within] }, keptPlanarBounds)?.order ?? [];
}

/**
 * The part of the key a Brush merge is sent with, when the merge can be answered from a part: Normal
 * merge paint put on top of the key, taking every shape. Nothing otherwise (the whole key is sent).
 */
export function brushKeyPart(shapes: Shape[], request: BrushCommitRequest): KeyPart | undefined {
  if (!request.merge || request.mode !== 'normal' || request.eligible || request.selected || request.within) return undefined;
  if (request.at !== undefined && request.at !== shapes.length) return undefined;
  const within = brushReach(request.brush);
  if (!within) return undefined;
  const indices = planarPart(shapes, within);
  return indices.length < shapes.length ? { indices, within } : undefined;
}

/**
 * Slack around a Pencil stroke's samples, in screen units: its smoothing keeps the stroke among its
 * samples, but the curves fitted to them may hold their handles a little outside.
 */
const PENCIL_SLACK = 8;

function overlaps(a: Box, b: Box, margin: number): boolean {
  return a.left <= b.right + margin && b.left <= a.right + margin && a.top <= b.bottom + margin && b.top <= a.bottom + margin;
}

/**
 * The part of the key a merged Pencil stroke is sent with; nothing when the whole key is sent. Inside
 * the box, a stroke is merged by the planar normalisation of what it can choose there, or else by
 * resolving the shapes whose bounds meet it, which may not be done where a shape that is not a plain
 * merged fill lies between them in the key with bounds meeting theirs. So the part holds the planar
 * choice for the box, every shape whose bounds meet the box, and every shape other than plain merged
 * fills whose bounds meet one of those; a key with such a shape without finite bounds is sent whole.
 */
export function pencilKeyPart(shapes: Shape[], request: PencilRequest): KeyPart | undefined {
  if (!request.merge || request.within) return undefined;
  const viewScale = request.viewScale;
  const scale = viewScale !== undefined && Number.isFinite(viewScale) && viewScale > 0 ? Math.min(1, Math.max(1 / 32, viewScale)) : 1;
  const within = strokeReach(request.stroke, PENCIL_SLACK / scale);
  if (!within) return undefined;
  const chosen = new Set(planarPart(shapes, within));
  const bounds = shapes.map(keptSafeBounds);
  const meeting: number[] = [];
  const others: number[] = [];
  for (let i = 0; i < shapes.length; i += 1) {
    const box = bounds[i];
    if (box && overlaps(box, within, NEAR)) meeting.push(i);
    else if (!plainMergedFill(shapes[i])) {
      if (!box) return undefined;
      others.push(i);
    }
  }
  for (const i of meeting) chosen.add(i);
  if (meeting.length > 0 && others.length > 0) {
    const grid = new BoxGrid(meeting.map((i) => bounds[i]!));
    meeting.forEach((i, k) => grid.add(k, bounds[i]!));
    for (const i of others) {
      const box = bounds[i]!;
      const query = { left: box.left - NEAR, top: box.top - NEAR, right: box.right + NEAR, bottom: box.bottom + NEAR };
      if (grid.some(query, (k) => overlaps(bounds[meeting[k]]!, box, NEAR))) chosen.add(i);
    }
  }
  const indices = [...chosen].sort((a, b) => a - b);
  return indices.length < shapes.length ? { indices, within } : undefined;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The worker's answer for a part placed back into the whole key, as the whole key's answer lists it
 * (unchanged shapes as their index when `references`); nothing when the worker declined. A place is
 * an index of the part's list (its shapes, then the new paint after them), or a quarter before or
 * after one; shapes not sent keep their places between.
 */
export function placePartAnswer(
  shapes: Shape[],
  part: KeyPart,
  answer: unknown,
  references: boolean,
  invalid: string,
  invalidReferences: string,
): { shapes: ShapeReference[] } | undefined {
  if (isRecord(answer) && answer.declined === true) return undefined;
  if (!isRecord(answer) || !Array.isArray(answer.shapes) || !Array.isArray(answer.places) || answer.places.length !== answer.shapes.length) throw new Error(invalid);
  const places = answer.places as unknown[];
  const sent = part.indices.length;
  const wholePlace = (index: number) => (index < sent ? part.indices[index] : shapes.length + index - sent);
  const placed: { place: number; entry: ShapeReference; order: number }[] = [];
  let previous = -1;
  (answer.shapes as unknown[]).forEach((entry, order) => {
    const place = places[order];
    if (typeof place !== 'number' || !Number.isFinite(place)) throw new Error(invalid);
    const index = Math.round(place);
    const offset = place - index;
    if (index < 0 || (offset !== 0 && offset !== 0.25 && offset !== -0.25)) throw new Error(invalid);
    if (typeof entry === 'number') {
      if (!Number.isSafeInteger(entry) || entry <= previous || entry >= sent || offset !== 0 || index !== entry) throw new Error(invalidReferences);
      previous = entry;
      placed.push({ place: part.indices[entry], entry: references ? part.indices[entry] : shapes[part.indices[entry]], order });
    } else {
      if (!isRecord(entry)) throw new Error(invalid);
      placed.push({ place: wholePlace(index) + offset, entry: entry as unknown as Shape, order });
    }
  });
  const taken = new Set(part.indices);
  shapes.forEach((shape, index) => {
    if (!taken.has(index)) placed.push({ place: index, entry: references ? index : shape, order: -1 });
  });
  placed.sort((a, b) => a.place - b.place || a.order - b.order);
  return { shapes: placed.map((item) => item.entry) };
}

/** The whole answer's description (damage box and unchanged roots) over the whole key, by the bounds kept of its shapes. */
export function describePlacedAnswer(shapes: Shape[], output: Shape[], displayPadding: number): ReturnType<typeof describeAnswer> {
  return describeAnswer(shapes, output, displayPadding, keptPaddedBounds);
}
