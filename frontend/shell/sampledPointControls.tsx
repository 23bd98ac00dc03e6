// The editor window's point commands on the sampled motion stage: made once
// per window beside the pose commands, installed with the stage, and shown
// below the unit controls while the picked unit is a Bezier path or an
// even-odd compound polygon.
import { clearNotice, showNotice } from '../document/editorView';
import { createSampledPointCommands, type SampledPointCommands } from '../live-motion/sampledPointCommands';
import { SampledPointControls } from '../live-motion/SampledPointControls';
import { prepareSampledStage } from '../live-motion/sampledStage';
import { shellSampledPoseCommands } from './sampledPoseControls';
import { shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const installed = new WeakMap<ShellState, SampledPointCommands>();

const playing = (shell: ShellState) => shell.work.playing.value || shell.work.soundPlaying.value;

export function shellSampledPointCommands(shell: ShellState): SampledPointCommands {
  let commands = installed.get(shell);
  if (commands) return commands;
  const stage = shellSampledStage(shell);
  commands = createSampledPointCommands({
    store: () => shell.current.value,
    stage: {
      shown: stage.shown,
      options: stage.options,
      pick: stage.pick,
      presentation: stage.presentation,
      handleSessionOpen: stage.handleSessionOpen,
      leave: () => void (stage.shown.peek() && stage.toggleSampledMotionStage()),
      listen: (listener) => stage.listen(listener),
    },
    blocked: () => editorBusy(shell, { allowSampledStage: true }),
    playing: () => playing(shell),
    sample: (project, frame, groups) => prepareSampledStage(project, frame, groups, { wanted: stage.options.peek().nested, symbols: stage.preparation.peek()?.symbols }),
    showError: (error) => showNotice(shell.current.value, error instanceof Error ? error : new Error(String(error))),
    clearError: () => clearNotice(shell.current.value),
    discardPoseProposal: () => shellSampledPoseCommands(shell).discardProposal(),
    chooseSubselect: () => shellStageTools(shell).chooseTool('subselect'),
  });
  installed.set(shell, commands);
  return commands;
}

/** Resets the point selections on every new pick and stage change. */
export function installSampledPointCommands(shell: ShellState): () => void {
  return shellSampledPointCommands(shell).install();
}

/** The point sections of the picked unit in the stage's panel. */
export function SampledPointSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.value;
  const pick = stage.pick.value;
  return <SampledPointControls commands={shellSampledPointCommands(shell)} held={held} pickKey={pick === null ? '' : JSON.stringify([pick.stamp, pick.layerId, pick.shapeId])} />;
}
