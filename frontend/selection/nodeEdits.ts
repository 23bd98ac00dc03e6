// The edits of the Subselection tool on shape records: dragging picked
// anchors, a handle or a whole edge, and the anchor commands. Each answers
// new shape records (copies of the press-time sources) or throws the sentence
// the user reads; nothing here touches the document.
import { cloneJson } from '../base/plainData';
import { MODEL_NUMBER_LIMIT, type ContourPoint, type Point, type Shape } from '../document/records';
import { deleteNodes, editableRings, insertNode, moveNodes, setNodeHandle, setNodeKind, vertexAt } from '../geometry/nodeEditing';
import { isVectorDrawing } from '../geometry/shapeKinds/shapeKindTable';
import { applyInverseMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { bendCubic, localDisplacement, shapeSegments } from './anchorGeometry';
import { asBezierPath, vertexSource } from '../geometry/vertexSource';
import type { NodeSets } from './nodeSets';

export const ARTWORK_CHANGED = 'Selected anchor artwork changed.';
export const ANCHORS_CHANGED = 'Selected anchors changed.';
export const DISPLACEMENT_NOT_FINITE = 'Anchor displacement must be finite.';
export const DISPLACEMENT_TOO_LARGE = 'Anchor displacement exceeds numeric limits.';
export const EDIT_TOO_LARGE = 'Anchor edit exceeds numeric limits.';
export const TOO_FEW_ANCHORS = 'Keep at least two anchors in open paths and three in closed contours.';

/**
 * The form in which handles and segments are edited: the shape itself when it
 * has contours or nodes, else its Bezier path form (never for Brush strokes).
 */
export function nodeForm(shape: Shape): Shape | undefined {
  if (!isVectorDrawing(shape)) return undefined;
  if ((shape.contours?.length ?? 0) > 0 || (shape.nodes?.length ?? 0) > 0) return shape;
  if (shape.kind === 'brush') return undefined;
  return asBezierPath(shape);
}

function withinLimits(value: number): boolean {
  return Number.isFinite(value) && Math.abs(value) <= MODEL_NUMBER_LIMIT;
}

/** Throws unless every vertex and handle of the edited shape is finite and within the model's limits. */
export function assertEditWithinLimits(shape: Shape): void {
  for (const ring of editableRings(shape)) {
    for (const vertex of ring as ContourPoint[]) {
      const points = [vertex, vertex.in, vertex.out].filter((p): p is Point => p !== undefined);
      if (!points.every((p) => withinLimits(p.x) && withinLimits(p.y))) throw new Error(EDIT_TOO_LARGE);
    }
  }
}

function checkDisplacement(d: Point): void {
  if (!Number.isFinite(d.x) || !Number.isFinite(d.y)) throw new Error(DISPLACEMENT_NOT_FINITE);
  if (Math.abs(d.x) > MODEL_NUMBER_LIMIT || Math.abs(d.y) > MODEL_NUMBER_LIMIT) throw new Error(DISPLACEMENT_TOO_LARGE);
}

/**
 * Moves every node set by the stage displacement: each shape's picked
 * anchors move by the displacement in its own frame, their handles along.
 * `sources` holds the vertex-source forms of the shapes at the press.
 */
export function dragAnchors(sources: ReadonlyMap<string, Shape>, sets: NodeSets, d: Point): Shape[] {
  checkDisplacement(d);
  const edited: Shape[] = [];
  for (const [shapeId, indices] of sets) {
    const source = sources.get(shapeId);
    if (!source) throw new Error(ARTWORK_CHANGED);
    if (indices.some((index) => !vertexAt(source, index))) throw new Error(ANCHORS_CHANGED);
    const local = localDisplacement(shapeMatrix(source), d);
    if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) throw new Error(DISPLACEMENT_TOO_LARGE);
    const target = cloneJson(source);
    moveNodes(target, source, indices, local.x, local.y);
    assertEditWithinLimits(target);
    edited.push(target);
  }
  return edited;
}

/**
 * Sets one handle of the source's vertex to a stage point; the opposite handle
 * mirrors its direction and keeps its length unless `independent`.
 */
export function dragHandle(source: Shape, index: number, part: 'in' | 'out', stagePoint: Point, independent: boolean): Shape {
  if (!vertexAt(source, index)) throw new Error(ANCHORS_CHANGED);
  const local = applyInverseMatrix(shapeMatrix(source), stagePoint);
  if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) throw new Error(DISPLACEMENT_NOT_FINITE);
  const target = cloneJson(source);
  setNodeHandle(target, source, index, part, local, independent);
  assertEditWithinLimits(target);
  return target;
}

/** Bends the segment from vertex `from` so that its point at t moves by the stage displacement d. */
export function bendEdge(source: Shape, from: number, t: number, d: Point): Shape {
  checkDisplacement(d);
  const segment = shapeSegments(source).find((candidate) => candidate.from === from);
  if (!segment) throw new Error(ANCHORS_CHANGED);
  const local = localDisplacement(shapeMatrix(source), d);
  const [c1, c2] = bendCubic(segment.cubic, t, local);
  const target = cloneJson(source);
  const start = vertexAt(target, segment.from)!;
  const end = vertexAt(target, segment.to)!;
  start.ring[start.index] = { ...start.ring[start.index], out: c1 };
  end.ring[end.index] = { ...end.ring[end.index], in: c2 };
  assertEditWithinLimits(target);
  return target;
}

/** Splits the segment after vertex `from` at t; answers the shape and the new anchor's index, or nothing. */
export function insertAnchor(shape: Shape, from: number, t: number): { shape: Shape; index: number } | undefined {
  const form = nodeForm(shape);
  if (!form) return undefined;
  const target = cloneJson(form);
  const index = insertNode(target, from, t);
  if (index === undefined) return undefined;
  assertEditWithinLimits(target);
  return { shape: target, index };
}

/** Deletes the picked vertices of one shape, refusing with the message when too few would remain. */
export function deleteAnchors(shape: Shape, indices: readonly number[]): Shape {
  const source = vertexSource(shape);
  if (!source) throw new Error(ARTWORK_CHANGED);
  const target = cloneJson(source);
  if (!deleteNodes(target, [...indices])) throw new Error(TOO_FEW_ANCHORS);
  return target;
}

/** Converts the picked anchors to smooth or corner anchors. */
export function convertAnchors(shape: Shape, indices: readonly number[], kind: 'smooth' | 'corner'): Shape | undefined {
  const form = nodeForm(shape);
  if (!form || !(form.kind === 'bezier' || (form.kind === 'polygon' && form.fillRule === 'evenodd' && form.contours))) return undefined;
  const target = cloneJson(form);
  setNodeKind(target, [...indices], kind);
  assertEditWithinLimits(target);
  return target;
}
