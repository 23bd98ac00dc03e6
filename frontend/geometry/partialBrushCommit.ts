// A Brush merge sent with only the part of the key it can reach. The worker gets the shapes the
// planar normalisation could choose for paint inside a box around the stroke, merges there and says
// where each shape of its answer stands; the answer is placed back into the whole key here, and
// described over it, as the worker would have answered for the whole key.
import type { Shape } from '../document/records';
import { describeAnswer } from './brushCommits';
import type { BrushCommitRequest, ShapeReference } from './geometryProtocol';
import type { Box } from './geometryTypes';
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

function cached<T>(cache: WeakMap<Shape, T>, shape: Shape, measure: (shape: Shape) => T): T {
  if (cache.has(shape)) return cache.get(shape)!;
  const value = measure(shape);
  if (Object.isFrozen(shape)) cache.set(shape, value);
  return value;
}

const keptPlanarBounds = (shape: Shape) => cached(plannedBounds, shape, planarBounds);
const keptPaddedBounds = (shape: Shape) => cached(paddedBounds, shape, paddedStageBounds);

/** The box the stroke's paint lies in: its samples' box widened by the stroke's width and a slack. */
export function brushReach(brush: Shape): Box | undefined {
  try {
    const box = paddedStageBounds(brush);
    const pad = 1.5 * brush.strokeWidth + REACH_SLACK;
    const reach = { left: box.left - pad, top: box.top - pad, right: box.right + pad, bottom: box.bottom + pad };
    return [reach.left, reach.top, reach.right, reach.bottom].every(Number.isFinite) ? reach : undefined;
  } catch {
    return undefined;
  }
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
  const choice = choosePlanarShapes(shapes, new Set(), { reach: [within] }, keptPlanarBounds);
  const indices = choice?.order ?? [];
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
export function placePartAnswer(shapes: Shape[], part: KeyPart, answer: unknown, references: boolean): { shapes: ShapeReference[] } | undefined {
  const invalid = 'Geometry worker returned invalid Brush artwork.';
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
      if (!Number.isSafeInteger(entry) || entry <= previous || entry >= sent || offset !== 0 || index !== entry) throw new Error('Geometry worker returned invalid Brush references.');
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
