// The View menu's actions on the shell's stage view.
import { shellStageView } from './DocumentSettingsPanel';
import type { ShellState } from './shellState';
import type { StageView } from '../stage/editingStage';

/** Turns the view by step degrees, kept within 0 to 359. */
export function rotateStageView(view: StageView, step: number): void {
  view.rotation.value = (((view.rotation.value + step) % 360) + 360) % 360;
}

/** Zooms so that the document fits the stage area (at most 100 %) and centres it. */
export function fitStageView(shell: ShellState): void {
  const view = shellStageView(shell);
  const canvas = document.getElementById('drawing-stage');
  const project = shell.current.value.state.document.value;
  const { minCanvasZoom, maxCanvasZoom } = shell.preferences.value;
  const width = canvas?.clientWidth ?? 0;
  const height = canvas?.clientHeight ?? 0;
  const fit = Math.min(1, Math.max(1, width - 100) / project.width, Math.max(1, height - 90) / project.height);
  view.zoom.value = Math.min(maxCanvasZoom, Math.max(minCanvasZoom, fit));
  view.pan.value = { x: 0, y: 0 };
}
