// The editor window's point commands on the sampled motion stage: made once
// per window beside the pose commands, installed with the stage, and shown
// below the unit controls while the picked unit is a Bezier path or an
// even-odd compound polygon.
import { effect } from '@preact/signals';
import { showNotice } from '../document/editorView';
import { createSampledPointCommands, SAMPLED_POINT_ORDER, type SampledPointCommands } from '../live-motion/sampledPointCommands';
import { SampledPointControls } from '../live-motion/SampledPointControls';
import { paintHandleMarks, shellSampledHandles } from './sampledHandleControls';
import { pointMarks } from '../live-motion/sampledHandleMarks';
import { sampledPoseHost, shellSampledPoseCommands } from './sampledPoseControls';
import { shellSampledRouteCommands } from './sampledRouteControls';
import { playing, shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const installed = new WeakMap<ShellState, SampledPointCommands>();

export function shellSampledPointCommands(shell: ShellState): SampledPointCommands {
  let commands = installed.get(shell);
  if (commands) return commands;
  const stage = shellSampledStage(shell);
  commands = createSampledPointCommands({
    ...sampledPoseHost(shell),
    discardPoseProposal: () => shellSampledPoseCommands(shell).discardProposal(),
    chooseSubselect: () => shellStageTools(shell).chooseTool('subselect'),
    otherDragsOff: () => shellSampledHandles(shell).pointDragOn(),
    cancelHandleSession: () => stage.cancelHandleSession(),
  });
  installed.set(shell, commands);
  return commands;
}

/** Resets the point selections on every new pick and stage change. */
export function installSampledPointCommands(shell: ShellState): () => void {
  return shellSampledPointCommands(shell).install();
}

/** Repaints the stage whenever a chosen point, its drafts, its drag option or a point proposal change. */
export function watchSampledPoints(shell: ShellState, repaint: () => void): () => void {
  const commands = shellSampledPointCommands(shell);
  return effect(() => {
    for (const kind of SAMPLED_POINT_ORDER) {
      void commands.twins[kind].selection.value;
      void commands.twins[kind].drafts.value;
      void commands.twins[kind].options.value;
    }
    void commands.proposal.value;
    repaint();
  });
}

/**
 * Draws, for each offered twin whose drag is on or whose point is chosen, the anchors of the picked path (every node
 * of every ring) or the chosen node's handles, where a press finds them, in document space.
 */
export function paintSampledPoint(shell: ShellState, context: CanvasRenderingContext2D, pixel: number): void {
  const commands = shellSampledPointCommands(shell);
  const stage = shellSampledStage(shell);
  const pick = stage.pick.peek();
  const shown = stage.presentation.peek();
  if (pick === null || shown === null) return;
  const shape = shown.scene.find((item) => item.layerId === pick.layerId)?.key.shapes.find((item) => item.id === pick.shapeId);
  for (const kind of commands.offered.peek()) {
    const twin = commands.twins[kind];
    const chosen = twin.selection.peek();
    if (!twin.options.peek().drag && chosen === null) continue;
    const marks = pointMarks(shape, kind, chosen && { contour: chosen.contour, node: chosen.index, part: chosen.part }, twin.coupled.peek());
    paintHandleMarks(context, marks, pixel);
  }
}

/** The point sections of the picked unit in the stage's panel. */
export function SampledPointSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.value;
  const pick = stage.pick.value;
  return <SampledPointControls commands={shellSampledPointCommands(shell)} held={held} pickKey={pick === null ? '' : JSON.stringify([pick.stamp, pick.layerId, pick.shapeId])} />;
}
