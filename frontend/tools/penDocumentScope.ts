// The Pen on the stage draws on the document's active layer at the current
// frame: a new path is queued as a "shape" job (one undo step, merged on
// merge layers), a continued path replaces its original in the key as the
// step "Continue Bezier path" while its editing context holds, and anchor
// edits of the selected path are steps of the edit pipeline.
import type { Signal } from '@preact/signals';
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Layer, Point, Shape } from '../document/records';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import type { DrawingJob } from './drawingJobQueue';
import type { PenScope } from './penCore';
import { PEN_ANCHOR_LIMIT, penSnapsTo } from './penGeometry';
import { showsLiveSampledArtwork } from './snapping';
import type { ToolId } from './toolTable';
import type { ToolState } from './toolState';

export const PEN_ANCHOR_LIMIT_REACHED = 'Path reached the 100,000 anchor limit. Finish this path before drawing another.';

/** "Smooth anchors on finish": window lifetime, off at start. */
export interface PenOptions {
  smoothOnFinish: Signal<boolean>;
}

export interface PenToolHost {
  store(): EditorStore;
  tools: ToolState;
  options: PenOptions;
  zoom(): number;
  /** The Shift increment in degrees (45 by default). */
  angleIncrement(): number;
  /** The ordinary snap of a stage point; Alt bypasses it. */
  snapPoint?(point: Point, alt: boolean): Point;
  /** "Snap to objects" and the snap distance in screen pixels. */
  snapObjects(): boolean;
  snapDistance(): number;
  removeCoveredStrokes(): boolean;
  queue(job: DrawingJob): void;
  queued(): boolean;
  /** Busy apart from queued drawing jobs. */
  working(): boolean;
  gestureActive(): boolean;
  cancelGesture(): void;
  chooseTool(tool: ToolId): void;
  focusStage(): void;
  /** The path is open or closed: the shell's "Pen path" work flag. */
  setOpen(open: boolean): void;
  changed(): void;
}

/** The editing context of a continued path: it holds while the same store, layer, frame and revision are current. */
export interface DocumentContinuation {
  store: EditorStore;
  layerId: string;
  frame: number;
  revision: number;
}

const layerOf = (store: EditorStore, id: string): Layer | undefined => store.state.document.value.layers.find((layer) => layer.id === id);

const drawableLayer = (layer: Layer | undefined): layer is Layer => layer !== undefined && layer.visible && !layer.locked;

const inMotionSpan = (layer: Layer, frame: number) =>
  [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])].some((span) => frame > span.start && frame < span.end);

/** The frame's shapes of visible layers, topmost first. */
function visibleShapesTopFirst(store: EditorStore): Shape[] {
  const state = store.state;
  const found: Shape[] = [];
  for (const layer of state.document.value.layers) {
    if (!layer.visible || layer.guideLayer) continue;
    found.push(...keyAtFrame(layer, state.frame.value).shapes);
  }
  // Layers are listed bottom to top and shapes bottom to top within a key.
  return found.reverse();
}

/** The single selected shape on the active layer, with its layer. */
function selectedPath(store: EditorStore): { shape: Shape; layer: Layer } | undefined {
  const state = store.state;
  const selection = state.selection.value;
  if (selection.length !== 1) return undefined;
  const layer = layerOf(store, state.activeLayerId.value);
  if (!layer) return undefined;
  const shape = keyAtFrame(layer, state.frame.value).shapes.find((candidate) => candidate.id === selection[0]);
  return shape ? { shape, layer } : undefined;
}

/** Shapes whose outlines the Pen snaps to: the group scope's on visible layers, leaving out what has no outline to meet. */
function snapCandidates(store: EditorStore): Shape[] {
  const state = store.state;
  const project = state.document.value;
  const frame = state.frame.value;
  const scope = state.groupScope.value;
  const masked = new Set((project.layerMasks ?? []).flatMap((mask) => [mask.maskLayerId, ...mask.layerIds]));
  const found: Shape[] = [];
  for (const layer of project.layers) {
    if (!layer.visible || masked.has(layer.id) || showsLiveSampledArtwork(layer, frame)) continue;
    for (const shape of keyAtFrame(layer, frame).shapes) {
      if (scope.every((group, index) => shape.groups?.[index] === group) && penSnapsTo(shape)) found.push(shape);
    }
  }
  return found;
}

