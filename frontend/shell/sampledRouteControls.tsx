// The editor window's route and pivot commands on the sampled motion stage:
// made once per window from the stage's controls beside the pose commands,
// installed with the stage, and shown under the picked unit's controls.
import { createSampledRouteCommands, type SampledRouteCommands } from '../live-motion/sampledRouteCommands';
import { SampledRouteControls } from '../live-motion/SampledRouteControls';
import { shellSampledPointCommands } from './sampledPointControls';
import { sampledPoseHost, shellSampledPoseCommands } from './sampledPoseControls';
import { playing, shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const installed = new WeakMap<ShellState, SampledRouteCommands>();

export function shellSampledRouteCommands(shell: ShellState): SampledRouteCommands {
  let commands = installed.get(shell);
  if (commands) return commands;
  const stage = shellSampledStage(shell);
  commands = createSampledRouteCommands({
    ...sampledPoseHost(shell),
    cancelHandleSession: () => stage.cancelHandleSession(),
    chooseSelectTool: () => {
      if (!shellStageTools(shell).chooseTool('select')) shell.tools.tool.value = 'select';
    },
    resetPoseDrafts: () => shellSampledPoseCommands(shell).resetDrafts(),
    pointDragsOff: () => shellSampledPointCommands(shell).stopDragging(),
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
