// The Motion panel's path drawn over the stage: the curve, the dashed
// rigid-group preview, the endpoint dots and the draggable handles. A press
// on a handle takes the pointer before the stage tools do; the drag moves the
// handle by the pointer's offset from where it was grabbed, and Escape, a lost
// pointer, a changed view or an unresolved point restore the value held when
// the drag began. While freehand capture is on, a press records intermediate
// waypoints instead, accepted on release. Stage hint mode comes first: its
// presses pick node hint anchors, and neither the path nor the artwork is
// edited until it is turned off.
import { effect, signal, type Signal } from '@preact/signals';
import { hypot } from '../base/deterministicMath';
import type { MotionPath } from '../document/motionPath';
import type { Point } from '../document/records';
import {
  FreehandCapture,
  hitPathHandle,
  hitPreviewAnchor,
  moveHandle,
  pathCurveText,
  pathHandles,
  stageHintRadius,
  stagePathRadii,
  stagePressOwner,
  type PathHandle,
} from '../motion/motionControls';
import { viewMatrixOf, type EditingStage } from '../stage/editingStage';
import { shellStageView } from './DocumentSettingsPanel';
import type { ShellState } from './shellState';
import { drawStageNodeHints, stageHintView, stageNodeHints } from './stageNodeHints';
import { shellStageTools } from './stageTools';

/** The path the Motion panel is editing, with the tween's endpoint origins. */
export interface StagePathEditing {
  path: MotionPath;
  start: Point;
  end: Point;
  /** The rigid-group preview's route, drawn dashed. */
  group?: readonly Point[];
  change(path: MotionPath): void;
  /** Freehand capture is on: a press records intermediate waypoints. */
  capturing: boolean;
  setCapturing(on: boolean): void;
  /** Shows a sentence under the path control; empty clears it. */
  report(message: string): void;
}

declare module './shellState' {
  interface WindowStage {
    /** The path shown over the stage, or null. */
    path?: Signal<StagePathEditing | null>;
  }
}

/** The window's path shown over the stage, or null. */
export function stagePathEditing(shell: ShellState): Signal<StagePathEditing | null> {
  return (shell.window.stage.path ??= signal<StagePathEditing | null>(null));
}

const PATH_COLOR = '#52baff';

