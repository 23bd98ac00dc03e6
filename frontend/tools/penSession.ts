// The Pen's shared state: the host it draws for, the unfinished path and the
// pointer's preview, and the open path being continued. The Pen's modules
// take this session instead of sharing one closure.
import type { Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Layer, Point, Shape } from '../document/records';
import { applyInverseMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import type { DrawingJob } from './drawingJobQueue';
import type { PenAnchorAction } from './penGeometry';
import type { ToolId } from './toolTable';
import type { ToolState } from './toolState';

export const PEN_DRAWING_STATUS =
  'Pen: click anchors, drag handles · Shift: constrain segments and handles · Backspace: remove last · Ctrl/Command-click away or Enter: finish';
export const PEN_CONTINUING_STATUS = 'Pen: continuing open path. Enter commits; Escape cancels.';
export const PEN_HANDLE_REMOVED = 'Pen: outgoing handle removed; continue from this anchor';
export const PEN_LAST_REMOVED = 'Pen: last anchor removed';
export const PEN_EMPTY_CANCELLED = 'Pen: empty draft cancelled';
export const PEN_CONTINUATION_KEPT = 'Pen continuation cancelled; original anchors retained.';
export const PEN_CONTINUATION_CHANGED = 'Pen continuation cancelled because its editing context changed.';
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

/** An open path taken up again from one of its endpoints. */
export interface Continuation {
  store: EditorStore;
  layerId: string;
  frame: number;
  revision: number;
  /** The path as it was when taken. */
  initial: Shape;
}

export interface PenSession {
  readonly host: PenToolHost;
  /** The unfinished path, null when none is being drawn. */
  readonly path: Signal<Shape | null>;
  /** The pointer's last document point over the stage, for the next segment's preview. */
  readonly hover: Signal<Point | null>;
  /** The anchor action the pointer is over, for the cursor. */
  readonly hoverAction: Signal<PenAnchorAction['kind'] | null>;
  continuation: Continuation | null;
}

export function setPenPath(session: PenSession, next: Shape | null): void {
  session.path.value = next;
  session.host.setOpen(next !== null);
  session.host.changed();
}

/** Drops the unfinished path and any continuation without committing. */
export function dropPenPath(session: PenSession): void {
  session.continuation = null;
  setPenPath(session, null);
}

export const layerOf = (store: EditorStore, id: string): Layer | undefined =>
  store.state.document.value.layers.find((layer) => layer.id === id);

export const distance = (a: Point, b: Point) => Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);

/** The Shift increment in degrees, 45 when the host gives none. */
export const angleStep = (host: PenToolHost) => (host.angleIncrement() > 0 ? host.angleIncrement() : 45);

export const toPathLocal = (shape: Shape, point: Point): Point => applyInverseMatrix(shapeMatrix(shape), point);
