// The editor window's sampled selection set: the set made once per window
// from the sampled stage's selection context, its publication through the
// window's editor, the four stage controllers fed by the sampled stage's
// pointer route, the painting of the proposal, the members' bounds and the
// handle sets, and the panel shown while "Select multiple units" is on, which
// hands over to the whole-track trajectory fieldset when those are edited.
import { computed, untracked } from '@preact/signals';
import { clearNotice } from '../document/editorView';
import type { Point } from '../document/records';
import type { StageView } from '../motion/sampledStageView';
import { publishSampledSelection } from '../live-motion/sampledPosePublication';
import {
  createSelectionMoveController,
  createSelectionRotationController,
  createSelectionScaleController,
  createSelectionSkewController,
  topmostSampledArtwork,
  type SelectionController,
  type SelectionControllerState,
  type SelectionDrafts,
  type SelectionMode,
  type SelectionResolution,
} from '../motion/selectionControllers';
import { createSelectionSet, type SelectionSet } from '../live-motion/selectionSet';
import { SelectionSetPanel } from '../live-motion/SelectionSetPanel';
import { canvasPointOf, rotationHandles, scaleHandles, skewHandles } from '../motion/selectionSetHandles';
import type { EditingStage } from '../stage/editingStage';
import { stageViewOf } from './liveCurveControls';
import { playing, shellSampledStage } from './sampledStageControls';
import { SampledTrajectorySection } from './sampledTrajectoryControls';
import { editorBusy, type ShellState } from './shellState';
import { selectTracksAcrossLayers } from './stageSelection';
import { shellStageTools } from './stageTools';

interface ShellSelectionSet {
  set: SelectionSet;
  controllers: Partial<Record<SelectionMode, SelectionController>>;
}

const installed = new WeakMap<ShellState, ShellSelectionSet>();


const STROKE = '#007eaa';
const FILL = '#ffffff';
const PROPOSED = '#ffbf66';
const LINE_WIDTH = 1.5;

function entryOf(shell: ShellState): ShellSelectionSet {
  let entry = installed.get(shell);
  if (entry) return entry;
  const stage = shellSampledStage(shell);
  // A new context whenever anything it was opened from changes.
  const context = computed(() => {
    const state = shell.current.value.state;
    void [stage.shown.value, stage.options.value, stage.policy.value, stage.preparation.value, stage.presentation.value, stage.handleSessionOpen.value];
    void [state.document.value, state.frame.value, state.revision.value, editorBusy(shell, { allowSampledStage: true }), playing(shell)];
    return untracked(() => stage.openSampledSelectionContext());
  });
  const controllers: ShellSelectionSet['controllers'] = {};
  const set = createSelectionSet({
    context,
    publish: (prepared) =>
      publishSampledSelection(
        {
          store: () => shell.current.value,
          selectionSetOpen: () => stage.options.peek().multiple,
          leaveSampledStage: () => void (stage.shown.peek() && stage.toggleSampledMotionStage()),
          chooseSelectTool: () => {
            if (!shellStageTools(shell).chooseTool('select')) shell.tools.tool.value = 'select';
          },
          selectAcrossLayers: (tracks) => selectTracksAcrossLayers(shell, tracks),
          clearError: () => clearNotice(shell.current.value),
        },
        prepared,
      ),
    cancelGestures: () => {
      for (const controller of Object.values(controllers)) controller?.cancel();
    },
  });
  entry = { set, controllers };
  installed.set(shell, entry);
  return entry;
}

export function shellSelectionSet(shell: ShellState): SelectionSet {
  return entryOf(shell).set;
}

/** Keeps the set in step with its context. */
export function installSelectionSet(shell: ShellState): () => void {
  return shellSelectionSet(shell).install();
}

/** Cancels a running selection gesture (Escape); answers whether there was one. */
export function cancelSelectionGesture(shell: ShellState): boolean {
  const entry = installed.get(shell);
  if (!entry) return false;
  return Object.values(entry.controllers).some((controller) => controller?.cancel());
}

