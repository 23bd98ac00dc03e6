// The editor window's handle drags on the sampled motion stage: made once per
// window from the stage and its pose commands, fed by the stage's pointer
// route, drawn over the stage, and offered as drag options in the panel of
// the picked unit.
import { clearNotice, showNotice } from '../document/editorView';
import type { StageView } from '../live-motion/liveHandleTypes';
import {
  AUTHOR_GROUP_LABEL,
  createSampledHandleGestures,
  DRAG_HINTS,
  GROUP_DRAG_HINT,
  GROUP_DRAG_LABELS,
  ROOT_DRAG_LABELS,
  type SampledHandleGestures,
  type SampledPointer,
  type SampledSetRow,
} from '../live-motion/sampledHandleGestures';
import type { SampledPoseKind } from '../live-motion/sampledPoseCommands';
import { HANDLE_LINE_WIDTH, HANDLE_OUTLINE, poseHandleMarks, type HandleMark } from '../live-motion/sampledHandleMarks';
import { prepareSampledStage } from '../live-motion/sampledStage';
import type { EditingStage } from '../stage/editingStage';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { stageViewOf } from './liveCurveControls';
import { shellSampledPointCommands } from './sampledPointControls';
import { shellSampledPoseCommands } from './sampledPoseControls';
import { shellSampledRouteCommands } from './sampledRouteControls';
import { shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';

/** Strokes marks whose sizes are canvas-box pixels; `pixel` is the size of one such pixel in the context's units. */
export function paintHandleMarks(context: CanvasRenderingContext2D, marks: readonly HandleMark[], pixel: number): void {
  context.save();
  context.lineWidth = HANDLE_LINE_WIDTH * pixel;
  context.strokeStyle = HANDLE_OUTLINE;
  for (const mark of marks) {
    context.beginPath();
    if (mark.mark === 'line') {
      context.moveTo(mark.from.x, mark.from.y);
      context.lineTo(mark.to.x, mark.to.y);
    } else if (mark.mark === 'outline') {
      mark.points.forEach((point, index) => (index === 0 ? context.moveTo(point.x, point.y) : context.lineTo(point.x, point.y)));
      context.closePath();
    } else if (mark.mark === 'circle') {
      context.arc(mark.at.x, mark.at.y, mark.radius * pixel, 0, 2 * Math.PI);
    } else if (mark.mark === 'square') {
      const half = (mark.side / 2) * pixel;
      context.rect(mark.at.x - half, mark.at.y - half, 2 * half, 2 * half);
    } else {
      const half = mark.half * pixel;
      context.moveTo(mark.at.x, mark.at.y - half);
      context.lineTo(mark.at.x + half, mark.at.y);
      context.lineTo(mark.at.x, mark.at.y + half);
      context.lineTo(mark.at.x - half, mark.at.y);
      context.closePath();
    }
    if ('fill' in mark) {
      context.fillStyle = mark.fill;
      context.fill();
    }
    context.stroke();
  }
  context.restore();
}

interface Installed {
  gestures: SampledHandleGestures;
  stage: EditingStage | null;
  /** The rows of "Select multiple units" on the mounted stage. */
  setRows: () => readonly SampledSetRow[];
}

const installed = new WeakMap<ShellState, Installed>();

/** The stage view of the mounted canvas with its box on screen. */
function stageViewWithBox(shell: ShellState, editing: EditingStage | null): StageView | null {
  if (editing === null) return null;
  const base = stageViewOf(shell, editing);
  const box = editing.canvas.getBoundingClientRect();
  if (base.width <= 0 || base.height <= 0) return null;
  return { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
}

export function shellSampledHandles(shell: ShellState): SampledHandleGestures {
  let entry = installed.get(shell);
  if (entry) return entry.gestures;
  const stage = shellSampledStage(shell);
  const commands = shellSampledPoseCommands(shell);
  const holder: Installed = { gestures: null as unknown as SampledHandleGestures, stage: null, setRows: () => [] };
  holder.gestures = createSampledHandleGestures({
    store: () => shell.current.value,
    stage,
    commands,
    routes: shellSampledRouteCommands(shell),
    points: shellSampledPointCommands(shell),
    setRows: () => holder.setRows(),
    canvas: () => holder.stage?.canvas ?? null,
    view: () => stageViewWithBox(shell, holder.stage),
    blocked: () => editorBusy(shell, { allowSampledStage: true }) || shell.work.playing.peek() || shell.work.soundPlaying.peek(),
    rotationSnap: () => shell.view.peek().angleIncrement,
    mergeLayer: (layerId) => shell.current.peek().state.document.peek().layers.find((layer) => layer.id === layerId)?.drawingMode === 'merge',
    sample: (project, frame, groups, basis) => prepareSampledStage(project, frame, groups, { wanted: stage.options.peek().nested, symbols: stage.preparation.peek()?.symbols }, basis),
    showError: (error) => showNotice(shell.current.value, error instanceof Error ? error : new Error(String(error))),
    clearError: () => clearNotice(shell.current.value),
    repaint: () => holder.stage?.requestRepaint(),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
  });
  installed.set(shell, holder);
  return holder.gestures;
}

/** Whether the element is the canvas of the mounted sampled stage. */
export function sampledCanvasFocused(shell: ShellState, element: Element | null): boolean {
  const canvas = installed.get(shell)?.stage?.canvas;
  return canvas !== undefined && element === canvas;
}

/** Keeps the drags in step with the editor. */
export function installSampledHandles(shell: ShellState): () => void {
  return shellSampledHandles(shell).install();
}

const pointerOf = (event: StagePointerEvent): SampledPointer => ({
  pointerId: event.pointerId,
  pointerType: event.pointerType,
  isPrimary: (event as { isPrimary?: boolean }).isPrimary !== false,
  button: event.button,
  clientX: event.clientX,
  clientY: event.clientY,
  shiftKey: event.shiftKey,
  preventDefault: () => event.preventDefault?.(),
  getCoalescedEvents: () => (event.getCoalescedEvents?.() ?? []).map(pointerOf),
});

/**
 * The stage's pointer route and handle drawing while the sampled stage shows; `setRows` are the drags of "Select
 * multiple units" on this stage. Leaving the window cancels them; a resize or a scroll re-checks every drag's view.
 */
export function connectSampledHandles(shell: ShellState, editing: EditingStage, setRows: () => readonly SampledSetRow[]) {
  const gestures = shellSampledHandles(shell);
  const holder = installed.get(shell)!;
  holder.stage = editing;
  holder.setRows = setRows;
  const onBlur = () => {
    for (const row of setRows()) row.cancel();
  };
  const onViewChange = () => gestures.checkView();
  window.addEventListener('blur', onBlur);
  window.addEventListener('resize', onViewChange);
  window.addEventListener('scroll', onViewChange, true);
  const stopGesture = gestures.gesture.subscribe(() => editing.requestRepaint());
  const stopOptions = gestures.options.subscribe(() => editing.requestRepaint());
  const stopDrafts = shellSampledPoseCommands(shell).drafts.subscribe(() => editing.requestRepaint());
  return {
    down: (event: StagePointerEvent) => gestures.down(pointerOf(event)),
    move: (event: StagePointerEvent) => gestures.move(pointerOf(event), false),
    up: (event: StagePointerEvent) => gestures.move(pointerOf(event), true),
    cancel: () => gestures.cancel(),
    /** Draws the pose handles of the current option in canvas-box pixels. */
    handles(context: CanvasRenderingContext2D) {
      paintHandleMarks(context, poseHandleMarks(gestures.handles()), 1);
    },
    dispose() {
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('resize', onViewChange);
      window.removeEventListener('scroll', onViewChange, true);
      stopGesture();
      stopOptions();
      stopDrafts();
      gestures.cancel();
      if (holder.stage === editing) {
        holder.stage = null;
        holder.setRows = () => [];
      }
    },
  };
}

const KINDS: SampledPoseKind[] = ['move', 'rotation', 'scale', 'skew'];

/** The drag options of the picked unit: one pose option at a time, and for complete groups the release option. */
export function SampledDragOptions({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const gestures = shellSampledHandles(shell);
  const { drag, authorGroup } = gestures.options.value;
  const groups = stage.options.value.groups;
  const pick = stage.pick.value;
  const merge = pick !== null && shell.current.value.state.document.value.layers.find((layer) => layer.id === pick.layerId)?.drawingMode === 'merge';
  const disabled = !stage.shown.value || merge;
  const labels = groups ? GROUP_DRAG_LABELS : ROOT_DRAG_LABELS;
  const hint = drag === null ? null : groups ? (drag === 'move' ? null : GROUP_DRAG_HINT) : (DRAG_HINTS[drag] ?? null);
  return (
    <div class="sampled-drag-options">
      {KINDS.map((kind) => (
        <label class="checkbox-field" key={kind}>
          <input type="checkbox" checked={drag === kind} disabled={disabled} onChange={(event) => gestures.setDragOption(kind, event.currentTarget.checked)} />
          <span>{labels[kind]}</span>
        </label>
      ))}
      {groups && (
        <label class="checkbox-field">
          <input type="checkbox" checked={authorGroup} disabled={disabled} onChange={(event) => gestures.setAuthorGroup(event.currentTarget.checked)} />
          <span>{AUTHOR_GROUP_LABEL}</span>
        </label>
      )}
      {hint !== null && <p class="hint">{hint}</p>}
    </div>
  );
}
