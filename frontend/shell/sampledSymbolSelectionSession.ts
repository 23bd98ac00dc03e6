// The state and handlers of one selection-set panel of the sampled symbol
// stage: the selection capture and its gesture context, the ticked units and
// their resolution, the transform mode with its drafts and drag controllers,
// the whole-track trajectories with their control-circle drag, and the hooks
// through which the panel owns the stage canvas while it is shown. Made once
// per panel; the handlers read the panel's latest render through `frame`, so a
// preparation proves the units and mode it was made from unchanged.
import { effect } from '@preact/signals';
import type { Dispatch, StateUpdater } from 'preact/hooks';
import type { SymbolDefinition } from '../document/records';
import type { SampledSceneItem } from '../motion/sampledCapture';
import type { TrajectoryDrag } from '../motion/sampledTrajectoryDrag';
import {
  createSelectionMoveController,
  createSelectionRotationController,
  createSelectionScaleController,
  createSelectionSkewController,
  topmostSampledArtwork,
  type SelectionController,
  type SelectionControllerOptions,
  type SelectionControllerState,
  type SelectionDrafts,
  type SelectionGestureContext,
  type SelectionMode,
  type SelectionModeState,
  type SelectionResolution,
} from '../motion/selectionControllers';
import { canvasPointOf } from '../motion/selectionSetHandles';
import type { StageView } from '../motion/sampledStageView';
import { createPanelTrajectoryDrag, createScopedTrajectoryPanel, type ScopedTrajectoryPanel } from '../live-motion/sampledTrajectoryPanel';
import { SAMPLED_STAGE } from '../symbols/sampledSymbol';
import { sampledStageView } from '../symbols/sampledSymbolView';
import { SELECTION_SOURCE_CHANGED, captureSampledSymbolSelection, openSelectionContext, prepareSymbolSelectionEdit, type SymbolSelection } from '../symbols/sampledSymbolSelection';
import { SELECTION_CHANGED, SYMBOL_SELECTION_MOVE_SENTENCES, resolveSymbolSelection, symbolGestureContext, symbolSelectionEdit } from '../symbols/sampledSymbolSelectionDrag';
import type { SampledSymbolStage } from '../symbols/sampledSymbolStage';
import { paintSelectionHandles, paintTrajectoryCircles } from './sampledStageControls';
import { symbolTrajectoryScope, type SymbolTrajectorySample } from './sampledSymbolTrajectoryScope';

export const PREVIEW_STATUS = 'Unapplied selection proposal. Canvas picks still use the original sampled artwork.';

/** What the stage's canvas hands to the panel while it is shown. */
export interface SelectionCanvasHooks {
  down(event: PointerEvent): void;
  move(event: PointerEvent): void;
  up(event: PointerEvent): void;
  /** Pointer cancel, lost capture, blur or a moved canvas: every running gesture ends. */
  cancel(): void;
  /** Escape: the running gesture, else the panel's preview; answers whether it took the key. */
  escape(): boolean;
  /** Draws the panel's handles or control circles in element pixels. */
  paint(context: CanvasRenderingContext2D): void;
}

export interface SymbolSelectionPanelProps {
  stage: SampledSymbolStage;
  definition: SymbolDefinition;
  /** Raised by every switch of the stage's editing mode. */
  mode: number;
  canvas: { readonly current: HTMLCanvasElement | null };
  hooks: { current: SelectionCanvasHooks | null };
  onProposal: (definition: SymbolDefinition | null, scene?: SampledSceneItem[]) => void;
  onStatus: (status: string, alert: string) => void;
  /** Asks the stage to draw again (handles moved). */
  onRedraw: () => void;
  /** Tells the editor whether a canvas drag runs. */
  onGesture: (active: boolean) => void;
}

/** What the panel rendered last: its props and the state the handlers act on. */
export interface SymbolSelectionFrame {
  props: SymbolSelectionPanelProps;
  selection: SymbolSelection | null;
  /** The ticked units, each as the text of [layerId, shapeId]. */
  ticked: string[];
  modeState: SelectionModeState;
  drafts: SelectionDrafts;
  trajectories: boolean;
  /** Raised by every switch of units, mode or option. */
  revision: number;
  resolution: SelectionResolution | null;
  context: SelectionGestureContext | null;
}