export function documentPenScope(host: PenToolHost): PenScope<DocumentContinuation> {
  const store = () => host.store();
  const activeLayer = () => layerOf(store(), store().state.activeLayerId.value);
  const objectLayer = (layer: Layer | undefined): layer is Layer => drawableLayer(layer) && layer.drawingMode !== 'merge';
  return {
    zoom: () => host.zoom(),
    angleIncrement: () => host.angleIncrement(),
    newPaint: () => ({ fill: host.tools.fill.value, stroke: host.tools.stroke.value, strokeWidth: host.tools.shapeStrokeWidth.value }),
    anchorLimit: { count: PEN_ANCHOR_LIMIT, sentence: PEN_ANCHOR_LIMIT_REACHED },
    drawable: () => drawableLayer(activeLayer()),
    shapesTopFirst: () => visibleShapesTopFirst(store()),
    selectedPath: () => selectedPath(store())?.shape,
    anchorsEditable(shape) {
      const selected = selectedPath(store());
      const frame = store().state.frame.value;
      if (selected?.shape.id !== shape.id) return false;
      const { layer } = selected;
      return objectLayer(layer) && !showsLiveSampledArtwork(layer, frame) && !host.queued() && !inMotionSpan(layer, frame);
    },
    editPath(shape, label, change) {
      const layerId = selectedPath(store())?.layer.id;
      const frame = store().state.frame.value;
      applyEdit(store(), label, (draft) => {
        const layer = draft.layers.find((candidate) => candidate.id === layerId);
        const target = layer && keyAtFrame(layer, frame).shapes.find((candidate) => candidate.id === shape.id);
        if (target) change(target);
      });
    },
    snapObjects: () => host.snapObjects(),
    snapDistance: () => host.snapDistance(),
    snapCandidates: () => snapCandidates(store()),
    snapPoint: host.snapPoint ? (point) => host.snapPoint!(point, false) : undefined,
    smoothOnFinish: () => host.options.smoothOnFinish.value,
    commitPath(shape) {
      if (shape.closed && host.tools.noStroke.value) shape.strokeWidth = 0;
      normalizeShapeBounds(shape);
      host.queue({ kind: 'shape', shape, removeCoveredStrokes: host.removeCoveredStrokes(), smoothPen: host.options.smoothOnFinish.value });
      return true;
    },
    takeContinuation() {
      const layer = activeLayer();
      if (!objectLayer(layer)) return null;
      const state = store().state;
      return { store: store(), layerId: layer.id, frame: state.frame.value, revision: state.revision.value };
    },
    continuationValid(context) {
      const current = store();
      const state = current.state;
      return (
        current === context.store &&
        state.activeLayerId.value === context.layerId &&
        state.frame.value === context.frame &&
        state.revision.value === context.revision &&
        objectLayer(layerOf(current, context.layerId))
      );
    },
    replacePath(context, shape) {
      const target = context.store;
      // Selected before the edit: a merge layer records the step when its
      // merge completion answers, while this selection still holds.
      const previous = target.state.selection.value;
      setSelection(target, [shape.id]);
      const applied = applyEdit(target, 'Continue Bezier path', (draft) => {
        const layer = draft.layers.find((candidate) => candidate.id === context.layerId);
        if (!layer) return;
        const key = keyAtFrame(layer, context.frame);
        const at = key.shapes.findIndex((candidate) => candidate.id === shape.id);
        if (at >= 0) key.shapes[at] = shape;
      });
      if (!applied) setSelection(target, previous);
      // A refused step leaves the original path as it was; the continuation is not kept open.
      return true;
    },
    status: (text, context) => setStatus(context?.store ?? store(), text),
    alert: (text) => setStatus(store(), text),
    clearSelection() {
      if (store().state.selection.value.length > 0) setSelection(store(), []);
    },
    busy: () => host.working(),
    queued: () => host.queued(),
    gestureActive: () => host.gestureActive(),
    cancelGesture: () => host.cancelGesture(),
    chooseTool: () => host.chooseTool('pen'),
    focus: () => host.focusStage(),
    setOpen(open) {
      host.setOpen(open);
      host.changed();
    },
  };
}
