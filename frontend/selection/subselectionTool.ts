// The Subselection tool on the stage: a press picks an anchor or handle and
// drags it ("node"), bends an edge of the focused shape ("edge"), inserts an
// anchor on its curve with Alt, or starts a box that picks anchors across
// shapes ("node-marquee"). Drags change the document through the gesture
// pipeline and their release is one step, "Edit vector node" or "Bend vector
// edge", after the document is validated.
import { signal, type Signal } from '@preact/signals';
import { applyEdit, completeMergeEdit, installGestureChange, mutatedDocument, restoreGestureDocument } from '../document/editPipeline';
import type { EditorStore, NodeSelection } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Layer, Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { liveSpansAtEndpoint, sampleEndpointSpans } from './liveSpanProof';
import { hitTestShape, hitTestShapePart } from '../geometry/hitTesting';
import { normalizeShapeBounds, stageBounds } from '../geometry/shapeBounds';
import { ringsClose } from '../geometry/shapeKinds/shapeKindTable';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { dragPressureHandle, editableBrushStroke, pressureHandle } from '../geometry/brushGeometry';
import type { BeginGesture, GestureBehaviour, StageGesture, StagePress } from '../tools/stageGestures';
import type { SnapRequest } from '../tools/snapping';
import { hitAnchor, hitSegment, stageVertices, type AnchorHit, type SegmentHit, type ToScreen } from './anchorGeometry';
import { anchorPress, anchorsInside, bentEdge, dragNodes, inBox, nodeDrag, type NodeDrag } from './anchorEditing';
import { hasEditableVertices } from '../geometry/vertexSource';
import { currentKeyShapes, hitTestStore, pickArtwork } from './selectionCommands';
import { paintRegionOf } from './selectionState';
import { editableInScope, expandToUnits, inGroupScope } from './selectionModel';
import { nodeForm } from './nodeEdits';
import { nodeSelectionOf, nodeSetsOf, toggleNode, type CombineMode, type NodeSets } from './nodeSets';
import { floatPendingSelection } from './pendingMerges';

export const EDIT_NODE_LABEL = 'Edit vector node';
export const BEND_EDGE_LABEL = 'Bend vector edge';
export const INSERT_ON_CURVE_LABEL = 'Insert anchor on curve';
export const CONNECTED_LIMIT = 'Connected anchor work limit reached.';
export const BRUSH_WIDTH_LABEL = 'Edit brush width';
/** Brush width handle radius, in screen pixels. */
const BRUSH_HANDLE_RADIUS = 8;

/** The width handle of the focused Brush stroke's chosen sample, in stage space, with the sample itself. */
export function brushWidthHandle(shape: Shape | undefined, sample: number): { index: number; at: Point; handle: Point } | undefined {
  if (!shape || shape.kind !== 'brush' || (shape.points?.length ?? 0) === 0) return undefined;
  const index = Math.min(Math.max(Math.round(sample) - 1, 0), shape.points.length - 1);
  const m = shapeMatrix(shape);
  const local = pressureHandle(editableBrushStroke(shape), index);
  return { index, at: applyMatrix(m, shape.points[index]), handle: applyMatrix(m, local) };
}

/** What the tool reads from the window. */
export interface SubselectionHost {
  /** Document (stage) point to canvas pixels under the current view. */
  toScreen(): ToScreen;
  zoom(): number;
  /** The Shift increment of handle directions, in degrees. */
  angleIncrement(): number;
  snap(point: Point, bypass: boolean, request: SnapRequest): Point;
  /** The 1-based Brush pressure sample whose width handle is shown ("Sample"). */
  brushSample?(): number;
}

/** What the node overlay shows beside the document: the marquee box and the handle angle. */
export interface SubselectionView {
  marquee: Signal<{ from: Point; to: Point } | null>;
  angle: Signal<{ at: Point; to: Point; degrees: number } | null>;
}

export function createSubselectionView(): SubselectionView {
  return { marquee: signal(null), angle: signal(null) };
}

export function activeLayer(store: EditorStore): Layer | undefined {
  const state = store.state;
  return state.document.value.layers.find((layer) => layer.id === state.activeLayerId.value);
}