/** The panel's state setters. */
export interface SymbolSelectionSetters {
  setSelection: Dispatch<StateUpdater<SymbolSelection | null>>;
  setTicked: Dispatch<StateUpdater<string[]>>;
  setModeState: Dispatch<StateUpdater<SelectionModeState>>;
  setDrafts: Dispatch<StateUpdater<SelectionDrafts>>;
  setTrajectories: Dispatch<StateUpdater<boolean>>;
  setRevision: Dispatch<StateUpdater<number>>;
  setResolution: Dispatch<StateUpdater<SelectionResolution | null>>;
  setContext: Dispatch<StateUpdater<SelectionGestureContext | null>>;
}

export interface SymbolSelectionSession {
  /** The panel's latest render. */
  frame: SymbolSelectionFrame;
  readonly set: SymbolSelectionSetters;
  readonly controllers: Record<SelectionMode, SelectionController>;
  readonly trajectory: ScopedTrajectoryPanel<SymbolTrajectorySample, never>;
  readonly trajectoryDrag: TrajectoryDrag;
  /** The panel's hold on the stage canvas. */
  readonly hooks: SelectionCanvasHooks;
  /** Stops the proposal watch. */
  stopProposal(): void;
}

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const requestsOf = (ticked: readonly string[]) =>
  ticked.map((text) => {
    const [layerId, shapeId] = JSON.parse(text) as [string, string];
    return { layerId, shapeId };
  });

/** The view with the canvas's box on screen. */
function fullView(s: SymbolSelectionSession): StageView | null {
  const element = s.frame.props.canvas.current;
  if (!element) return null;
  const box = element.getBoundingClientRect();
  return { ...sampledStageView(s.frame.props.definition, box.width, box.height), left: box.left, top: box.top };
}

/** The selection context a preparation runs through, bound to the stage and to the units `pick` reads. */
function openContext(s: SymbolSelectionSession, pick: () => unknown) {
  const { stage } = s.frame.props;
  return openSelectionContext(
    () => ({ ...stage.selectionSource(), mode: s.frame.props.mode, groups: false, pick: pick(), presentation: stage.library, blocked: !stage.ready.value }),
    stage.validateSource(SELECTION_SOURCE_CHANGED),
    (candidate) => stage.validateCandidate(candidate),
  );
}

/** Prepares the mode's edit through a fresh selection context bound to this panel's state. */
function prepare(s: SymbolSelectionSession, values = s.frame.drafts) {
  const { selection: current, ticked: units, modeState: at } = s.frame;
  if (!current) throw new Error(SELECTION_CHANGED);
  const context = openContext(s, () => s.frame.ticked);
  if (!context) throw new Error(SELECTION_CHANGED);
  const prepared = prepareSymbolSelectionEdit(context, current, requestsOf(units), symbolSelectionEdit(at.mode, values));
  if (s.frame.ticked !== units || s.frame.modeState.mode !== at.mode) throw new Error(SELECTION_CHANGED);
  return { context, prepared };
}

/** Shows the mode's prepared candidate on the stage, or the refusal. */
export function preview(s: SymbolSelectionSession): void {
  const { props } = s.frame;
  try {
    props.onProposal(prepare(s).prepared.candidate);
    props.onStatus(PREVIEW_STATUS, '');
  } catch (error) {
    props.onProposal(null);
    props.onStatus('', errorText(error));
  }
}

/** Publishes the mode's prepared edit through the stage as one local edit. */
export function commit(s: SymbolSelectionSession): void {
  try {
    const { context, prepared } = prepare(s);
    s.frame.props.stage.publishSelection(prepared, context);
  } catch (error) {
    s.frame.props.onStatus('', errorText(error));
  }
}

