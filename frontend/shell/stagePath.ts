// The Motion panel's path drawn over the stage: the curve, the dashed
// rigid-group preview, the endpoint dots and the draggable handles. A press
// on a handle takes the pointer before the stage tools do; the drag moves the
// handle by the pointer's offset from where it was grabbed, and Escape, a lost
// pointer, a changed view or an unresolved point restore the value held when
// the drag began.
import { effect, signal, type Signal } from '@preact/signals';
import { hypot } from '../base/deterministicMath';
import type { MotionPath } from '../document/motionPath';
import type { Point } from '../document/records';
import { hitPathHandle, moveHandle, pathCurveText, pathHandles, stagePathRadii, type PathHandle } from '../motion/motionControls';
import type { EditingStage } from '../stage/editingStage';
import { stageViewMatrix } from '../stage/stageView';
import { shellStageView } from './DocumentSettingsPanel';
import type { ShellState } from './shellState';
import { shellStageTools } from './stageTools';

/** The path the Motion panel is editing, with the tween's endpoint origins. */
export interface StagePathEditing {
  path: MotionPath;
  start: Point;
  end: Point;
  /** The rigid-group preview's route, drawn dashed. */
  group?: readonly Point[];
  change(path: MotionPath): void;
}

const editing = new WeakMap<ShellState, Signal<StagePathEditing | null>>();

/** The window's path shown over the stage, or null. */
export function stagePathEditing(shell: ShellState): Signal<StagePathEditing | null> {
  let value = editing.get(shell);
  if (!value) {
    value = signal<StagePathEditing | null>(null);
    editing.set(shell, value);
  }
  return value;
}

const PATH_COLOR = '#52baff';

export function installStagePath(shell: ShellState, stage: EditingStage): () => void {
  const shown = stagePathEditing(shell);
  const view = shellStageView(shell);
  const tools = shellStageTools(shell);
  const matrix = () => {
    const project = shell.current.value.state.document.value;
    const size = { width: stage.canvas.clientWidth, height: stage.canvas.clientHeight };
    return stageViewMatrix(size, { width: project.width, height: project.height }, view.zoom.value, view.pan.value, view.rotation.value).matrix;
  };
  const viewKey = () => JSON.stringify([matrix(), stage.canvas.clientWidth, stage.canvas.clientHeight]);
  const stageScale = () => {
    const m = matrix();
    return hypot(m[0], m[1]);
  };
  let drag: { handle: PathHandle; from: Point; held: MotionPath; key: string; pointerId: number } | null = null;

  const removeOverlay = stage.addOverlay({
    order: 840,
    draw(frame) {
      const value = shown.value;
      if (!value || view.playback.value !== null) return;
      const context = frame.context as unknown as CanvasRenderingContext2D;
      const radii = stagePathRadii(1 / frame.pixelSize);
      context.save();
      context.lineWidth = frame.pixelSize * 1.5;
      context.strokeStyle = PATH_COLOR;
      context.stroke(new Path2D(pathCurveText(value.path, value.start, value.end)));
      if (value.group && value.group.length > 1) {
        context.setLineDash([frame.pixelSize * 6, frame.pixelSize * 6]);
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
      context.fillStyle = '#ffffff';
      for (const handle of pathHandles(value.path, value.start, value.end)) {
        context.beginPath();
        context.arc(handle.point.x, handle.point.y, radii.handle, 0, 2 * Math.PI);
        context.fill();
        context.stroke();
      }
      context.restore();
    },
  });

  const restore = () => {
    const held = drag;
    drag = null;
    if (held) shown.value?.change(held.held);
  };
  const onDown = (event: PointerEvent) => {
    const value = shown.value;
    if (!value || event.button !== 0 || view.playback.value !== null) return;
    const point = tools.documentPoint(event);
    const handle = hitPathHandle(pathHandles(value.path, value.start, value.end), point, stagePathRadii(stageScale()).handle);
    if (!handle) return;
    event.stopImmediatePropagation();
    event.preventDefault();
    stage.canvas.setPointerCapture?.(event.pointerId);
    drag = { handle, from: point, held: value.path, key: viewKey(), pointerId: event.pointerId };
  };
  const onMove = (event: PointerEvent) => {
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
    if (!drag || event.pointerId !== drag.pointerId) return;
    event.stopImmediatePropagation();
    drag = null;
  };
  const onLost = (event: PointerEvent) => {
    if (drag && event.pointerId === drag.pointerId) restore();
  };
  const onKey = (event: KeyboardEvent) => {
    if (drag && event.key === 'Escape') {
      event.preventDefault();
      restore();
    }
  };
  stage.canvas.addEventListener('pointerdown', onDown, true);
  stage.canvas.addEventListener('pointermove', onMove, true);
  stage.canvas.addEventListener('pointerup', onUp, true);
  stage.canvas.addEventListener('lostpointercapture', onLost);
  window.addEventListener('keydown', onKey, true);
  const stopRepaint = effect(() => {
    void shown.value;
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
  };
}
