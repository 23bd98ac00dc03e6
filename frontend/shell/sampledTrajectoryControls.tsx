// The editor window's whole-track trajectories on the sampled motion stage:
// the panel's state made once per window from the stage's controls, reset on
// every stage change, shown with "Select multiple units" on, and the control
// circles the stage draws over the sampled artwork.
import { effect } from '@preact/signals';
import { clearNotice, setStatus, showNotice } from '../document/editorView';
import { createSampledTrajectoryPanel, cubicControlCircles, type SampledTrajectoryPanel } from '../live-motion/sampledTrajectoryPanel';
import { SampledTrajectoryPanel as TrajectoryPanelView } from '../live-motion/SampledTrajectoryPanel';
import { sampledGroupMembers, type SampledChoice, type SampledStageSample } from '../live-motion/sampledCapture';
import { shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const installed = new WeakMap<ShellState, SampledTrajectoryPanel>();

const playing = (shell: ShellState) => shell.work.playing.value || shell.work.soundPlaying.value;

/** The colours of the start and end control circles and their arms. */
const CIRCLE_COLOURS = { start: '#1284c4', end: '#d9480f' };
const CIRCLE_RADIUS = 5;

export function shellSampledTrajectories(shell: ShellState): SampledTrajectoryPanel {
  let panel = installed.get(shell);
  if (panel) return panel;
  const stage = shellSampledStage(shell);
  const stageStamp = () => `${stage.presentation.peek()?.stamp ?? ''}:${stage.policy.peek()}`;
  const held = () => editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.peek();
  panel = createSampledTrajectoryPanel({
    store: () => shell.current.value,
    openSelectionContext: () => stage.openSampledSelectionContext(),
    stageStamp,
    pending: held,
    editor: {
      store: () => shell.current.value,
      selectionSetOpen: () => stage.options.peek().multiple,
      leaveSampledStage: () => void (stage.shown.peek() && stage.toggleSampledMotionStage()),
      chooseSelectTool: () => {
        if (!shellStageTools(shell).chooseTool('select')) shell.tools.tool.value = 'select';
      },
      // The editor keeps one layer's selection; the publication already selects the first track's members there.
      selectAcrossLayers: () => {},
      clearError: () => clearNotice(shell.current.value),
      blocked: held,
      signature: () => JSON.stringify([stageStamp(), stage.options.peek(), stage.shown.peek()]),
    },
    announce: (readout) => setStatus(shell.current.value, readout.text),
    showError: (error) => showNotice(shell.current.value, error instanceof Error ? error : new Error(String(error))),
    clearError: () => clearNotice(shell.current.value),
  });
  installed.set(shell, panel);
  return panel;
}

/** Every stage change, and a presentation made for another stamp, drop the chosen units, offsets and proposal. */
export function installSampledTrajectories(shell: ShellState): () => void {
  const stage = shellSampledStage(shell);
  const panel = shellSampledTrajectories(shell);
  const stopStage = stage.listen(() => panel.reset());
  let stamp = stage.presentation.peek()?.stamp;
  const stopStamp = effect(() => {
    const now = stage.presentation.value?.stamp;
    if (now === stamp) return;
    stamp = now;
    panel.reset();
  });
  return () => {
    stopStage();
    stopStamp();
  };
}

/** The standing proposal's artwork, drawn in place of the sampled poses. */
export function sampledTrajectoryProposal(shell: ShellState): SampledStageSample | null {
  return installed.get(shell)?.proposal.peek()?.pose ?? null;
}

/** Draws each track's start and end control circle at anchor + typed offset, with its arm; a draft that cannot be drawn is skipped. */
export function paintSampledTrajectoryCircles(shell: ShellState, context: CanvasRenderingContext2D, pixel: number): void {
  const panel = installed.get(shell);
  const choice = panel?.choice.peek();
  if (!panel || !choice) return;
  let circles;
  try {
    circles = cubicControlCircles(choice.tracks, panel.drafts.peek());
  } catch {
    return;
  }
  context.save();
  context.lineWidth = pixel;
  for (const circle of circles) {
    context.strokeStyle = CIRCLE_COLOURS[circle.role];
    context.beginPath();
    context.moveTo(circle.anchor.x, circle.anchor.y);
    context.lineTo(circle.point.x, circle.point.y);
    context.stroke();
    context.beginPath();
    context.arc(circle.point.x, circle.point.y, CIRCLE_RADIUS * pixel, 0, 2 * Math.PI);
    context.fillStyle = '#ffffff';
    context.fill();
    context.stroke();
  }
  context.restore();
}

/** Repaints the stage whenever the circles or the proposal change. */
export function watchSampledTrajectories(shell: ShellState, repaint: () => void): () => void {
  const panel = shellSampledTrajectories(shell);
  return effect(() => {
    void panel.choice.value;
    void panel.drafts.value;
    void panel.proposal.value;
    repaint();
  });
}

/** The selection-set controls of the stage's panel while "Select multiple units" is on. */
export function SampledTrajectorySection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const presentation = stage.presentation.value;
  const ready = presentation !== null && !presentation.pending && presentation.error === '';
  // One entry per unit: an ungrouped root, or a complete outer group named by its first member.
  const units = new Map<string, SampledChoice>();
  for (const choice of ready ? presentation.choices : []) {
    const shapes = presentation!.scene.find((item) => item.layerId === choice.layerId)?.key.shapes ?? [];
    const outer = shapes.find((shape) => shape.id === choice.shapeId)?.groups?.[0];
    const shapeId = outer === undefined ? choice.shapeId : sampledGroupMembers(shapes, outer)[0].id;
    units.set(JSON.stringify([choice.layerId, shapeId]), { layerId: choice.layerId, shapeId });
  }
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.value;
  return (
    <TrajectoryPanelView
      panel={shellSampledTrajectories(shell)}
      choices={[...units.values()]}
      layers={shell.current.value.state.document.value.layers}
      held={held}
    />
  );
}