/** Ends every running gesture; answers whether one ran. */
export function cancelGestures(s: SymbolSelectionSession): boolean {
  const ended = Object.values(s.controllers).map((controller) => controller.cancel());
  return s.trajectoryDrag.cancel() || ended.some(Boolean);
}

/** A switch of units, mode or option ends every gesture and drops the proposal. */
export function policyChanged(s: SymbolSelectionSession): void {
  for (const controller of Object.values(s.controllers)) controller.policyChanged();
  s.trajectoryDrag.cancel();
  s.set.setRevision((n) => n + 1);
  s.frame.props.onProposal(null);
}

/** A typed value ends every gesture and drops the proposal. */
export function typed(s: SymbolSelectionSession, field: keyof SelectionDrafts, value: number | string): void {
  cancelGestures(s);
  s.set.setDrafts((current) => ({ ...current, [field]: value }));
  s.frame.props.onProposal(null);
}

/** Captures the selection of the stage's source for as long as the panel is shown; answers its disposal. */
export function captureSelection(s: SymbolSelectionSession): () => void {
  const { stage } = s.frame.props;
  let made: SymbolSelection | null = null;
  try {
    made = captureSampledSymbolSelection(() => stage.selectionSource());
    s.set.setSelection(made);
    s.set.setContext(symbolGestureContext({ selection: made, mode: () => stage.modeCounter.peek(), source: stage.validateSource(SELECTION_SOURCE_CHANGED) }));
  } catch (error) {
    s.frame.props.onStatus('', errorText(error));
  }
  return () => made?.dispose();
}

/** Resolves the ticked units for the mode. */
export function resolveTicked(s: SymbolSelectionSession): void {
  const { selection, ticked, modeState } = s.frame;
  if (!selection || ticked.length === 0) return s.set.setResolution(null);
  try {
    const current = () => ({ units: requestsOf(s.frame.ticked), mode: s.frame.modeState.mode });
    s.set.setResolution(resolveSymbolSelection(selection, requestsOf(ticked), modeState.mode, current));
  } catch (error) {
    s.set.setResolution(null);
    s.frame.props.onStatus('', errorText(error));
  }
}

/** Every gesture and watch ends, and the panel lets go of the canvas. */
export function disposeSession(s: SymbolSelectionSession): void {
  for (const controller of Object.values(s.controllers)) controller.dispose();
  s.trajectoryDrag.dispose();
  s.stopProposal();
  s.frame.props.hooks.current = null;
}

function controllerOptions(s: SymbolSelectionSession, mode: SelectionMode): SelectionControllerOptions {
  const canvas = () => s.frame.props.canvas.current;
  const state = (): SelectionControllerState => {
    const current = s.frame;
    return {
      context: current.context,
      mode: current.modeState,
      units: requestsOf(current.ticked),
      choices: current.selection?.choices ?? [],
      drafts: current.drafts,
      resolution: current.resolution,
      revision: current.revision,
      topmostAt: (point) => topmostSampledArtwork(current.selection?.scene ?? [], point),
    };
  };
  return {
    canvas: {
      getBoundingClientRect: () => canvas()!.getBoundingClientRect(),
      focus: (options) => canvas()?.focus(options),
      setPointerCapture: (pointerId) => canvas()?.setPointerCapture(pointerId),
      releasePointerCapture: (pointerId) => canvas()?.releasePointerCapture(pointerId),
      hasPointerCapture: (pointerId) => canvas()?.hasPointerCapture(pointerId) ?? false,
      addEventListener: (type, listener) => canvas()?.addEventListener(type, listener),
      removeEventListener: (type, listener) => canvas()?.removeEventListener(type, listener),
    },
    view: () => sampledStageView(s.frame.props.definition, SAMPLED_STAGE.width, SAMPLED_STAGE.height),
    state,
    draft: (values) => {
      s.frame.drafts = { ...s.frame.drafts, ...values };
      s.set.setDrafts(s.frame.drafts);
    },
    preview: (show) => (show ? preview(s) : s.frame.props.onProposal(null)),
    active: (running) => s.frame.props.onGesture(running),
    error: (message) => s.frame.props.onStatus('', message),
    publish: () => commit(s),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
    ...(mode === 'move' ? { sentences: SYMBOL_SELECTION_MOVE_SENTENCES } : {}),
  };
}

