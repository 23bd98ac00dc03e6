// The symbol artwork editor's gestures as behaviours of the editor's one
// gesture record: the shape tools and the Pencil draw, the Selection tool
// moves the picked unit, the hierarchy tools pick units and move, turn,
// scale or skew the checked ones, and the canvas tools (Pen, anchors, paint
// tools, gradient and bitmap handles) run their own press, move and release.
// A release answers the step it asks for; the change is recorded through the
// artwork model once the gesture has ended, as one local step.
import type { Point, Shape } from '../document/records';
import { hypot } from '../base/deterministicMath';
import { createGestureHolder, type Behaviour, type Gesture, type GestureHolder } from '../tools/gestureRecord';
import type { PointerCapture, StagePointerEvent } from '../tools/stagePointerEvents';
import { unitDrag, type UnitTool } from './hierarchyUnitDrag';
import { drawSymbolPrimitive, symbolPencilPath, unitsCentre, type SymbolArtworkModel } from './symbolArtworkModel';
import type { SymbolCanvasTool, SymbolPointer, SymbolToolView } from './symbolCanvasTool';
import type { SymbolPaintTool } from './symbolPaintCanvasTools';

/** The tools of the artwork editor's tool list. */
export type ArtworkToolId =
  | 'select'
  | 'text'
  | 'hierarchy'
  | UnitTool
  | 'rectangle'
  | 'ellipse'
  | 'line'
  | 'pencil'
  | SymbolPaintTool
  | 'bitmap'
  | 'gradient'
  | 'pen'
  | 'anchors';

export type ArtworkGestureKind = 'draw' | 'move' | 'pick' | 'unit' | 'tool';
/** A gesture over the artwork list; `before` is the list at the press. */
export type ArtworkGesture = Gesture<readonly Shape[], ArtworkToolId, ArtworkGestureKind>;
type ArtworkBehaviour = Behaviour<ArtworkGesture>;
type Primitive = 'rectangle' | 'ellipse' | 'line';

/** The paint new artwork takes, shared with the main editor. */
export interface ArtworkPaint {
  fill: string;
  stroke: string;
  lineWidth: number;
}

/** What the gestures read of their editor. */
export interface ArtworkGestureScope {
  model: SymbolArtworkModel;
  paint(): ArtworkPaint;
  /** The artwork under a definition point, within the stage's pick reach. */
  pickAt(point: Point): Shape | undefined;
  /** The hierarchy tools' custom pivot, when one is set. */
  customPivot(): Point | null;
  /** An event as the canvas tools read it (a move's with its coalesced positions), and the canvas's view. */
  pointer(event: StagePointerEvent, coalesced?: boolean): SymbolPointer;
  view(): SymbolToolView;
}

/** A press: the chosen tool (with its canvas tool when it has one) at a definition point. */
export interface ArtworkPress {
  event: StagePointerEvent;
  tool: ArtworkToolId;
  point: Point;
  /** The view's pan at the press. */
  pan: Point;
  canvasTool?: SymbolCanvasTool;
  /** The canvas tool's open work outlives a cancelled drag (the Pen's open path). */
  keepsWorkOnCancel?: boolean;
}

const UNIT_TOOLS: ReadonlySet<ArtworkToolId> = new Set<ArtworkToolId>(['unitMove', 'unitRotate', 'unitScale', 'unitSkew']);
/** A hierarchy click stays within this many client pixels of its press. */
const PICK_SLOP = 4;
/** A Selection drag moves once it has gone further than this many client pixels (both axes summed). */
const MOVE_SLOP = 2;

const client = (event: StagePointerEvent): Point => ({ x: event.clientX, y: event.clientY });

/**
 * The editor's one gesture over the artwork. Nothing changes before a
 * release: the model keeps its own local steps, and a released change goes
 * through it once the gesture has ended (the model refuses hierarchy changes
 * while a gesture is pending). A failure ends the gesture and shows its
 * sentence.
 */
export function createArtworkGestures(scope: ArtworkGestureScope, surface: { capture: PointerCapture; redraw(): void }): GestureHolder<ArtworkGesture> {
  const gestures = createGestureHolder<ArtworkGesture>({
    capture: () => surface.capture,
    busy: (active) => void (scope.model.pending = active),
    changed: () => surface.redraw(),
    settle(active, label) {
      if (label) active.behaviour.commit?.(active, label);
      surface.redraw();
    },
    restore: () => {},
    failed(error) {
      gestures.cancel();
      scope.model.message.value = error.message;
    },
  });
  return gestures;
}

/** Starts the gesture of a press with the chosen tool, if the tool takes one. */
export function pressArtwork(press: ArtworkPress, scope: ArtworkGestureScope, gestures: GestureHolder<ArtworkGesture>): void {
  const { tool, point, canvasTool, event } = press;
  const model = scope.model;
  const before = model.artwork.peek();
  const begin = (kind: ArtworkGestureKind, behaviour: ArtworkBehaviour, data: Record<string, unknown> = {}) =>
    gestures.begin({ kind, tool, pointerId: event.pointerId, before, start: point, basePan: press.pan, data, behaviour });
  if (canvasTool) {
    if (canvasTool.press(scope.pointer(event), scope.view())) begin('tool', canvasToolBehaviour(canvasTool, scope, press.keepsWorkOnCancel === true));
  } else if (tool === 'select') {
    const hit = scope.pickAt(point);
    model.selected.value = hit?.id ?? '';
    if (hit) begin('move', moveBehaviour(scope), { screen: client(event) });
  } else if (tool === 'hierarchy') {
    begin('pick', pickBehaviour(scope), { screen: client(event) });
  } else if (UNIT_TOOLS.has(tool)) {
    begin('unit', unitBehaviour(scope));
  } else if (tool === 'pencil') {
    begin('draw', pencilBehaviour(scope), { samples: [point] });
  } else if (tool === 'rectangle' || tool === 'ellipse' || tool === 'line') {
    begin('draw', primitiveBehaviour(scope));
  }
}