/** The shapes of the active layer's key at the current frame. */
export function currentShapes(store: EditorStore): readonly Shape[] {
  const layer = activeLayer(store);
  return layer && layer.keys.length > 0 ? currentKeyShapes(store) : [];
}

/** The Subselection's candidates: in-scope editable shapes with vertices, from the top down. */
export function anchorCandidates(store: EditorStore): Shape[] {
  const scope = store.state.groupScope.value;
  return currentShapes(store)
    .filter((shape) => editableInScope(shape, scope) && hasEditableVertices(shape))
    .reverse();
}

/** The focused shape: the node selection's owner when it is selected, else the selected shape. */
export function focusedShape(store: EditorStore): Shape | undefined {
  const state = store.state;
  const shapes = currentShapes(store);
  const byId = (id: string) => shapes.find((shape) => shape.id === id);
  const owner = state.nodeSelection.value?.shapeId;
  if (owner && state.selection.value.includes(owner)) return byId(owner);
  for (const id of state.selection.value) {
    const shape = byId(id);
    if (shape && hasEditableVertices(shape)) return shape;
  }
  return undefined;
}

/** Installs the node selection together with the object selection of the shapes it names. */
export function pickNodes(store: EditorStore, nodes: NodeSelection | null): void {
  const ids = [...nodeSetsOf(nodes).keys()];
  if (nodes && !ids.includes(nodes.shapeId)) ids.unshift(nodes.shapeId);
  const kept = store.state.selection.value;
  const same = ids.length === kept.length && ids.every((id) => kept.includes(id));
  setSelection(store, same ? kept : ids, nodes);
}

/** Replaces shapes of the active key by id (a mutation of the draft). */
export function replaceShapes(layerId: string, frame: number, edited: readonly Shape[], normalize = false) {
  return (draft: Project) => {
    const layer = draft.layers.find((candidate) => candidate.id === layerId);
    if (!layer) return;
    const key = keyAtFrame(layer, frame);
    for (const shape of edited) {
      const index = key.shapes.findIndex((candidate) => candidate.id === shape.id);
      if (index < 0) continue;
      const copy = structuredClone(shape);
      if (normalize) normalizeShapeBounds(copy);
      key.shapes[index] = copy;
    }
  };
}

const coincident = (a: Point, b: Point) => {
  const tolerance = Math.max(1e-7, 64 * Number.EPSILON * Math.max(Math.abs(a.x), Math.abs(a.y), Math.abs(b.x), Math.abs(b.y)));
  return Math.abs(a.x - b.x) <= tolerance && Math.abs(a.y - b.y) <= tolerance;
};

const sameGroups = (a: Shape, b: Shape) => (a.groups ?? []).join('\u0000') === (b.groups ?? []).join('\u0000');

/**
 * On merge layers the dragged anchors take along the coincident first or last
 * anchor of a closed path and the coincident anchors of other strokes of the
 * same group, so that connected strokes stay joined.
 */
export function connectedAnchorSets(shapes: readonly Shape[], sets: NodeSets, limit = 1_000_000): NodeSets {
  const result: NodeSets = new Map([...sets].map(([id, indices]) => [id, [...indices]]));
  const dragged: { shape: Shape; point: Point }[] = [];
  for (const [id, indices] of sets) {
    const shape = shapes.find((candidate) => candidate.id === id);
    if (!shape) continue;
    const vertices = stageVertices(shape);
    for (const index of indices) if (vertices[index]) dragged.push({ shape, point: vertices[index].anchor });
    if (shape.closed === true && vertices.length > 1) {
      const last = vertices.length - 1;
      const set = result.get(id)!;
      if (coincident(vertices[0].anchor, vertices[last].anchor)) {
        if (set.includes(0) && !set.includes(last)) set.push(last);
        if (set.includes(last) && !set.includes(0)) set.push(0);
      }
    }
  }
  let work = 0;
  for (const other of shapes) {
    if (other.strokeWidth <= 0 || !hasEditableVertices(other)) continue;
    const vertices = stageVertices(other);
    for (const { shape, point } of dragged) {
      if (shape.id === other.id || !sameGroups(shape, other)) continue;
      work += vertices.length;
      if (work > limit) throw new Error(CONNECTED_LIMIT);
      for (const vertex of vertices) {
        if (!coincident(vertex.anchor, point)) continue;
        const set = result.get(other.id) ?? [];
        if (!set.includes(vertex.index)) set.push(vertex.index);
        result.set(other.id, set);
      }
    }
  }
  return result;
}

