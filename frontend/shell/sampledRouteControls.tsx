// The editor window's route and pivot commands on the sampled motion stage:
// made once per window from the stage's controls beside the pose commands,
// installed with the stage, and shown under the picked unit's controls.
import { clearNotice, showNotice } from '../document/editorView';
import { prepareSampledStage } from '../live-motion/sampledStage';
import { createSampledRouteCommands, type SampledRouteCommands } from '../live-motion/sampledRouteCommands';
import { SampledRouteControls } from '../live-motion/SampledRouteControls';
import { shellSampledPoseCommands } from './sampledPoseControls';
import { shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const installed = new WeakMap<ShellState, SampledRouteCommands>();

const playing = (shell: ShellState) => shell.work.playing.value || shell.work.soundPlaying.value;

export function shellSampledRouteCommands(shell: ShellState): SampledRouteCommands {
  let commands = installed.get(shell);
  if (commands) return commands;
  const stage = shellSampledStage(shell);
  commands = createSampledRouteCommands({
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
    cancelHandleSession: () => stage.cancelHandleSession(),
    chooseSelectTool: () => {
      if (!shellStageTools(shell).chooseTool('select')) shell.tools.tool.value = 'select';
    },
    resetPoseDrafts: () => shellSampledPoseCommands(shell).resetDrafts(),
  });
  installed.set(shell, commands);
  return commands;
}

/** Clears the route and pivot selections on every new pick and stage change. */
export function installSampledRouteCommands(shell: ShellState): () => void {
  return shellSampledRouteCommands(shell).install();
}

/** The route and pivot controls of the picked unit. */
export function SampledRouteSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.value;
  return <SampledRouteControls commands={shellSampledRouteCommands(shell)} group={stage.options.value.groups} picked={stage.pick.value !== null} held={held} />;
}
