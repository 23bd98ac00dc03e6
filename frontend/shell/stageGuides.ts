// Guides and snapping on the shell's stage: the guides' press step and the
// shape tools' snap step of the stage gestures, over the current document
// and the shell's view settings.
import { setStatus } from '../document/editorView';
import type { Point } from '../document/records';
import { viewMatrixOf, type EditingStage } from '../stage/editingStage';
import { invertMatrix, rulerAt, transformPoint } from '../stage/stageView';
import { guideAxisOfRuler, guidePressHook } from '../tools/guideGesture';
import { shellStageView } from './DocumentSettingsPanel';
import { editorBusy, type ShellState } from './shellState';
import { shellSnapper } from './stageSnapping';
import { shellStageTools } from './stageTools';

/** Guides are shown and not locked, no drawing jobs are queued and no Pen path is open. */
export function guidesAvailable(shell: ShellState): boolean {
  return shell.preferences.value.guidesVisible && !shell.view.value.guidesLocked && !shell.mode.drawingShown.value && !shell.mode.gesture('penPath').value;
}

/** Installs the guide and snap steps for the stage; answers the function that removes them. */
export function installStageGuides(shell: ShellState, stage: EditingStage): () => void {
  const { canvas } = stage;
  const view = shellStageView(shell);
  const tools = shellStageTools(shell);
  const snapper = shellSnapper(shell);
  const size = () => stage.size();
  const matrix = () => {
    const project = shell.current.value.state.document.value;
    return viewMatrixOf(view, size(), project).matrix;
  };
  const canvasPoint = (event: { clientX: number; clientY: number }): Point => {
    const box = canvas.getBoundingClientRect();
    const scaleX = box.width > 0 ? canvas.clientWidth / box.width : 1;
    const scaleY = box.height > 0 ? canvas.clientHeight / box.height : 1;
    return { x: (event.clientX - box.left) * scaleX, y: (event.clientY - box.top) * scaleY };
  };
  const hooks = tools.hooks;
  const previousClear = hooks.clearTransient;
  hooks.guides = guidePressHook({
    guides: () => shell.current.value.state.document.value.guides,
    zoom: () => view.zoom.value,
    toStage: (point) => transformPoint(invertMatrix(matrix()), point),
    rulerAt: (point) => (view.showRulers.value ? rulerAt(point, size()) : undefined),
    guideAxisOf: (ruler) => guideAxisOfRuler(matrix(), ruler),
    available: () => guidesAvailable(shell) && !editorBusy(shell),
    report: (message) => setStatus(shell.current.value, message),
    canvasPoint,
    moving: view.movingGuide,
  });
  hooks.snapPoint = (point, press) => snapper.snapStagePoint(point, press.event.altKey);
  hooks.clearTransient = () => {
    previousClear?.();
    snapper.clear();
  };
  return () => {
    delete hooks.guides;
    delete hooks.snapPoint;
    hooks.clearTransient = previousClear;
    view.movingGuide.value = null;
  };
}