export function installStagePath(shell: ShellState, stage: EditingStage): () => void {
  const shown = stagePathEditing(shell);
  const hints = stageNodeHints(shell);
  const hintView = stageHintView(shell);
  const view = shellStageView(shell);
  const tools = shellStageTools(shell);
  const matrix = () => {
    const project = shell.current.value.state.document.value;
    return viewMatrixOf(view, stage.size(), project).matrix;
  };
  const viewKey = () => {
    const { width, height } = stage.size();
    return JSON.stringify([matrix(), width, height]);
  };
  const stageScale = () => {
    const m = matrix();
    return hypot(m[0], m[1]);
  };
  let drag: { handle: PathHandle; from: Point; held: MotionPath; key: string; pointerId: number } | null = null;
  let capture: { run: FreehandCapture; pointerId: number } | null = null;

  const noteView = (width: number, height: number, scale: number) => {
    const last = hintView.peek();
    if (!last || last.width !== width || last.height !== height || last.scale !== scale) hintView.value = { width, height, scale };
  };

  const removeOverlay = stage.addOverlay({
    order: 840,
    draw(frame) {
      const { width, height } = stage.size();
      noteView(width, height, 1 / frame.pixelSize);
      if (view.playback.value !== null) return;
      const value = shown.value;
      const hinted = hints.value;
      const context = frame.context as unknown as CanvasRenderingContext2D;
      if (value) drawStagePath(context, value, frame.pixelSize, hinted === null);
      drawStageCapture(context, capture?.run.points ?? [], frame.pixelSize);
      if (hinted) drawStageNodeHints(context, hinted, frame.pixelSize);
    },
  });

  const restore = () => {
    const held = drag;
    drag = null;
    if (held) shown.value?.change(held.held);
  };
  const failCapture = (error: unknown) => {
    capture = null;
    shown.value?.report(error instanceof Error ? error.message : String(error));
    stage.requestRepaint();
  };
  const onDown = (event: PointerEvent) => {
    const value = shown.value;
    const hinted = hints.value;
    if ((!value && !hinted) || event.button !== 0 || view.playback.value !== null) return;
    const point = tools.documentPoint(event);
    const handle = value && !hinted && !value.capturing ? hitPathHandle(pathHandles(value.path, value.start, value.end), point, stagePathRadii(stageScale()).handle) : undefined;
    const owner = stagePressOwner({ hintMode: hinted !== null, capturing: value?.capturing === true, onHandle: handle !== undefined });
    if (owner === 'tools') return;
    event.stopImmediatePropagation();
    event.preventDefault();
    if (owner === 'hints') {
      // The stage keeps the keyboard, so Escape there resets the picks.
      stage.canvas.focus({ preventScroll: true });
      const side = hinted!.side;
      const preview = hinted!.preview;
      const index = preview ? hitPreviewAnchor(preview[side], point, stageHintRadius(stageScale())) : undefined;
      if (index !== undefined) hinted!.pick(side, index);
      return;
    }
    stage.canvas.setPointerCapture?.(event.pointerId);
    if (owner === 'capture') {
      capture = { run: new FreehandCapture(viewKey()), pointerId: event.pointerId };
      try {
        capture.run.add(point);
      } catch (error) {
        failCapture(error);
      }
      return;
    }
    drag = { handle: handle!, from: point, held: value!.path, key: viewKey(), pointerId: event.pointerId };
  };
  const onMove = (event: PointerEvent) => {
    if (capture && event.pointerId === capture.pointerId) {
      event.stopImmediatePropagation();
      try {
        capture.run.add(tools.documentPoint(event), viewKey());
        stage.requestRepaint();
      } catch (error) {
        failCapture(error);
      }
      return;
    }
    if (!drag || event.pointerId !== drag.pointerId) return;
    event.stopImmediatePropagation();
    const point = tools.documentPoint(event);
    if (viewKey() !== drag.key || !Number.isFinite(point.x) || !Number.isFinite(point.y)) {
      restore();
      return;
    }
    shown.value?.change(moveHandle(drag.held, drag.handle, point.x - drag.from.x, point.y - drag.from.y));
  };
  const onUp = (event: PointerEvent) => {
    if (capture && event.pointerId === capture.pointerId) {
      event.stopImmediatePropagation();
      const run = capture.run;
      capture = null;
      const value = shown.value;
      if (value) {
        try {
          value.change(run.finish(value.path, value.start));
          value.report('');
          value.setCapturing(false);
        } catch (error) {
          value.report(error instanceof Error ? error.message : String(error));
        }
      }
      stage.requestRepaint();
      return;
    }
    if (!drag || event.pointerId !== drag.pointerId) return;
    event.stopImmediatePropagation();
    drag = null;
  };
  const onLost = (event: PointerEvent) => {
    if (capture && event.pointerId === capture.pointerId) {
      capture = null;
      stage.requestRepaint();
    }
    if (drag && event.pointerId === drag.pointerId) restore();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    if (drag) {
      event.preventDefault();
      restore();
      return;
    }
    const value = shown.value;
    if (value?.capturing) {
      event.preventDefault();
      capture = null;
      value.setCapturing(false);
      stage.requestRepaint();
      return;
    }
    if (hints.value && event.target === stage.canvas) hints.value.reset();
  };
  // In hint mode a double-click on the stage edits nothing either (the window sees it before the stage's own handlers).
  const onDoubleClick = (event: MouseEvent) => {
    if (hints.value && event.target === stage.canvas) {
      event.stopImmediatePropagation();
      event.preventDefault();
    }
  };
  window.addEventListener('dblclick', onDoubleClick, true);
  stage.canvas.addEventListener('pointerdown', onDown, true);
  stage.canvas.addEventListener('pointermove', onMove, true);
  stage.canvas.addEventListener('pointerup', onUp, true);
  stage.canvas.addEventListener('lostpointercapture', onLost);
  window.addEventListener('keydown', onKey, true);
  const stopRepaint = effect(() => {
    void shown.value;
    void hints.value;
    stage.requestRepaint();
  });
  return () => {
    removeOverlay();
    stopRepaint();
    stage.canvas.removeEventListener('pointerdown', onDown, true);
    stage.canvas.removeEventListener('pointermove', onMove, true);
    stage.canvas.removeEventListener('pointerup', onUp, true);
    stage.canvas.removeEventListener('lostpointercapture', onLost);
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('dblclick', onDoubleClick, true);
  };
}

/** The path's curve, the dashed group preview, the endpoint dots and, when they can be dragged, the handles, in document coordinates at `pixelSize` units per screen pixel. */
export function drawStagePath(context: CanvasRenderingContext2D, value: StagePathEditing, pixelSize: number, withHandles: boolean): void {
  const radii = stagePathRadii(1 / pixelSize);
  context.save();
  context.lineWidth = pixelSize * 1.5;
  context.strokeStyle = PATH_COLOR;
  context.stroke(new Path2D(pathCurveText(value.path, value.start, value.end)));
  if (value.group && value.group.length > 1) {
    context.setLineDash([pixelSize * 6, pixelSize * 6]);
    context.beginPath();
    context.moveTo(value.group[0].x, value.group[0].y);
    for (const point of value.group.slice(1)) context.lineTo(point.x, point.y);
    context.stroke();
    context.setLineDash([]);
  }
  context.fillStyle = PATH_COLOR;
  for (const point of [value.start, value.end]) {
    context.beginPath();
    context.arc(point.x, point.y, radii.dot, 0, 2 * Math.PI);
    context.fill();
  }
  if (withHandles) {
    context.fillStyle = '#ffffff';
    for (const handle of pathHandles(value.path, value.start, value.end)) {
      context.beginPath();
      context.arc(handle.point.x, handle.point.y, radii.handle, 0, 2 * Math.PI);
      context.fill();
      context.stroke();
    }
  }
  context.restore();
}

/** The points of a freehand capture in progress, as one line. */
export function drawStageCapture(context: CanvasRenderingContext2D, points: readonly Point[], pixelSize: number): void {
  if (points.length < 2) return;
  context.save();
  context.lineWidth = pixelSize * 1.5;
  context.strokeStyle = PATH_COLOR;
  context.beginPath();
  points.forEach((point, index) => (index === 0 ? context.moveTo(point.x, point.y) : context.lineTo(point.x, point.y)));
  context.stroke();
  context.restore();
}
