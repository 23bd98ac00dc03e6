// Stroke junctions of merge layers: where an end of an unselected ink
// stroke lies on an end of a selected one, the two strokes are joined there.
// When the selection moves or is transformed, each such end follows the
// selected stroke's end, so connected lines stay attached; the rest of the
// connected stroke stays where it is.
import { cloneJson } from '../base/plainData';
import type { Matrix, Point, Shape } from '../document/records';
import { editableRings, moveNodes } from '../geometry/nodeEditing';
import { isInkStroke } from '../geometry/shapeFillRegions';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { localDisplacement, stageVertices } from './anchorGeometry';
import { vertexSource } from '../geometry/vertexSource';
import { assertEditWithinLimits } from './nodeEdits';

/** Ends closer than this (document units) are one junction. */
const JUNCTION_TOLERANCE = 1e-6;

export interface StrokeJunction {
  /** The connected (unselected) stroke. */
  strokeId: string;
  /** The index of its joined end among its vertices. */
  vertex: number;
  /** Where the end lies at the press, document coordinates. */
  at: Point;
}

/** The stage positions of the two ends of an open ink stroke, with their vertex indices; nothing for other shapes. */
function strokeEnds(shape: Shape): { vertex: number; at: Point }[] {
  if (!isInkStroke(shape) || shape.closed === true) return [];
  const vertices = stageVertices(shape);
  if (vertices.length < 2) return [];
  const last = vertices[vertices.length - 1];
  return [
    { vertex: vertices[0].index, at: vertices[0].anchor },
    { vertex: last.index, at: last.anchor },
  ];
}

const near = (a: Point, b: Point) => Math.abs(a.x - b.x) <= JUNCTION_TOLERANCE && Math.abs(a.y - b.y) <= JUNCTION_TOLERANCE;

/** The ends of unselected open ink strokes of the key that lie on an end of a selected open ink stroke. */
export function strokeJunctions(shapes: readonly Shape[], selected: Iterable<string>): StrokeJunction[] {
  const chosen = new Set(selected);
  const ends = shapes.filter((shape) => chosen.has(shape.id)).flatMap(strokeEnds).map((end) => end.at);
  if (ends.length === 0) return [];
  const junctions: StrokeJunction[] = [];
  for (const shape of shapes) {
    if (chosen.has(shape.id)) continue;
    for (const end of strokeEnds(shape)) if (ends.some((point) => near(point, end.at))) junctions.push({ strokeId: shape.id, vertex: end.vertex, at: end.at });
  }
  return junctions;
}

/**
 * The connected strokes with each joined end carried to where the operation
 * takes it: copies of the strokes as they were at the press (`originals`, by
 * id). Strokes without vertices of their own are edited in their path form.
 */
export function followJunctions(originals: ReadonlyMap<string, Shape>, junctions: readonly StrokeJunction[], operation: Matrix): Shape[] {
  const edited = new Map<string, { source: Shape; target: Shape }>();
  for (const junction of junctions) {
    const original = originals.get(junction.strokeId);
    const source = original && vertexSource(original);
    if (!source) continue;
    let entry = edited.get(junction.strokeId);
    if (!entry) {
      entry = { source, target: cloneJson(source) };
      edited.set(junction.strokeId, entry);
    }
    const moved = applyMatrix(operation, junction.at);
    const local = localDisplacement(shapeMatrix(source), { x: moved.x - junction.at.x, y: moved.y - junction.at.y });
    if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) continue;
    moveNodes(entry.target, entry.source, [junction.vertex], local.x, local.y);
  }
  const result: Shape[] = [];
  for (const { target } of edited.values()) {
    if (editableRings(target).every((ring) => ring.length === 0)) continue;
    assertEditWithinLimits(target);
    result.push(target);
  }
  return result;
}
