// The transform box on the shell's stage: the transform mode of the window,
// the press and hover steps of the box, nudging with the arrow keys, and the
// box overlay, which takes the place of the object boxes while the
// Selection tool is active.
import { hypot } from '../base/deterministicMath';
import { effect, signal, type Signal } from '@preact/signals';
import { keyboardHandleTravel } from '../document/documentSettings';
import { viewMatrixOf, type EditingStage } from '../stage/editingStage';
import { moveSelectionPivot, nudgeSelection } from '../selection/selectionTransform';
import { queuePaintRegionMove } from '../selection/paintRegionSelection';
import { paintRegionOf } from '../selection/selectionState';
import { hitTestTransformHandle, type TransformMode } from '../selection/transformBox';
import { beginSelectionMove, shownTransformBox, transformHandlePress, transformHover, type TransformGestureHost } from '../selection/transformGesture';
import { transformBoxOverlay } from '../selection/transformOverlay';
import { shellStageView } from './DocumentSettingsPanel';
import type { Point } from '../document/records';
import type { ShellState } from './shellState';
import { shellSnapper } from './stageSnapping';
import { shellStageTools } from './stageTools';

declare module './shellState' {
  interface WindowStage {
    transformMode?: Signal<TransformMode>;
  }
}

/** The window's transform mode: "free" (Free transform) or "rotate-skew" (Rotate and skew). */
export function shellTransformMode(shell: ShellState): Signal<TransformMode> {
  return (shell.window.stage.transformMode ??= signal<TransformMode>('free'));
}

/** Chooses a transform mode: any gesture is cancelled and the Selection tool chosen. */
export function chooseTransformMode(shell: ShellState, mode: TransformMode): void {
  const tools = shellStageTools(shell);
  tools.gestures.cancelStageGesture();
  shellTransformMode(shell).value = mode;
  tools.chooseTool('select');
}

export function installStageTransform(shell: ShellState, stage: EditingStage): () => void {
  const tools = shellStageTools(shell);
  const hooks = tools.hooks;
  const view = shellStageView(shell);
  const snapper = shellSnapper(shell);
  const mode = shellTransformMode(shell);
  const matrix = () => {
    const project = shell.current.value.state.document.value;
    return viewMatrixOf(view, stage.size(), project).matrix;
  };
  const host: TransformGestureHost = {
    store: () => shell.current.value,
    tool: () => shell.tools.tool.value,
    mode: () => mode.value,
    viewScale: () => {
      const m = matrix();
      return { x: hypot(m[0], m[1]), y: hypot(m[2], m[3]) };
    },
    viewKey: () => {
      const { width, height } = stage.size();
      return JSON.stringify([matrix(), width, height]);
    },
    angleIncrement: () => shell.view.value.angleIncrement,
    snap: (point, bypass, request) => snapper.snapStagePoint(point, bypass, request),
    candidateLines: (request) => snapper.candidateLines(request),
    setCursor: (cursor) => {
      stage.canvas.style.cursor = cursor ?? 'default';
    },
    preview: (preview) => {
      view.movingPreview.value = preview;
    },
  };
  const boxShown = () => shell.tools.tool.value === 'select' && view.playback.value === null && !shell.mode.session('crossLayerSelection').value;
  hooks.transformHandles = transformHandlePress(host);
  hooks.beginSelectionMove = (press, begin, shiftToggle) => beginSelectionMove(host, press, begin, shiftToggle) !== null;
  const previousHover = hooks.hover;
  const hover = transformHover(host, () => tools.gestures.gesture);
  hooks.hover = (event, point) => {
    previousHover?.(event, point);
    hover(event, point);
  };
  const previousArrow = hooks.arrowKey;
  hooks.arrowKey = (event) => {
    if (previousArrow?.(event)) return true;
    const nudge = keyboardHandleTravel(event.key, { shift: event.shiftKey, alt: event.altKey, ctrl: event.ctrlKey, meta: event.metaKey });
    if (!nudge) return false;
    const store = shell.current.value;
    if (paintRegionOf(store).value) {
      void queuePaintRegionMove(store, nudge.dx, nudge.dy);
      return true;
    }
    if (store.state.selection.value.length === 0) return false;
    nudgeSelection(store, nudge.dx, nudge.dy);
    return true;
  };
  const removeOverlay = stage.addOverlay(
    transformBoxOverlay({
      shown: () => (boxShown() ? shownTransformBox(shell.current.value, tools.gestures.gesture) : null),
      mode: () => mode.value,
    }),
  );
  const pivotAt = (point: Point) => {
    if (!boxShown() || tools.gestures.gesture) return false;
    const shown = shownTransformBox(shell.current.value, null);
    return shown !== null && hitTestTransformHandle(shown.frame, shown.pivot, point, host.viewScale(), mode.value)?.kind === 'pivot';
  };
  hooks.pivotAt = pivotAt;
  // A double-click on the pivot puts it back at the centre of the selection,
  // unless the Selection tool took the double-click (a group entered, connected artwork selected).
  const onDoubleClick = (event: MouseEvent) => {
    if (hooks.doubleClickTaken?.() || !pivotAt(tools.documentPoint(event))) return;
    event.stopImmediatePropagation();
    event.preventDefault();
    moveSelectionPivot(shell.current.value);
  };
  stage.canvas.addEventListener('dblclick', onDoubleClick, true);
  const stopBoxes = effect(() => {
    view.objectBoxes.value = !boxShown();
  });
  const stopRepaint = effect(() => {
    void mode.value;
    stage.requestRepaint();
  });
  return () => {
    stage.canvas.removeEventListener('dblclick', onDoubleClick, true);
    stopBoxes();
    stopRepaint();
    removeOverlay();
    view.objectBoxes.value = true;
    view.movingPreview.value = null;
    delete hooks.transformHandles;
    delete hooks.pivotAt;
    delete hooks.beginSelectionMove;
    hooks.hover = previousHover;
    hooks.arrowKey = previousArrow;
  };
}
