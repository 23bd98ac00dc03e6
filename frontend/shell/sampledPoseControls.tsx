// The editor window's single-unit pose commands on the sampled motion stage:
// made once per window from the stage's controls, installed beside the stage,
// and shown as the unit controls of the stage's panel.
import { clearNotice, showNotice } from '../document/editorView';
import { createSampledPoseCommands, type SampledPoseCommands, type SampledPoseHost } from '../live-motion/sampledPoseCommands';
import { prepareSampledStage } from '../live-motion/sampledStage';
import { SampledUnitControls } from '../live-motion/SampledUnitControls';
import { SampledDragOptions } from './sampledHandleControls';
import { playing, shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';

const installed = new WeakMap<ShellState, SampledPoseCommands>();

/** What every command set of the sampled stage reads from the window: the store, the stage, the busy and playing checks, the stage's sample and the notice line. */
export function sampledPoseHost(shell: ShellState) {
  const stage = shellSampledStage(shell);
  return {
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
  } satisfies SampledPoseHost;
}

export function shellSampledPoseCommands(shell: ShellState): SampledPoseCommands {
  let commands = installed.get(shell);
  if (commands) return commands;
  commands = createSampledPoseCommands(sampledPoseHost(shell));
  installed.set(shell, commands);
  return commands;
}

/** Resets the drafts on every new pick and drops a proposal that no longer matches. */
export function installSampledPoseCommands(shell: ShellState): () => void {
  return shellSampledPoseCommands(shell).install();
}

/** The controls of the picked unit in the stage's panel. */
export function SampledUnitSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.value;
  return (
    <>
      <SampledDragOptions shell={shell} />
      <SampledUnitControls commands={shellSampledPoseCommands(shell)} picked={stage.pick.value !== null} held={held} />
    </>
  );
}
