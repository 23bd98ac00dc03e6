// The View menu's actions on the shell's stage view.
import type { StageView } from '../stage/editingStage';

/** Turns the view by step degrees, kept within 0 to 359. */
export function rotateStageView(view: StageView, step: number): void {
  view.rotation.value = (((view.rotation.value + step) % 360) + 360) % 360;
}
