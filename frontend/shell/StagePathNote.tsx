// The note shown over the stage while a freehand capture of the Motion
// panel's path can be drawn there.
import type { ShellState } from './shellState';
import { stageNodeHints } from './stageNodeHints';
import { stagePathEditing } from './stagePath';

export function StagePathNote({ shell }: { shell: ShellState }) {
  const path = stagePathEditing(shell).value;
  // Stage hint mode takes the stage's presses: no capture is drawn there meanwhile.
  if (!path?.capturing || stageNodeHints(shell).value) return null;
  return (
    <p class="stage-note" role="status">
      Draw intermediate waypoints. Endpoints stay fixed; release accepts, Escape cancels.
    </p>
  );
}
