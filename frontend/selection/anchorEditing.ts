// Anchor editing on one list of shapes, whatever holds the list: what a
// press means (an anchor or handle to drag, a toggled pick, an anchor
// inserted on the curve, an edge to bend, or a box or lasso that picks), the
// shapes a drag or a nudge makes from the press-time sources, the anchors a
// box or lasso picks, and the deletion of picked anchors. The editor's
// Subselection tool and the symbol artwork editor's "Edit anchors" both run
// on it; each keeps its own picks and records each finished change itself.
import type { Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { hasEditableVertices, vertexSource } from '../geometry/vertexSource';
import { axisLocked, hitAnchor, hitSegment, roundedHandle, stageVertices, type AnchorHit, type SegmentHit, type ToScreen } from './anchorGeometry';
import { ARTWORK_CHANGED, bendEdge, deleteAnchors, dragAnchors, dragHandle, insertAnchor, nodeForm } from './nodeEdits';
import { combineIndices, marqueeMode, type CombineMode, type NodeSets } from './nodeSets';

/** The shapes a press works on and how they are seen. */
export interface AnchorScope {
  /** The shapes a press can land on, in paint order (bottom first). */
  shapes: readonly Shape[];
  /** The shapes whose anchors can be picked, from the top down. */
  candidates: readonly Shape[];
  /** The shape whose handles and segments are offered. */
  focus: Shape | undefined;
  /** The picked anchors. */
  picked: NodeSets;
  /** Scope point to canvas pixels. */
  toScreen: ToScreen;
  /** Canvas pixels per scope unit. */
  zoom: number;
}

export interface AnchorModifiers {
  shift: boolean;
  alt: boolean;
  /** Ctrl or Command. */
  command: boolean;
}

/** What a press starts. */
export type AnchorPress =
  /** Shift on an anchor or handle: its vertex's pick toggles; nothing is dragged. */
  | { kind: 'toggle'; hit: AnchorHit }
  /** An anchor or a handle of the focused shape; the picks stay when its vertex is picked, else become that vertex. */
  | { kind: 'node'; hit: AnchorHit; sets: NodeSets }
  /** Alt on the focused shape's curve: the shape with the anchor inserted there, or nothing where it cannot be. */
  | { kind: 'insert'; focus: Shape; inserted: { shape: Shape; index: number } | undefined }
  /** A segment of the focused shape, to be bent. */
  | { kind: 'edge'; focus: Shape; source: Shape; segment: SegmentHit }
  /** A box or lasso that picks anchors, combined with the picks by the mode. */
  | { kind: 'pick'; mode: CombineMode };

/** Artwork picks within this many canvas pixels. */
const PICK_TOLERANCE = 4;

/**
 * The meaning of a press at a scope point (screen: its canvas pixel): the
 * nearest anchor (or handle of the focused shape); Alt on the focused shape's
 * curve inserts an anchor; a plain press on that curve, when the point is on
 * the focused shape or on no artwork, bends the segment; anything else picks.
 */
export function anchorPress(scope: AnchorScope, point: Point, screen: Point, modifiers: AnchorModifiers): AnchorPress {
  const { focus, picked } = scope;
  const hit = hitAnchor(scope.candidates, scope.toScreen, screen, focus?.id);
  if (hit) {
    if (modifiers.shift) return { kind: 'toggle', hit };
    const sets: NodeSets = picked.get(hit.shapeId)?.includes(hit.index) ? picked : new Map([[hit.shapeId, [hit.index]]]);
    return { kind: 'node', hit, sets };
  }
  if (focus && modifiers.alt && !modifiers.shift) {
    const segment = hitSegment(focus, scope.toScreen, screen);
    if (segment) return { kind: 'insert', focus, inserted: insertAnchor(focus, segment.from, segment.t) };
  }
  if (focus && !modifiers.shift && !modifiers.alt && !modifiers.command) {
    const top = artworkUnder(scope.shapes, point, scope.zoom);
    const segment = !top || top.id === focus.id ? hitSegment(focus, scope.toScreen, screen) : undefined;
    const source = segment && nodeForm(focus);
    if (segment && source) return { kind: 'edge', focus, source, segment };
  }
  return { kind: 'pick', mode: marqueeMode(modifiers.shift, modifiers.alt) };
}

/** The topmost shape within the pick tolerance of a point, which a click away from the anchors picks. */
export function artworkUnder(shapes: readonly Shape[], point: Point, zoom: number): Shape | undefined {
  return [...shapes].reverse().find((shape) => hitTestShape(shape, point, PICK_TOLERANCE / zoom));
}

/** A drag of picked anchors or of one handle, with the press-time forms it edits. */
export interface NodeDrag {
  hit: AnchorHit;
  /** The dragged anchors (a handle drag: the handle's vertex). */
  dragged: NodeSets;
  /** Press-time vertex sources (a handle drag: node forms) of the dragged shapes, by id. */
  sources: Map<string, Shape>;
}

/** The drag a "node" press starts; `dragged` widens the picks where connected anchors move along. */
export function nodeDrag(shapes: readonly Shape[], hit: AnchorHit, dragged: NodeSets): NodeDrag {
  const anchors = hit.part === 'anchor';
  const moved = anchors ? dragged : new Map([[hit.shapeId, [hit.index]]]);
  const sources = new Map<string, Shape>();
  for (const id of new Set([...moved.keys(), hit.shapeId])) {
    const shape = shapes.find((candidate) => candidate.id === id);
    const source = shape && (anchors ? vertexSource(shape) : nodeForm(shape));
    if (source) sources.set(id, source);
  }
  return { hit, dragged: moved, sources };
}

export interface NodeDragOptions {
  shift: boolean;
  alt: boolean;
  /** The Shift increment of handle directions, in degrees. */
  angleIncrement: number;
  /** Snaps a target point; Alt (bypass) leaves it. Absent, nothing snaps. */
  snap?(point: Point, bypass: boolean): Point;
}

/**
 * The shapes a node drag makes for the pointer's displacement from the press:
 * picked anchors move by it (their target snapped), a handle follows the
 * pointer (snapped, or with Shift turned in steps of the angle increment, the
 * opposite handle mirrored unless Alt). Empty when the drag is back at its
 * press. `angle` is the rounded handle direction to show.
 */
export function dragNodes(drag: NodeDrag, d: Point, options: NodeDragOptions): { edited: Shape[]; angle?: { at: Point; to: Point; degrees: number } } {
  const { hit } = drag;
  const snap = (point: Point) => (options.snap ? options.snap(point, options.alt) : point);
  if (hit.part === 'anchor') {
    const target = snap({ x: hit.point.x + d.x, y: hit.point.y + d.y });
    const moved = { x: target.x - hit.point.x, y: target.y - hit.point.y };
    return { edited: moved.x === 0 && moved.y === 0 ? [] : dragAnchors(drag.sources, drag.dragged, moved) };
  }
  if (d.x === 0 && d.y === 0) return { edited: [] };
  const source = drag.sources.get(hit.shapeId);
  if (!source) throw new Error(ARTWORK_CHANGED);
  const anchor = stageVertices(source)[hit.index]?.anchor ?? hit.point;
  let handle = { x: hit.point.x + d.x, y: hit.point.y + d.y };
  let angle: { at: Point; to: Point; degrees: number } | undefined;
  if (options.shift) {
    const rounded = roundedHandle(anchor, handle, options.angleIncrement);
    handle = rounded.point;
    angle = { at: anchor, to: handle, degrees: rounded.degrees };
  } else {
    handle = snap(handle);
  }
  return { edited: [dragHandle(source, hit.index, hit.part, handle, options.alt)], angle };
}

/** The bent edge for the pointer's displacement (Shift: along its larger axis); nothing when back at the press. */
export function bentEdge(source: Shape, segment: SegmentHit, d: Point, shift: boolean): Shape | undefined {
  const locked = shift ? axisLocked(d) : d;
  return locked.x === 0 && locked.y === 0 ? undefined : bendEdge(source, segment.from, segment.t, locked);
}

/**
 * The picks after a box or lasso: per candidate, the vertices whose scope
 * positions are inside, combined with its current set by the mode; shapes
 * left without picks are dropped.
 */
export function anchorsInside(candidates: readonly Shape[], current: NodeSets, mode: CombineMode, inside: (point: Point) => boolean): NodeSets {
  const sets: NodeSets = new Map(current);
  for (const shape of candidates) {
    if (!hasEditableVertices(shape)) continue;
    const hits = stageVertices(shape)
      .filter((vertex) => inside(vertex.anchor))
      .map((vertex) => vertex.index);
    const combined = combineIndices(sets.get(shape.id) ?? [], hits, mode).sort((a, b) => a - b);
    if (combined.length > 0) sets.set(shape.id, combined);
    else sets.delete(shape.id);
  }
  return sets;
}

/** Whether a point lies in the box of two corners. */
export const inBox =
  (corner: Point, other: Point) =>
  (point: Point): boolean =>
    point.x >= Math.min(corner.x, other.x) && point.x <= Math.max(corner.x, other.x) && point.y >= Math.min(corner.y, other.y) && point.y <= Math.max(corner.y, other.y);

/** The shapes with their picked anchors moved by (dx, dy) scope units. */
export function nudgedAnchors(shapes: readonly Shape[], sets: NodeSets, dx: number, dy: number): Shape[] {
  const sources = new Map<string, Shape>();
  for (const shape of shapes) {
    const source = sets.has(shape.id) ? vertexSource(shape) : undefined;
    if (source) sources.set(shape.id, source);
  }
  return dragAnchors(sources, sets, { x: dx, y: dy });
}

/** The shapes with their picked anchors deleted; a shape that is gone, or too few remaining anchors, refuse. */
export function deletedAnchors(shapes: readonly Shape[], sets: NodeSets): Shape[] {
  return [...sets].map(([id, indices]) => {
    const shape = shapes.find((candidate) => candidate.id === id);
    if (!shape) throw new Error(ARTWORK_CHANGED);
    return deleteAnchors(shape, indices);
  });
}