/** The full view of the mounted stage, with the canvas box on the page. */
function fullView(shell: ShellState, editing: EditingStage): StageView {
  const base = stageViewOf(shell, editing);
  const box = editing.canvas.getBoundingClientRect();
  return { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
}

function controllerState(shell: ShellState): SelectionControllerState {
  const set = shellSelectionSet(shell);
  return {
    context: set.context.peek(),
    mode: set.mode.peek(),
    units: set.ticked.peek(),
    choices: set.choices.peek(),
    drafts: set.drafts.peek(),
    resolution: set.resolution.peek(),
    revision: set.revision.peek(),
    topmostAt: (point) => topmostSampledArtwork(shellSampledStage(shell).presentation.peek()?.scene ?? [], point),
  };
}

/** Draws the members' bounds, the handle set of the mode (the original and the proposed places) in canvas pixels. */
function drawSelectionHandles(shell: ShellState, editing: EditingStage, context: CanvasRenderingContext2D): void {
  const set = shellSelectionSet(shell);
  const resolution = set.resolution.peek();
  if (resolution === null || set.trajectories.peek()) return;
  paintSelectionHandles(context, fullView(shell, editing), resolution, set.drafts.peek(), set.mode.peek().mode);
}

/** Paints a resolved selection's members' bounds and the mode's handles, original and proposed, in canvas pixels of a view. */
export function paintSelectionHandles(context: CanvasRenderingContext2D, view: StageView, resolution: SelectionResolution, drafts: SelectionDrafts, mode: SelectionMode): void {
  context.save();
  context.lineWidth = LINE_WIDTH;
  context.strokeStyle = STROKE;
  context.fillStyle = FILL;
  for (const box of resolution.members) {
    const a = canvasPointOf(view, { x: box.left, y: box.top });
    const b = canvasPointOf(view, { x: box.right, y: box.bottom });
    context.strokeRect(a.x, a.y, b.x - a.x, b.y - a.y);
  }
  const selection = resolution.selection;
  try {
    if ('pivot' in selection && mode === 'rotation') {
      const original = rotationHandles(view, selection.pivot, 0);
      const proposed = rotationHandles(view, selection.pivot, Number.isFinite(drafts.rotation) ? drafts.rotation : 0);
      context.beginPath();
      context.moveTo(original.center.x, original.center.y);
      context.lineTo(original.knob.x, original.knob.y);
      context.stroke();
      circle(context, original.center, 4, FILL, STROKE);
      circle(context, original.knob, 6, FILL, STROKE);
      if (Math.sqrt((proposed.knob.x - original.knob.x) ** 2 + (proposed.knob.y - original.knob.y) ** 2) > 1) circle(context, proposed.knob, 4, PROPOSED, STROKE);
    } else if ('pivot' in selection && mode === 'scale') {
      const original = scaleHandles(view, selection.pivot, resolution.box, { x: 1, y: 1 });
      const factors = { x: drafts.scaleX / 100, y: drafts.scaleY / 100 };
      for (const handle of original.handles) square(context, handle.point, 8, FILL);
      if (Number.isFinite(factors.x) && Number.isFinite(factors.y) && (factors.x !== 1 || factors.y !== 1)) {
        for (const handle of scaleHandles(view, selection.pivot, resolution.box, factors).handles) square(context, handle.point, 4, PROPOSED);
      }
    } else if ('pivot' in selection && mode === 'skew') {
      const original = skewHandles(view, selection.pivot, resolution.box, drafts.skewAxis, 0);
      for (const handle of original.handles) diamond(context, handle.point, 5);
      if (Number.isFinite(drafts.skewDegrees) && drafts.skewDegrees !== 0) {
        const proposed = skewHandles(view, selection.pivot, resolution.box, drafts.skewAxis, drafts.skewDegrees);
        context.beginPath();
        proposed.outline.forEach((point, index) => (index === 0 ? context.moveTo(point.x, point.y) : context.lineTo(point.x, point.y)));
        context.closePath();
        context.stroke();
        for (const handle of proposed.handles) circle(context, handle.point, 2.5, PROPOSED, null);
      }
    }
  } catch {
    // Values the handles cannot show (an angle at 90°, non-finite factors) leave only the members' bounds; the panel refuses them.
  }
  context.restore();
}

function circle(context: CanvasRenderingContext2D, at: Point, radius: number, fill: string, stroke: string | null): void {
  context.beginPath();
  context.arc(at.x, at.y, radius, 0, 2 * Math.PI);
  context.fillStyle = fill;
  context.fill();
  if (stroke !== null) {
    context.strokeStyle = stroke;
    context.stroke();
  }
}

function square(context: CanvasRenderingContext2D, at: Point, size: number, fill: string): void {
  context.fillStyle = fill;
  context.fillRect(at.x - size / 2, at.y - size / 2, size, size);
  context.strokeStyle = STROKE;
  context.strokeRect(at.x - size / 2, at.y - size / 2, size, size);
}

function diamond(context: CanvasRenderingContext2D, at: Point, half: number): void {
  context.beginPath();
  context.moveTo(at.x, at.y - half);
  context.lineTo(at.x + half, at.y);
  context.lineTo(at.x, at.y + half);
  context.lineTo(at.x - half, at.y);
  context.closePath();
  context.fillStyle = FILL;
  context.fill();
  context.strokeStyle = STROKE;
  context.stroke();
}

/** The stage side of the set: its controllers on the mounted canvas and what the stage draws for it. */
export interface SelectionStageHooks {
  /** The controllers, rows of the sampled stage's press table. */
  controllers(): SelectionController[];
  handles(context: CanvasRenderingContext2D): void;
  dispose(): void;
}

/** Makes the four controllers for the mounted stage; the sampled stage's press table feeds them. */
export function mountSelectionControllers(shell: ShellState, editing: EditingStage): SelectionStageHooks {
  const entry = entryOf(shell);
  const set = entry.set;
  const options = {
    canvas: editing.canvas,
    view: () => stageViewOf(shell, editing),
    state: () => controllerState(shell),
    draft: (values: Parameters<SelectionSet['gestureDraft']>[0]) => set.gestureDraft(values),
    preview: (show: boolean) => (show ? set.preview(true) : set.dropProposal()),
    active: () => editing.requestRepaint(),
    error: (message: string) => set.showError(new Error(message)),
    publish: (admit: () => void) => set.publishRelease(admit),
    requestFrame: (callback: () => void) => requestAnimationFrame(callback),
    cancelFrame: (handle: number) => cancelAnimationFrame(handle),
  };
  entry.controllers.move = createSelectionMoveController(options);
  entry.controllers.rotation = createSelectionRotationController(options);
  entry.controllers.scale = createSelectionScaleController(options);
  entry.controllers.skew = createSelectionSkewController(options);
  const all = () => Object.values(entry.controllers).filter((controller): controller is SelectionController => controller !== undefined);
  return {
    controllers: all,
    handles: (context) => drawSelectionHandles(shell, editing, context),
    dispose() {
      for (const controller of all()) controller.dispose();
      entry.controllers.move = entry.controllers.rotation = entry.controllers.scale = entry.controllers.skew = undefined;
    },
  };
}

/** The selection-set panel in the sampled stage's panel. */
export function SelectionSetSection({ shell }: { shell: ShellState }) {
  const held = editorBusy(shell, { allowSampledStage: true }) || playing(shell);
  return <SelectionSetPanel set={shellSelectionSet(shell)} held={held} trajectoryFieldset={<SampledTrajectorySection shell={shell} />} />;
}
