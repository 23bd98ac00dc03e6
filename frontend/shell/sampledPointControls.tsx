// The editor window's point commands on the sampled motion stage: made once
// per window beside the pose commands, installed with the stage, and shown
// below the unit controls while the picked unit is a Bezier path or an
// even-odd compound polygon.
import { effect } from '@preact/signals';
import { showNotice } from '../document/editorView';
import { createSampledPointCommands, SAMPLED_POINT_ORDER, type SampledPointCommands } from '../live-motion/sampledPointCommands';
import { SampledPointControls } from '../live-motion/SampledPointControls';
import { shellSampledHandles } from './sampledHandleControls';
import { sampledPoseHost, shellSampledPoseCommands } from './sampledPoseControls';
import { shellSampledRouteCommands } from './sampledRouteControls';
import { playing, shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const installed = new WeakMap<ShellState, SampledPointCommands>();

/** The colour of the chosen point's marker. */
const POINT_MARKER = '#1284c4';

/** Half the side of the chosen anchor's square, and the radius of the chosen handle's circle, in canvas pixels. */
const POINT_MARKER_SIZE = 4;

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

/** Repaints the stage whenever a chosen point, its drafts or a point proposal change. */
export function watchSampledPoints(shell: ShellState, repaint: () => void): () => void {
  const commands = shellSampledPointCommands(shell);
  return effect(() => {
    for (const kind of SAMPLED_POINT_ORDER) {
      void commands.twins[kind].selection.value;
      void commands.twins[kind].drafts.value;
    }
    void commands.proposal.value;
    repaint();
  });
}

/** Marks the chosen anchor (a square) or handle (a circle), at its drafted position, in document space. */
export function paintSampledPoint(shell: ShellState, context: CanvasRenderingContext2D, pixel: number): void {
  const commands = shellSampledPointCommands(shell);
  for (const kind of commands.offered.peek()) {
    const twin = commands.twins[kind];
    const chosen = twin.selection.peek();
    if (chosen === null || (chosen.part === undefined && kind !== 'node' && kind !== 'compound-anchor')) continue;
    const drafts = twin.drafts.peek();
    const at = Number.isFinite(drafts.x) && Number.isFinite(drafts.y) ? drafts : chosen.point;
    const size = POINT_MARKER_SIZE * pixel;
    context.save();
    context.strokeStyle = POINT_MARKER;
    context.fillStyle = '#ffffff';
    context.lineWidth = 1.5 * pixel;
    context.beginPath();
    if (chosen.part === undefined) context.rect(at.x - size, at.y - size, 2 * size, 2 * size);
    else context.arc(at.x, at.y, size, 0, 2 * Math.PI);
    context.fill();
    context.stroke();
    context.restore();
  }
}

/** The point sections of the picked unit in the stage's panel. */
export function SampledPointSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.value;
  const pick = stage.pick.value;
  return <SampledPointControls commands={shellSampledPointCommands(shell)} held={held} pickKey={pick === null ? '' : JSON.stringify([pick.stamp, pick.layerId, pick.shapeId])} />;
}