const overlaps = (a: Shape, b: Shape) => {
  const p = stageBounds(a);
  const q = stageBounds(b);
  return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
};

/** Other strokes of the key that touch (overlap) an edited shape. */
function touchesOtherStrokes(shapes: readonly Shape[], edited: readonly string[]): boolean {
  const mine = shapes.filter((shape) => edited.includes(shape.id));
  return shapes.some((other) => other.strokeWidth > 0 && !edited.includes(other.id) && mine.some((shape) => overlaps(shape, other)));
}

/**
 * Records a released node edit. On a merge layer an edit of several strokes,
 * or of strokes that other strokes touch, keeps the edited shapes floating
 * as a pending completion of kind "node-edit"; otherwise the key is
 * normalised as any merge edit.
 */
export function commitNodeEdit(store: EditorStore, before: Project, label: string, layerId: string, frame: number, edited: readonly string[]): void {
  const layer = store.state.document.value.layers.find((candidate) => candidate.id === layerId);
  if (!layer || layer.drawingMode !== 'merge') {
    completeMergeEdit(store, before, label);
    return;
  }
  const shapes = keyAtFrame(layer, frame).shapes;
  const present = edited.filter((id) => shapes.some((shape) => shape.id === id));
  if (present.length < 2 && !touchesOtherStrokes(shapes, present)) {
    completeMergeEdit(store, before, label);
    return;
  }
  // The edited strokes float on top of the key's paint until they are dropped into it.
  const after = mutatedDocument(store.state.document.value, (draft) => {
    const target = draft.layers.find((candidate) => candidate.id === layerId);
    if (!target) return;
    const key = keyAtFrame(target, frame);
    key.shapes = [...key.shapes.filter((shape) => !present.includes(shape.id)), ...key.shapes.filter((shape) => present.includes(shape.id))];
  });
  // The released change is recorded as it is, without the merge normalisation.
  restoreGestureDocument(store, before);
  const revision = store.state.revision.value;
  applyEdit(store, label, () => after, true);
  if (store.state.revision.value === revision) return;
  floatPendingSelection(store, layerId, frame, { kind: 'node-edit', selected: [...store.state.selection.value], edited: present });
}

/** Anchor radius of the Selection tool's direct reshape, in screen pixels. */
const DIRECT_ANCHOR_RADIUS = 5;

/** A stroke the Selection tool reshapes directly: a line, path, open Bezier or unfilled shape with a stroke. */
function reshapeableStroke(shape: Shape): boolean {
  if (shape.strokeWidth <= 0 || !hasEditableVertices(shape) || shape.kind === 'brush') return false;
  return shape.kind === 'line' || shape.kind === 'path' || (shape.kind === 'bezier' && shape.closed !== true) || shape.fillEnabled === false;
}

/** Some anchor of the stroke lies on a fill of the key: the stroke bounds paint. */
function sharesPaintWithFills(shapes: readonly Shape[], stroke: Shape, tolerance: number): boolean {
  const anchors = stageVertices(stroke).map((vertex) => vertex.anchor);
  return shapes.some(
    (other) =>
      other.id !== stroke.id &&
      other.fillEnabled !== false &&
      hasEditableVertices(other) &&
      ringsClose(other) &&
      anchors.some((point) => hitTestShape({ ...other, strokeWidth: 0 }, point, tolerance)),
  );
}

/**
 * While a node drag edits a key where a live motion span starts or ends, the
 * edited document must stay valid and the span must still sample: each move
 * validates the document and samples the span once at its middle frame.
 */
export function proveLiveSpans(store: EditorStore, layerId: string, frame: number): void {
  const document = store.state.document.value;
  if (liveSpansAtEndpoint(document, layerId, frame).length === 0) return;
  validateProject(document);
  sampleEndpointSpans(document, layerId, frame);
}

