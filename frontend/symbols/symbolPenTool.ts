// The Pen of the symbol artwork editor: the main editor's Pen gesture over
// the artwork list in definition coordinates. While a path is open the model
// refuses every other edit; a finished path or an anchor edit is one local
// step, and a path the parent refuses stays open so that nothing drawn is
// lost. A symbol path holds at most 4096 anchors. The main Pen's settings
// apply: Snap to objects with its distance, the Shift increment, and
// "Smooth anchors on finish".
import { smoothOrStraighten } from '../geometry/nodeEditing';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { paintShapeAnchors } from '../selection/nodeOverlay';
import { createPenCore, PEN_CONTINUATION_CHANGED, type PenDrag, type PenPointer, type PenScope } from '../tools/penCore';
import { penSnapsTo } from '../tools/penGeometry';
import { createPenOptions, penActionCursor, type PenOptions } from '../tools/penTool';
import type { Shape } from '../document/records';
import { matrixZoom, type SymbolCanvasTool, type SymbolPointer, type SymbolToolView } from './symbolCanvasTool';
import type { SymbolArtworkModel } from './symbolArtworkModel';

export const SYMBOL_PEN_ANCHOR_LIMIT = 4096;
export const SYMBOL_PEN_LIMIT_REACHED = 'Finish this path before adding more than 4096 anchors.';

/** The paint a new path takes. */
export interface SymbolPenPaint {
  fill: string;
  stroke: string;
  lineWidth: number;
}

export interface SymbolPenTool extends SymbolCanvasTool {
  /** Ends the open path: kept as one step when it has two anchors or more, else dropped. */
  finish(closed?: boolean): void;
}

/** The main Pen's settings the symbol Pen follows: "Smooth anchors on finish", Snap to objects with the snap distance in screen pixels, and the Shift increment in degrees (45 when absent). */
export interface SymbolPenSettings {
  options: PenOptions;
  snap(): { objects: boolean; distance: number; increment?: number };
}

const unsnapped: SymbolPenSettings = { options: createPenOptions(), snap: () => ({ objects: false, distance: 0 }) };

/** The canvas's zoom at the last pointer event, and the new anchor's drag until the release. */
interface PenView {
  zoom: number;
  drag: PenDrag | null;
}

/** The artwork list as the Pen's scope; a continuation remembers the continued shape's id. */
function artworkPenScope(model: SymbolArtworkModel, paint: () => SymbolPenPaint, settings: SymbolPenSettings, view: PenView): PenScope<string> {
  const artwork = () => model.artwork.peek();
  return {
    path: model.penPath,
    zoom: () => view.zoom,
    angleIncrement: () => settings.snap().increment ?? 45,
    newPaint() {
      const drawing = paint();
      return { fill: drawing.fill, stroke: drawing.stroke, strokeWidth: drawing.lineWidth };
    },
    anchorLimit: { count: SYMBOL_PEN_ANCHOR_LIMIT, sentence: SYMBOL_PEN_LIMIT_REACHED },
    drawable: () => true,
    shapesTopFirst: () => [...artwork()].reverse(),
    selectedPath: () => artwork().find((shape) => shape.id === model.selected.peek()),
    anchorsEditable: () => true,
    editPath(shape, _label, change) {
      model.edit((next) => {
        change(next.find((candidate) => candidate.id === shape.id)!);
        return { artwork: next };
      });
    },
    snapObjects: () => settings.snap().objects,
    snapDistance: () => settings.snap().distance,
    snapCandidates: () => artwork().filter(penSnapsTo),
    smoothOnFinish: () => settings.options.smoothOnFinish.peek(),
    commitPath(shape) {
      if (settings.options.smoothOnFinish.peek()) smoothOrStraighten(shape);
      normalizeShapeBounds(shape);
      return model.add(shape);
    },
    takeContinuation: (shape) => shape.id,
    continuationValid: (id) => artwork().some((shape) => shape.id === id),
    replacePath(id, shape) {
      const done = model.edit((next) => {
        const at = next.findIndex((candidate) => candidate.id === id);
        if (at < 0) throw new Error(PEN_CONTINUATION_CHANGED);
        next[at] = shape;
        return { artwork: next, selected: shape.id };
      });
      // A path whose original is gone cannot be kept open.
      return done || model.message.peek() === PEN_CONTINUATION_CHANGED;
    },
    status(text) {
      model.notice.value = text;
      model.message.value = '';
    },
    alert(text) {
      model.message.value = text;
    },
    clearSelection() {
      if (model.selected.peek()) model.selected.value = '';
    },
    // The editor's own pending work keeps the Pen from starting a path (see the press).
    busy: () => false,
    queued: () => false,
    gestureActive: () => view.drag !== null,
    cancelGesture() {
      view.drag = null;
    },
    setOpen(open) {
      // The Pen's lines belong to the open path; its later reports come after this.
      if (!open) model.notice.value = '';
    },
  };
}