function trajectoryPanel(s: SymbolSelectionSession): ScopedTrajectoryPanel<SymbolTrajectorySample, never> {
  const { stage } = s.frame.props;
  const scope = symbolTrajectoryScope({
    selection: () => s.frame.selection,
    source: () => stage.selectionSource(),
    openContext: (units) => openContext(s, () => units),
    publish: (prepared, context) => void stage.publishTrajectories(prepared, context),
  });
  return createScopedTrajectoryPanel(scope, {
    announce: () => {},
    // The panel shows its refusals itself; a success clears the stage's alert.
    showError: () => {},
    clearError: () => s.frame.props.onStatus('', ''),
    cancelGesture: () => void s.trajectoryDrag?.cancel(),
  });
}

function trajectoryDrag(s: SymbolSelectionSession): TrajectoryDrag {
  const canvas = () => s.frame.props.canvas.current;
  return createPanelTrajectoryDrag(s.trajectory, {
    enabled: () => s.frame.trajectories,
    view: () => fullView(s),
    capture: (pointerId) => {
      canvas()?.setPointerCapture(pointerId);
      s.frame.props.onGesture(true);
    },
    release: (pointerId) => {
      s.frame.props.onGesture(false);
      if (canvas()?.hasPointerCapture(pointerId)) canvas()!.releasePointerCapture(pointerId);
    },
    error: (error) => s.frame.props.onStatus('', errorText(error)),
  });
}

function canvasHooks(s: SymbolSelectionSession): SelectionCanvasHooks {
  const controller = () => s.controllers[s.frame.modeState.mode];
  return {
    down(event) {
      if (s.frame.trajectories) s.trajectoryDrag.down(event);
      else controller().down(event);
    },
    move(event) {
      s.trajectoryDrag.move(event);
      controller().move(event);
    },
    up(event) {
      s.trajectoryDrag.up(event);
      controller().up(event);
    },
    cancel: () => void cancelGestures(s),
    escape() {
      if (cancelGestures(s)) return true;
      if (s.trajectory.proposal.peek() !== null) {
        s.trajectory.discardProposal();
        return true;
      }
      return false;
    },
    paint(context) {
      const element = s.frame.props.canvas.current;
      if (!element) return;
      // Element pixels: the view's displayed size is the canvas's own.
      const view = sampledStageView(s.frame.props.definition, element.width, element.height);
      const current = s.frame;
      if (current.trajectories) {
        paintTrajectoryCircles(context, s.trajectory, (point) => canvasPointOf(view, point), 1);
      } else if (current.resolution) {
        paintSelectionHandles(context, view, current.resolution, current.drafts, current.modeState.mode);
      }
    },
  };
}

export function createSymbolSelectionSession(frame: SymbolSelectionFrame, set: SymbolSelectionSetters): SymbolSelectionSession {
  const session = { frame, set } as { -readonly [K in keyof SymbolSelectionSession]: SymbolSelectionSession[K] };
  session.controllers = {
    move: createSelectionMoveController(controllerOptions(session, 'move')),
    rotation: createSelectionRotationController(controllerOptions(session, 'rotation')),
    scale: createSelectionScaleController(controllerOptions(session, 'scale')),
    skew: createSelectionSkewController(controllerOptions(session, 'skew')),
  };
  session.trajectory = trajectoryPanel(session);
  // The stage shows the standing proposal's artwork while there is one.
  let shown = session.trajectory.proposal.peek();
  session.stopProposal = effect(() => {
    const proposal = session.trajectory.proposal.value;
    if (proposal === shown) return;
    shown = proposal;
    session.frame.props.onProposal(proposal?.candidate ?? null, proposal?.scene);
  });
  session.trajectoryDrag = trajectoryDrag(session);
  session.hooks = canvasHooks(session);
  return session;
}