interface NodeData extends Record<string, unknown> {
  layerId: string;
  frame: number;
  nodes: NodeSelection | null;
  previous: NodeSelection | null;
  previousSelection: readonly string[];
  /** The key's shapes at the press, by id. */
  originals: Map<string, Shape>;
  /** Ids of the shapes the release records as edited. */
  edited?: string[];
  /** A reshape started with the Selection tool: the picked anchors are cleared after its release. */
  direct?: boolean;
}

interface AnchorDragData extends NodeData, NodeDrag {
  snapLines: SnapRequest;
}

interface EdgeData extends NodeData {
  source: Shape;
  segment: SegmentHit;
}

interface BrushWidthData extends NodeData {
  stroke: Shape;
  index: number;
}

interface MarqueeData extends Record<string, unknown> {
  mode: CombineMode;
  sets: NodeSets;
  focus: string | undefined;
}

export function createSubselectionTool(host: SubselectionHost, view: SubselectionView) {
  const restore = (store: EditorStore, data: NodeData) => setSelection(store, data.previousSelection, data.previous);

  const validatedRelease = (store: EditorStore, data: NodeData, edited: readonly string[], label: string) => {
    // Edited shapes get their bounds recomputed; a shape that came back to its press-time form stays as it was.
    const shapes = currentShapes(store).filter((shape) => edited.includes(shape.id) && JSON.stringify(shape) !== JSON.stringify(data.originals.get(shape.id)));
    if (shapes.length > 0) installGestureChange(store, replaceShapes(data.layerId, data.frame, shapes, true));
    try {
      validateProject(store.state.document.value);
    } catch (error) {
      restore(store, data);
      throw error;
    }
    view.angle.value = null;
    data.edited = shapes.map((shape) => shape.id);
    return label;
  };

  const commit = (store: EditorStore) => (gesture: StageGesture, label: string) => {
    const data = gesture.data as NodeData;
    commitNodeEdit(store, gesture.before, label, data.layerId, data.frame, data.edited ?? []);
    if (data.direct) setSelection(store, store.state.selection.value, null);
  };

  const anchorBehaviour = (store: EditorStore): GestureBehaviour => ({
    move(gesture, point, event) {
      const data = gesture.data as AnchorDragData;
      const d = { x: point.x - gesture.start.x, y: point.y - gesture.start.y };
      const { edited, angle } = dragNodes(data, d, {
        shift: event.shiftKey,
        alt: event.altKey,
        angleIncrement: host.angleIncrement(),
        snap: (target, bypass) => host.snap(target, bypass, data.snapLines),
      });
      view.angle.value = angle ?? null;
      // Back at the press: the shapes as they were.
      const shapes = edited.length > 0 ? edited : [...data.sources.keys()].map((id) => data.originals.get(id)!);
      installGestureChange(store, replaceShapes(data.layerId, data.frame, shapes));
      proveLiveSpans(store, data.layerId, data.frame);
    },
    release(gesture) {
      const data = gesture.data as AnchorDragData;
      return validatedRelease(store, data, [...data.dragged.keys(), data.hit.shapeId], EDIT_NODE_LABEL);
    },
    cancel(gesture) {
      view.angle.value = null;
      restore(store, gesture.data as NodeData);
    },
    commit: commit(store),
  });

  const edgeBehaviour = (store: EditorStore): GestureBehaviour => ({
    move(gesture, point, event) {
      const data = gesture.data as EdgeData;
      const d = { x: point.x - gesture.start.x, y: point.y - gesture.start.y };
      const edited = bentEdge(data.source, data.segment, d, event.shiftKey) ?? data.originals.get(data.source.id)!;
      installGestureChange(store, replaceShapes(data.layerId, data.frame, [edited]));
      proveLiveSpans(store, data.layerId, data.frame);
    },
    release(gesture) {
      const data = gesture.data as EdgeData;
      return validatedRelease(store, data, [data.source.id], BEND_EDGE_LABEL);
    },
    cancel(gesture) {
      restore(store, gesture.data as NodeData);
    },
    commit: commit(store),
  });

  const brushWidthBehaviour = (store: EditorStore): GestureBehaviour => ({
    move(gesture, point) {
      const data = gesture.data as BrushWidthData;
      const local = applyInverseMatrix(shapeMatrix(data.stroke), point);
      if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) return;
      installGestureChange(store, replaceShapes(data.layerId, data.frame, [dragPressureHandle(data.stroke, data.index, local)]));
    },
    release(gesture) {
      const data = gesture.data as BrushWidthData;
      return validatedRelease(store, data, [data.stroke.id], BRUSH_WIDTH_LABEL);
    },
    cancel(gesture) {
      restore(store, gesture.data as NodeData);
    },
  });

  const marqueeBehaviour = (store: EditorStore): GestureBehaviour => ({
    move(gesture, point) {
      view.marquee.value = { from: gesture.start, to: point };
    },
    release(gesture, point) {
      view.marquee.value = null;
      const data = gesture.data as MarqueeData;
      const slack = 1 / host.zoom();
      const tiny = Math.abs(point.x - gesture.start.x) <= slack && Math.abs(point.y - gesture.start.y) <= slack;
      if (tiny && data.mode === 'replace') {
        const shape = pickArtwork(store, point, host.zoom());
        setSelection(store, shape ? expandToUnits(currentKeyShapes(store), [shape.id], store.state.groupScope.value) : []);
        return;
      }
      const sets = anchorsInside(anchorCandidates(store), data.sets, data.mode, inBox(gesture.start, point));
      const focus = data.focus && sets.has(data.focus) ? data.focus : sets.keys().next().value;
      pickNodes(store, nodeSelectionOf(sets, focus));
    },
    cancel() {
      view.marquee.value = null;
    },
  });

  const baseData = (store: EditorStore, layer: Layer): NodeData => {
    const state = store.state;
    const originals = new Map(currentShapes(store).map((shape) => [shape.id, shape]));
    const previous = state.nodeSelection.value;
    return { layerId: layer.id, frame: state.frame.value, nodes: previous, previous, previousSelection: state.selection.value, originals };
  };

  /** Starts dragging the hit anchor (with the node sets) or handle. */
  const startNodeDrag = (store: EditorStore, layer: Layer, hit: AnchorHit, sets: NodeSets, begin: BeginGesture, direct = false) => {
    const base = baseData(store, layer);
    const nodes = nodeSelectionOf(sets, hit.shapeId, { index: hit.index, part: hit.part });
    pickNodes(store, nodes);
    const shapes = currentShapes(store);
    const drag = nodeDrag(shapes, hit, hit.part === 'anchor' && layer.drawingMode === 'merge' ? connectedAnchorSets(shapes, sets) : sets);
    // The shape's other anchors (as at the press) are snap candidates; the edited shapes are not.
    const own = stageVertices(drag.sources.get(hit.shapeId)!).filter((vertex) => !(drag.dragged.get(hit.shapeId) ?? []).includes(vertex.index) || hit.part !== 'anchor');
    const snapLines: SnapRequest = { skip: new Set(drag.sources.keys()), anchors: true, extraAnchors: own.map((vertex) => vertex.anchor) };
    const data: AnchorDragData = { ...base, nodes, ...drag, snapLines, direct };
    begin('node', anchorBehaviour(store), data);
  };

  /** Starts bending the segment of the shape after vertex `from`, its two end anchors picked. */
  const startEdge = (store: EditorStore, layer: Layer, shape: Shape, segment: SegmentHit, begin: BeginGesture, direct = false) => {
    const source = nodeForm(shape);
    if (!source) return false;
    const base = baseData(store, layer);
    const nodes = nodeSelectionOf(new Map([[shape.id, [segment.from, segment.to]]]), shape.id);
    pickNodes(store, nodes);
    const data: EdgeData = { ...base, nodes, source, segment, direct };
    begin('edge', edgeBehaviour(store), data);
    return true;
  };

  /** The press step of the Subselection tool; answers true when it took the press. */
  function press(current: StagePress, begin: BeginGesture): boolean {
    const store = current.store;
    const state = store.state;
    const layer = activeLayer(store);
    if (!layer || !layer.visible || layer.locked || layer.keys.length === 0) return false;
    const event = current.event;
    const toScreen = host.toScreen();
    const q = toScreen(current.point);
    const candidates = anchorCandidates(store);
    const focus = focusedShape(store);
    const previous = state.nodeSelection.value;
    // The width handle of a focused Brush stroke's chosen sample.
    const width = host.brushSample ? brushWidthHandle(focus, host.brushSample()) : undefined;
    const grip = width && toScreen(width.handle);
    if (width && focus && grip && Math.sqrt((grip.x - q.x) ** 2 + (grip.y - q.y) ** 2) <= BRUSH_HANDLE_RADIUS) {
      const data: BrushWidthData = { ...baseData(store, layer), stroke: editableBrushStroke(focus), index: width.index };
      begin('brush-width', brushWidthBehaviour(store), data);
      return true;
    }
    const scope = {
      shapes: currentShapes(store).filter((shape) => inGroupScope(shape, state.groupScope.value)),
      candidates,
      focus,
      picked: nodeSetsOf(previous),
      toScreen,
      zoom: host.zoom(),
    };
    const pressed = anchorPress(scope, current.point, q, { shift: event.shiftKey, alt: event.altKey, command: event.ctrlKey || event.metaKey });
    switch (pressed.kind) {
      case 'toggle':
        pickNodes(store, toggleNode(previous, pressed.hit.shapeId, pressed.hit.index));
        return true;
      case 'node':
        startNodeDrag(store, layer, pressed.hit, pressed.sets, begin);
        return true;
      case 'insert': {
        const { focus: shape, inserted } = pressed;
        if (inserted && applyEdit(store, INSERT_ON_CURVE_LABEL, replaceShapes(layer.id, state.frame.value, [inserted.shape], true))) {
          pickNodes(store, nodeSelectionOf(new Map([[shape.id, [inserted.index]]]), shape.id, { index: inserted.index, part: 'anchor' }));
        }
        return true;
      }
      case 'edge':
        startEdge(store, layer, pressed.focus, pressed.segment, begin);
        return true;
    }
    // A box that picks anchors.
    const data: MarqueeData = { mode: pressed.mode, sets: scope.picked, focus: previous?.shapeId };
    view.marquee.value = { from: current.point, to: current.point };
    begin('node-marquee', marqueeBehaviour(store), data);
    return true;
  }

  /**
   * The Selection tool's direct reshape on a merge layer: a press without
   * modifiers on the stroke of an unselected line, path, open Bezier or
   * unfilled shape that shares paint with fills of the layer drags the anchor
   * within 5 pixels, else bends the edge within 7 pixels. Answers whether it
   * took the press.
   */
  function directReshape(current: StagePress, begin: BeginGesture): boolean {
    const store = current.store;
    const event = current.event;
    if (current.tool !== 'select' || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return false;
    const layer = activeLayer(store);
    if (!layer || layer.drawingMode !== 'merge' || !layer.visible || layer.locked || layer.keys.length === 0 || paintRegionOf(store).value) return false;
    const tolerance = 4 / host.zoom();
    const hit = hitTestStore(store, current.point, true, tolerance, true);
    if (!hit || hit.layer.id !== layer.id || store.state.selection.value.includes(hit.shape.id)) return false;
    const shape = hit.shape;
    if (!reshapeableStroke(shape) || hitTestShapePart(shape, current.point, tolerance) !== 'stroke') return false;
    if (!sharesPaintWithFills(currentShapes(store), shape, tolerance)) return false;
    const toScreen = host.toScreen();
    const q = toScreen(current.point);
    const anchor = hitAnchor([shape], toScreen, q, undefined, DIRECT_ANCHOR_RADIUS);
    if (anchor) {
      startNodeDrag(store, layer, anchor, new Map([[shape.id, [anchor.index]]]), begin, true);
      return true;
    }
    const segment = hitSegment(shape, toScreen, q);
    return segment !== undefined && startEdge(store, layer, shape, segment, begin, true);
  }

  return { press, directReshape };
}