export function createSymbolPenTool(model: SymbolArtworkModel, paint: () => SymbolPenPaint, settings: SymbolPenSettings = unsnapped): SymbolPenTool {
  const view: PenView = { zoom: 1, drag: null };
  const core = createPenCore(artworkPenScope(model, paint, settings, view));
  /** Whether the last hover showed the next segment's preview. */
  let previewed = false;

  const pointerOf = (pointer: SymbolPointer, toolView: SymbolToolView): PenPointer => {
    view.zoom = matrixZoom(toolView.matrix);
    return { point: pointer.point, shift: pointer.shift, alt: pointer.alt, command: pointer.command };
  };
  const endDrag = () => {
    view.drag = null;
  };

  function press(pointer: SymbolPointer, toolView: SymbolToolView): boolean {
    endDrag();
    const penPointer = pointerOf(pointer, toolView);
    if (!core.path.peek() && (model.working || model.simplifying.peek() || model.text.peek())) return false;
    if (core.shortcut(penPointer)) return false;
    view.drag = core.press(penPointer);
    return view.drag !== null;
  }

  function hover(pointer: SymbolPointer, toolView: SymbolToolView): boolean {
    const before = core.hoverAction.peek();
    core.hoverMove(pointerOf(pointer, toolView));
    const repaint = previewed || core.path.peek() !== null || core.hoverAction.peek() !== before;
    previewed = core.path.peek() !== null;
    return repaint;
  }

  function shown(artwork: readonly Shape[]): readonly Shape[] {
    const open = core.path.peek();
    if (!open || (open.nodes?.length ?? 0) === 0) return artwork;
    if (core.continuing()) return artwork.map((shape) => (shape.id === open.id ? open : shape));
    return [...artwork, open];
  }

  /** The open path's anchors and the last one's handles, and the next segment from the last anchor, bent by its outgoing handle, to the pointer. */
  function paintMarks(context: Parameters<SymbolCanvasTool['paint']>[0], toolView: SymbolToolView): void {
    const open = core.path.peek();
    if (!open || (open.nodes?.length ?? 0) === 0) return;
    const m = toolView.matrix;
    const pixel = 1 / matrixZoom(m);
    context.save();
    context.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    context.lineWidth = pixel;
    paintShapeAnchors({ context, pixelSize: pixel }, open, new Set([open.nodes!.length - 1]), true);
    const pointer = core.hover.peek();
    if (pointer && !view.drag && open.closed !== true) {
      const shape = shapeMatrix(open);
      const last = open.nodes![open.nodes!.length - 1];
      const from = applyMatrix(shape, last);
      const control = applyMatrix(shape, last.out ?? last);
      context.strokeStyle = '#1284c4';
      context.setLineDash([4 * pixel, 3 * pixel]);
      context.beginPath();
      context.moveTo(from.x, from.y);
      context.quadraticCurveTo(control.x, control.y, pointer.x, pointer.y);
      context.stroke();
    }
    context.restore();
  }

  return {
    press,
    move: (pointer, toolView) => view.drag?.move(pointerOf(pointer, toolView)),
    release: endDrag,
    hover,
    cursor: () => penActionCursor(core.hoverAction.peek()) ?? 'crosshair',
    cancel: () => core.cancel(),
    key: (event) => core.key(event),
    shown,
    paint: paintMarks,
    leave: () => core.finish(false),
    finish: (closed = false) => core.finish(closed),
  };
}
