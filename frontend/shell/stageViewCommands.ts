// The View menu's actions on the shell's stage view.
import { shellStageView } from './DocumentSettingsPanel';
import { stageGesture, working, type ShellState } from './shellState';
import { shellSnapper } from './stageSnapping';
import { shellStageTools } from './stageTools';
import { stageRotationExclusion } from './editorMode';

/** Live or sampled editing, a gesture, a pan, an operation, text editing or an unfinished Pen path holds the view's rotation. */
export function stageRotationBlocked(shell: ShellState): boolean {
  return (
    shell.mode.excludes(stageRotationExclusion).value ||
    stageGesture(shell) ||
    shellStageTools(shell).pan.active ||
    working(shell)
  );
}

/**
 * Sets the view rotation to degrees modulo 360 (kept non-negative) and clears
 * the hover previews and the snap indicator; false when refused.
 */
export function rotateStageView(shell: ShellState, degrees: number): boolean {
  if (stageRotationBlocked(shell) || !Number.isFinite(degrees)) return false;
  shellStageView(shell).rotation.value = ((degrees % 360) + 360) % 360;
  shellStageTools(shell).hooks.clearTransient?.();
  shellSnapper(shell).clear();
  return true;
}
