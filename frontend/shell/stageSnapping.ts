// The editor window's snapping: one snapper over the current document, the
// View menu's grid and snap settings, the snap preferences and the stage
// view's zoom. Its indicator is drawn on the stage as an overlay.
import { createStageSnapper, type StageSnapper } from '../tools/snapping';
import { shellStageView } from './DocumentSettingsPanel';
import type { ShellState } from './shellState';

declare module './shellState' {
  interface WindowStage {
    snapper?: StageSnapper;
  }
}

export function shellSnapper(shell: ShellState): StageSnapper {
  let snapper = shell.window.stage.snapper;
  if (!snapper) {
    snapper = createStageSnapper(() => {
      const preferences = shell.preferences.peek();
      const view = shell.view.peek();
      const state = shell.current.peek().state;
      return {
        settings: {
          snapGrid: preferences.snapGrid,
          snapObjects: preferences.snapObjects,
          snapGuides: preferences.snapGuides,
          guidesVisible: preferences.guidesVisible,
          gridWidth: view.gridWidth,
          gridHeight: view.gridHeight,
          snapDistance: view.snapDistance,
        },
        zoom: shellStageView(shell).zoom.peek(),
        project: state.document.peek(),
        frame: state.frame.peek(),
        scope: state.groupScope.peek(),
      };
    });
    shell.window.stage.snapper = snapper;
  }
  return snapper;
}
