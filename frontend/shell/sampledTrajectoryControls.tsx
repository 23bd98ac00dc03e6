// The editor window's whole-track trajectories on the sampled motion stage:
// the panel's state made once per window from the stage's controls, reset on
// every stage change, shown with "Select multiple units" on, and the control
// circles the stage draws over the sampled artwork.
import { effect, untracked } from '@preact/signals';
import { clearNotice, setStatus, showNotice } from '../document/editorView';
import { createSampledTrajectoryPanel, type SampledTrajectoryPanel } from '../live-motion/sampledTrajectoryPanel';
import { cubicControlCircles } from '../motion/selectionTrajectoryRoutes';
import { SampledTrajectoryPanel as TrajectoryPanelView } from '../live-motion/SampledTrajectoryPanel';
import type { SampledChoice, SampledStageSample } from '../motion/sampledCapture';
import { sampledGroupMembers } from '../motion/sampledUnits';
import { createTrajectoryDrag, type TrajectoryDrag } from '../motion/sampledTrajectoryDrag';
import { locateSelectionCubicControl, openSampledTrajectoryContext } from '../live-motion/sampledTrajectories';
import type { EditingStage } from '../stage/editingStage';
import { stageViewOf } from './liveCurveControls';
import { selectTracksAcrossLayers } from './stageSelection';
import { shellSelectionSet } from './sampledSelectionControls';
import { playing, shellSampledStage } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const installed = new WeakMap<ShellState, SampledTrajectoryPanel>();
const drags = new WeakMap<ShellState, TrajectoryDrag>();


/** The colours of the start and end control circles and their arms. */
const CIRCLE_COLOURS = { start: '#0b7a75', end: '#d9480f' };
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
      // Tracks on several layers are selected together with selection across visible layers.
      selectAcrossLayers: (tracks) => selectTracksAcrossLayers(shell, tracks),
      clearError: () => clearNotice(shell.current.value),
      blocked: held,
      signature: () => JSON.stringify([stageStamp(), stage.options.peek(), stage.shown.peek()]),
    },
    announce: (readout) => setStatus(shell.current.value, readout.text),
    showError: (error) => showNotice(shell.current.value, error instanceof Error ? error : new Error(String(error))),
    clearError: () => clearNotice(shell.current.value),
    cancelGesture: () => void drags.get(shell)?.cancel(),
  });
  installed.set(shell, panel);
  return panel;
}

/** Every stage change, and a presentation made for another stamp, drop the chosen units, offsets and proposal. */
export function installSampledTrajectories(shell: ShellState): () => void {
  const stage = shellSampledStage(shell);
  const panel = shellSampledTrajectories(shell);
  const set = shellSelectionSet(shell);
  /** The set's ticked units are the units whose tracks are edited while its trajectories are on. */
  const follow = () => panel.chooseUnits(set.trajectories.peek() ? set.ticked.peek() : []);
  const restart = () => {
    panel.reset();
    follow();
  };
  const stopStage = stage.listen(restart);
  const stopUnits = effect(() => {
    void set.ticked.value;
    void set.trajectories.value;
    untracked(follow);
  });
  let stamp = stage.presentation.peek()?.stamp;
  const stopStamp = effect(() => {
    const now = stage.presentation.value?.stamp;
    if (now === stamp) return;
    stamp = now;
    untracked(restart);
  });
  return () => {
    stopUnits();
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
    context.fillStyle = CIRCLE_COLOURS[circle.role];
    context.fill();
    context.strokeStyle = '#ffffff';
    context.stroke();
  }
  context.restore();
}

/**
 * The drag of a control circle on the mounted stage: a row of the sampled stage's press table, which offers it
 * presses only with "Select multiple units" on; it takes one only with "Drag original cubic controls" on.
 */
export function installSampledTrajectoryDrag(shell: ShellState, editing: EditingStage): { drag: TrajectoryDrag; dispose(): void } {
  const stage = shellSampledStage(shell);
  const panel = shellSampledTrajectories(shell);
  const drag = createTrajectoryDrag({
    panel,
    enabled: () => stage.options.peek().multiple && panel.dragChoice.peek().drag,
    authoring: () => panel.dragChoice.peek().authoring,
    target: () => {
      const { layerId, role } = panel.dragChoice.peek();
      return layerId === null ? null : { layerId, role };
    },
    view: () => {
      const base = stageViewOf(shell, editing);
      const box = editing.canvas.getBoundingClientRect();
      return { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
    },
    locate: (layerId, role, pointer) => {
      const store = shell.current.value;
      const context = openSampledTrajectoryContext(stage.openSampledSelectionContext(), () => ({
        stamp: `${stage.presentation.peek()?.stamp ?? ''}:${stage.policy.peek()}`,
        project: store.state.document.peek(),
      }));
      if (context === null) throw new Error('The original trajectory selection changed.');
      return locateSelectionCubicControl(context, panel.choice.peek()?.units ?? [], layerId, role, () => {}, pointer);
    },
    capture: (pointerId) => {
      try {
        editing.canvas.setPointerCapture(pointerId);
      } catch {
        // A pointer that already ended cannot be captured; its release ends the drag.
      }
    },
    release: (pointerId) => {
      if (editing.canvas.hasPointerCapture?.(pointerId)) editing.canvas.releasePointerCapture(pointerId);
    },
    error: (error) => showNotice(shell.current.value, error instanceof Error ? error : new Error(String(error))),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
  });
  drags.set(shell, drag);
  return {
    drag,
    dispose() {
      drag.dispose();
      if (drags.get(shell) === drag) drags.delete(shell);
    },
  };
}

/** Ends a running drag of a control circle (Escape); answers whether one ran. */
export function cancelSampledTrajectoryDrag(shell: ShellState): boolean {
  return drags.get(shell)?.cancel() ?? false;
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

/** The fieldset of whole-track trajectories inside the selection-set panel. */
export function SampledTrajectorySection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.value;
  return <TrajectoryPanelView panel={shellSampledTrajectories(shell)} layers={shell.current.value.state.document.value.layers} held={held} />;
}