/** A drawing drag's shape so far, or null when there is none or it is degenerate. */
export function artworkDraft(gesture: ArtworkGesture | null, paint: ArtworkPaint): Shape | null {
  if (gesture?.kind !== 'draw' || gesture.tool === 'pencil') return null;
  try {
    return drawSymbolPrimitive({ kind: gesture.tool as Primitive, from: gesture.start, to: gesture.last }, paint.fill, paint.stroke, paint.lineWidth);
  } catch {
    return null;
  }
}

/** The Pencil's samples so far, or null when the Pencil does not draw. */
export function pencilSamples(gesture: ArtworkGesture | null): Point[] | null {
  return gesture?.kind === 'draw' && gesture.tool === 'pencil' ? (gesture.data.samples as Point[]) : null;
}

/** Adds the shape the release made. */
const addShape = (scope: ArtworkGestureScope) => (gesture: ArtworkGesture) => void scope.model.add(gesture.data.shape as Shape);

function primitiveBehaviour(scope: ArtworkGestureScope): ArtworkBehaviour {
  return {
    release(gesture, point, event) {
      if (point.x === gesture.start.x && point.y === gesture.start.y) return;
      const { fill, stroke, lineWidth } = scope.paint();
      const drag = { kind: gesture.tool as Primitive, from: gesture.start, to: point, shift: event.shiftKey, alt: event.altKey };
      gesture.data.shape = drawSymbolPrimitive(drag, fill, stroke, lineWidth);
      return `Draw ${gesture.tool}`;
    },
    commit: addShape(scope),
  };
}

function pencilBehaviour(scope: ArtworkGestureScope): ArtworkBehaviour {
  return {
    move(gesture, point, event) {
      // The release adds no sample of its own.
      if (event.type !== 'pointerup') (gesture.data.samples as Point[]).push(point);
    },
    release(gesture) {
      const { stroke, lineWidth } = scope.paint();
      gesture.data.shape = symbolPencilPath(gesture.data.samples as Point[], lineWidth, stroke);
      return 'Draw pencil';
    },
    commit: addShape(scope),
  };
}

function moveBehaviour(scope: ArtworkGestureScope): ArtworkBehaviour {
  return {
    release(gesture, point, event) {
      const screen = gesture.data.screen as Point;
      if (Math.abs(event.clientX - screen.x) + Math.abs(event.clientY - screen.y) <= MOVE_SLOP) return;
      gesture.data.offset = { x: point.x - gesture.start.x, y: point.y - gesture.start.y, shift: event.shiftKey };
      return 'Move';
    },
    commit(gesture) {
      const offset = gesture.data.offset as Point & { shift: boolean };
      scope.model.moveSelected(offset.x, offset.y, offset.shift);
    },
  };
}

function pickBehaviour(scope: ArtworkGestureScope): ArtworkBehaviour {
  return {
    // A click picks; a longer drag picks nothing.
    release(gesture, point, event) {
      const screen = gesture.data.screen as Point;
      if (hypot(event.clientX - screen.x, event.clientY - screen.y) <= PICK_SLOP) scope.model.pickHierarchyUnit(scope.pickAt(point)?.id, event.shiftKey);
    },
  };
}

function unitBehaviour(scope: ArtworkGestureScope): ArtworkBehaviour {
  return {
    release: () => 'Transform units',
    // Recorded once the gesture has ended: the model refuses hierarchy changes while one is pending.
    commit(gesture) {
      const model = scope.model;
      const checked = model.checked.peek();
      if (checked.length === 0) {
        model.transformHierarchy({});
        return;
      }
      const customPivot = scope.customPivot();
      const pivot = customPivot ?? unitsCentre(model.artwork.peek(), checked);
      model.transformHierarchy(unitDrag(gesture.tool as UnitTool, gesture.start, gesture.last, pivot), customPivot ?? undefined);
    },
  };
}

function canvasToolBehaviour(tool: SymbolCanvasTool, scope: ArtworkGestureScope, keepsWorkOnCancel: boolean): ArtworkBehaviour {
  return {
    move(_gesture, _point, event) {
      // The tool's release reads the release's own pointer.
      if (event.type === 'pointerup') return;
      tool.move(scope.pointer(event, true), scope.view());
    },
    release(gesture, _point, event) {
      gesture.data.pointer = scope.pointer(event);
      return gesture.tool;
    },
    commit(gesture) {
      tool.release(gesture.data.pointer as SymbolPointer, scope.view());
    },
    ...(keepsWorkOnCancel ? {} : { cancel: () => void tool.cancel() }),
  };
}
