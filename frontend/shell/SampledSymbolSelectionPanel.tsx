// The selection-set panel of the sampled symbol stage: several sampled units
// are ticked, one transform mode is chosen, and its typed or dragged values
// are previewed on the stage or committed through the stage's selection
// publisher as one local edit; or the whole-track trajectories of the ticked
// units are edited instead. The panel owns the stage canvas while it is
// shown: its drag controllers take the presses, and the stage draws its
// handles (or its control circles) over the sampled artwork. The selection
// capture lives while the panel is shown and is disposed with it.
import { effect } from '@preact/signals';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { SymbolDefinition } from '../document/records';
import type { SampledSceneItem } from '../motion/sampledCapture';
import type { TrajectoryDrag } from '../motion/sampledTrajectoryDrag';
import {
  createSelectionMoveController,
  createSelectionRotationController,
  createSelectionScaleController,
  createSelectionSkewController,
  DEFAULT_MODE,
  DEFAULT_SELECTION_DRAFTS,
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
import type { StageView, StageViewBase } from '../motion/sampledStageView';
import { SAMPLED_STAGE, sampledStageZoom } from '../symbols/sampledSymbol';
import {
  SELECTION_SOURCE_CHANGED,
  captureSampledSymbolSelection,
  openSelectionContext,
  prepareSymbolSelectionEdit,
  type SymbolSelection,
} from '../symbols/sampledSymbolSelection';
import {
  SELECTION_CHANGED,
  SYMBOL_SELECTION_MODES,
  SYMBOL_SELECTION_MOVE_SENTENCES,
  resolveSymbolSelection,
  symbolGestureContext,
  symbolSelectionEdit,
} from '../symbols/sampledSymbolSelectionDrag';
import type { SampledSymbolStage } from '../symbols/sampledSymbolStage';
import { createPanelTrajectoryDrag, createScopedTrajectoryPanel, type ScopedTrajectoryPanel } from '../live-motion/sampledTrajectoryPanel';
import { symbolTrajectoryScope, type SymbolTrajectorySample } from './sampledSymbolTrajectoryScope';
import { SampledTrajectoryPanel, type TrajectoryPanelWords } from '../live-motion/SampledTrajectoryPanel';
import { Check } from './SampledSymbolTargetEditors';
import { paintSelectionHandles, paintTrajectoryCircles } from './sampledStageControls';

const BUTTONS: Record<SelectionMode, { preview: string; commit: string }> = {
  move: { preview: 'Preview sampled symbol selection translation', commit: 'Commit sampled symbol selection translation' },
  rotation: { preview: 'Preview sampled symbol selection rotation', commit: 'Commit sampled symbol selection rotation' },
  scale: { preview: 'Preview sampled symbol selection scale', commit: 'Commit sampled symbol selection scale' },
  skew: { preview: 'Preview sampled symbol selection skew', commit: 'Commit sampled symbol selection skew' },
};

const PREVIEW_STATUS = 'Unapplied selection proposal. Canvas picks still use the original sampled artwork.';
const EDIT_TRAJECTORIES = 'Edit sampled symbol selection trajectories';
/** The whole-track trajectories' controls, named for the symbol stage; tracks go by their layer ids. */
const TRAJECTORY_WORDS: TrajectoryPanelWords = {
  panel: 'Sampled symbol selection trajectories',
  drag: 'Drag symbol selection trajectory controls',
  authoring: 'Author symbol selection trajectory on release',
  track: 'Symbol selection trajectory gesture track',
  control: 'Symbol selection trajectory control role',
  trackGroup: (layerId) => `Trajectory track ${layerId}`,
  field: (layerId, label) => `Symbol selection trajectory ${layerId} ${label}`,
  preview: 'Preview symbol selection trajectories',
  commit: 'Commit symbol selection trajectories',
  proposal: 'Symbol selection trajectory proposal',
};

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

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const requestsOf = (ticked: readonly string[]) =>
  ticked.map((text) => {
    const [layerId, shapeId] = JSON.parse(text) as [string, string];
    return { layerId, shapeId };
  });

export function SampledSymbolSelectionPanel(props: {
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
}) {
  const { stage } = props;
  const [selection, setSelection] = useState<SymbolSelection | null>(null);
  const [ticked, setTicked] = useState<string[]>([]);
  const [modeState, setModeState] = useState<SelectionModeState>({ ...DEFAULT_MODE });
  const [drafts, setDrafts] = useState<SelectionDrafts>({ ...DEFAULT_SELECTION_DRAFTS });
  const [trajectories, setTrajectories] = useState(false);
  const [revision, setRevision] = useState(0);
  const [resolution, setResolution] = useState<SelectionResolution | null>(null);
  const [context, setContext] = useState<SelectionGestureContext | null>(null);

  /** The latest panel state, read by the controllers and the trajectory section between renders. */
  const now = useRef({ selection, ticked, modeState, drafts, trajectories, revision, resolution, context, props });
  now.current = { ...now.current, selection, ticked, modeState, drafts, trajectories, revision, resolution, context, props };

  useEffect(() => {
    let made: SymbolSelection | null = null;
    try {
      made = captureSampledSymbolSelection(() => stage.selectionSource());
      setSelection(made);
      setContext(symbolGestureContext({ selection: made, mode: () => stage.modeCounter.peek(), source: stage.validateSource(SELECTION_SOURCE_CHANGED) }));
    } catch (error) {
      props.onStatus('', errorText(error));
    }
    return () => made?.dispose();
  }, []);

  // The ticked units resolved for the mode, whenever units or mode change.
  useEffect(() => {
    if (!selection || ticked.length === 0) return setResolution(null);
    try {
      const units = requestsOf(ticked);
      setResolution(resolveSymbolSelection(selection, units, modeState.mode, () => ({ units: requestsOf(now.current.ticked), mode: now.current.modeState.mode })));
    } catch (error) {
      setResolution(null);
      props.onStatus('', errorText(error));
    }
  }, [selection, ticked, modeState.mode]);

  /** Prepares the mode's edit through a fresh selection context bound to this panel's state. */
  const prepare = (values = now.current.drafts) => {
    const { selection: current, ticked: units, modeState: at } = now.current;
    if (!current) throw new Error(SELECTION_CHANGED);
    const context = openSelectionContext(
      () => ({ ...stage.selectionSource(), mode: now.current.props.mode, groups: false, pick: now.current.ticked, presentation: stage.library, blocked: !stage.ready.value }),
      stage.validateSource(SELECTION_SOURCE_CHANGED),
      (candidate) => stage.validateCandidate(candidate),
    );
    if (!context) throw new Error(SELECTION_CHANGED);
    const prepared = prepareSymbolSelectionEdit(context, current, requestsOf(units), symbolSelectionEdit(at.mode, values));
    if (now.current.ticked !== units || now.current.modeState.mode !== at.mode) throw new Error(SELECTION_CHANGED);
    return { context, prepared };
  };

  const preview = () => {
    try {
      const { prepared } = prepare();
      props.onProposal(prepared.candidate);
      props.onStatus(PREVIEW_STATUS, '');
    } catch (error) {
      props.onProposal(null);
      props.onStatus('', errorText(error));
    }
  };

  const commit = () => {
    try {
      const { context, prepared } = prepare();
      stage.publishSelection(prepared, context);
    } catch (error) {
      props.onStatus('', errorText(error));
    }
  };

  const canvasOf = (): SelectionControllerOptions['canvas'] => ({
    getBoundingClientRect: () => props.canvas.current!.getBoundingClientRect(),
    focus: (options) => props.canvas.current?.focus(options),
    setPointerCapture: (pointerId) => props.canvas.current?.setPointerCapture(pointerId),
    releasePointerCapture: (pointerId) => props.canvas.current?.releasePointerCapture(pointerId),
    hasPointerCapture: (pointerId) => props.canvas.current?.hasPointerCapture(pointerId) ?? false,
    addEventListener: (type, listener) => props.canvas.current?.addEventListener(type, listener),
    removeEventListener: (type, listener) => props.canvas.current?.removeEventListener(type, listener),
  });
  const baseView = (): StageViewBase => ({ origin: { ...SAMPLED_STAGE.origin }, zoom: sampledStageZoom(now.current.props.definition), width: SAMPLED_STAGE.width, height: SAMPLED_STAGE.height });
  const fullView = (): StageView => {
    const box = props.canvas.current!.getBoundingClientRect();
    return { ...baseView(), left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
  };

  const controllers = useRef<Record<SelectionMode, SelectionController> | null>(null);
  const section = useRef<ScopedTrajectoryPanel<SymbolTrajectorySample, never> | null>(null);
  const stopProposal = useRef<(() => void) | null>(null);
  const trajectoryDrag = useRef<TrajectoryDrag | null>(null);
  if (controllers.current === null) {
    const state = (): SelectionControllerState => {
      const current = now.current;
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
    const options = (mode: SelectionMode): SelectionControllerOptions => ({
      canvas: canvasOf(),
      view: baseView,
      state,
      draft: (values) => {
        now.current.drafts = { ...now.current.drafts, ...values };
        setDrafts(now.current.drafts);
      },
      preview: (show) => {
        if (!show) return props.onProposal(null);
        try {
          props.onProposal(prepare().prepared.candidate);
          props.onStatus(PREVIEW_STATUS, '');
        } catch (error) {
          props.onProposal(null);
          props.onStatus('', errorText(error));
        }
      },
      active: (running) => now.current.props.onGesture(running),
      error: (message) => props.onStatus('', message),
      publish: commit,
      requestFrame: (callback) => requestAnimationFrame(callback),
      cancelFrame: (handle) => cancelAnimationFrame(handle),
      ...(mode === 'move' ? { sentences: SYMBOL_SELECTION_MOVE_SENTENCES } : {}),
    });
    controllers.current = {
      move: createSelectionMoveController(options('move')),
      rotation: createSelectionRotationController(options('rotation')),
      scale: createSelectionScaleController(options('scale')),
      skew: createSelectionSkewController(options('skew')),
    };
    const scope = symbolTrajectoryScope({
      selection: () => now.current.selection,
      source: () => stage.selectionSource(),
      openContext: (units) =>
        openSelectionContext(
          () => ({ ...stage.selectionSource(), mode: now.current.props.mode, groups: false, pick: units, presentation: stage.library, blocked: !stage.ready.value }),
          stage.validateSource(SELECTION_SOURCE_CHANGED),
          (candidate) => stage.validateCandidate(candidate),
        ),
      publish: (prepared, context) => void stage.publishTrajectories(prepared, context),
    });
    section.current = createScopedTrajectoryPanel(scope, {
      announce: () => {},
      // The panel shows its refusals itself; a success clears the stage's alert.
      showError: () => {},
      clearError: () => props.onStatus('', ''),
      cancelGesture: () => void trajectoryDrag.current?.cancel(),
    });
    const trajectory = section.current;
    // The stage shows the standing proposal's artwork while there is one.
    let shown = trajectory.proposal.peek();
    stopProposal.current = effect(() => {
      const proposal = trajectory.proposal.value;
      if (proposal === shown) return;
      shown = proposal;
      now.current.props.onProposal(proposal?.candidate ?? null, proposal?.scene);
    });
    trajectoryDrag.current = createPanelTrajectoryDrag(trajectory, {
      enabled: () => now.current.trajectories,
      view: () => (props.canvas.current ? fullView() : null),
      capture: (pointerId) => {
        props.canvas.current?.setPointerCapture(pointerId);
        now.current.props.onGesture(true);
      },
      release: (pointerId) => {
        now.current.props.onGesture(false);
        if (props.canvas.current?.hasPointerCapture(pointerId)) props.canvas.current.releasePointerCapture(pointerId);
      },
      error: (error) => props.onStatus('', errorText(error)),
    });
  }
  const all = controllers.current;
  const trajectory = section.current!;

  const cancelGestures = () => {
    const ended = Object.values(all).map((controller) => controller.cancel());
    return trajectoryDrag.current!.cancel() || ended.some(Boolean);
  };

  useEffect(
    () => () => {
      for (const controller of Object.values(all)) controller.dispose();
      trajectoryDrag.current?.dispose();
      stopProposal.current?.();
      props.hooks.current = null;
    },
    [],
  );

  // The trajectory section follows the ticked units while it is shown.
  useEffect(() => {
    trajectory.chooseUnits(trajectories ? requestsOf(ticked) : []);
  }, [ticked, trajectories]);

  props.hooks.current = {
    down(event) {
      if (now.current.trajectories) trajectoryDrag.current!.down(event);
      else all[now.current.modeState.mode].down(event);
    },
    move(event) {
      trajectoryDrag.current!.move(event);
      all[now.current.modeState.mode].move(event);
    },
    up(event) {
      trajectoryDrag.current!.up(event);
      all[now.current.modeState.mode].up(event);
    },
    cancel: () => void cancelGestures(),
    escape() {
      if (cancelGestures()) return true;
      if (trajectory.proposal.peek() !== null) {
        trajectory.discardProposal();
        return true;
      }
      return false;
    },
    paint(context) {
      const element = props.canvas.current;
      if (!element) return;
      // Element pixels: the view's displayed size is the canvas's own.
      const view: StageView = { ...baseView(), left: 0, top: 0, cssWidth: element.width, cssHeight: element.height };
      const current = now.current;
      if (current.trajectories) {
        paintTrajectoryCircles(context, trajectory, (point) => canvasPointOf(view, point), 1);
      } else if (current.resolution) {
        paintSelectionHandles(context, view, current.resolution, current.drafts, current.modeState.mode);
      }
    },
  };

  // The stage draws again whenever what the panel paints changed.
  useEffect(() => props.onRedraw(), [resolution, drafts, modeState.mode, trajectories, trajectory.drafts.value, trajectory.choice.value]);

  /** A switch of units, mode or option ends every gesture and drops the proposal. */
  const policyChanged = () => {
    for (const controller of Object.values(all)) controller.policyChanged();
    trajectoryDrag.current!.cancel();
    setRevision((n) => n + 1);
    props.onProposal(null);
  };

  const typed = (field: keyof SelectionDrafts, value: number | string) => {
    cancelGestures();
    setDrafts((current) => ({ ...current, [field]: value }));
    props.onProposal(null);
  };
  const number = (label: string, field: 'offsetX' | 'offsetY' | 'rotation' | 'scaleX' | 'scaleY' | 'skewDegrees') => (
    <label class="field">
      <span>{label}</span>
      <input type="number" aria-label={label} value={String(drafts[field])} onInput={(event) => typed(field, Number((event.currentTarget as HTMLInputElement).value))} />
    </label>
  );
  const mode = modeState.mode;
  const labels = SYMBOL_SELECTION_MODES.find((entry) => entry.mode === mode)!;
  const selected = resolution?.selection;
  const pivot = selected && 'pivot' in selected && mode !== 'move' ? `Pivot (${selected.pivot.x}, ${selected.pivot.y})` : '';
  const choices = selection?.choices ?? [];

  return (
    <fieldset class="symbol-timeline-section">
      <legend>Sampled symbol selection</legend>
      <div class="symbol-tools-row" role="group" aria-label="Sampled symbol selection units">
        {choices.map((choice) => {
          const text = JSON.stringify([choice.layerId, choice.shapeId]);
          return (
            <label class="check" key={text}>
              <input
                type="checkbox"
                checked={ticked.includes(text)}
                onChange={(event) => {
                  const on = (event.currentTarget as HTMLInputElement).checked;
                  policyChanged();
                  setTicked((current) => (on ? [...current.filter((entry) => entry !== text), text] : current.filter((entry) => entry !== text)));
                }}
              />
              <span>{`${choice.layerId} / ${choice.shapeId}`}</span>
            </label>
          );
        })}
      </div>
      <Check
        label={EDIT_TRAJECTORIES}
        checked={trajectories}
        onChange={(on) => {
          policyChanged();
          setTrajectories(on);
        }}
      />
      {trajectories ? (
        <SampledTrajectoryPanel panel={trajectory} layers={[]} held={false} words={TRAJECTORY_WORDS} />
      ) : (
        <>
          <div class="symbol-tools-row" role="radiogroup" aria-label="Sampled symbol selection mode">
            {SYMBOL_SELECTION_MODES.map((entry) => (
              <label class="check" key={entry.mode}>
                <input
                  type="radio"
                  name="sampled-symbol-selection-mode"
                  checked={mode === entry.mode}
                  onChange={() => {
                    policyChanged();
                    setModeState({ mode: entry.mode, drag: false, author: false });
                  }}
                />
                <span>{entry.label}</span>
              </label>
            ))}
          </div>
          <div class="symbol-tools-row">
            <Check
              label={labels.drag}
              checked={modeState.drag}
              onChange={(on) => {
                policyChanged();
                setModeState((current) => ({ ...current, drag: on }));
              }}
            />
            <Check
              label={labels.author}
              checked={modeState.author}
              onChange={(on) => {
                policyChanged();
                setModeState((current) => ({ ...current, author: on }));
              }}
            />
          </div>
          <div class="symbol-tools-row">
            {mode === 'move' && [number('Sampled symbol selection X offset', 'offsetX'), number('Sampled symbol selection Y offset', 'offsetY')]}
            {mode === 'rotation' && number('Sampled symbol selection rotation degrees', 'rotation')}
            {mode === 'scale' && [number('Sampled symbol selection X scale', 'scaleX'), number('Sampled symbol selection Y scale', 'scaleY')]}
            {mode === 'skew' && (
              <label class="field">
                <span>Sampled symbol selection skew axis</span>
                <select aria-label="Sampled symbol selection skew axis" value={drafts.skewAxis} onChange={(event) => typed('skewAxis', (event.currentTarget as HTMLSelectElement).value)}>
                  <option value="x">x</option>
                  <option value="y">y</option>
                </select>
              </label>
            )}
            {mode === 'skew' && number('Sampled symbol selection skew degrees', 'skewDegrees')}
            {pivot && <output>{pivot}</output>}
          </div>
          <div class="symbol-tools-row">
            <button type="button" disabled={ticked.length === 0} onClick={preview}>
              {BUTTONS[mode].preview}
            </button>
            <button type="button" disabled={ticked.length === 0} onClick={commit}>
              {BUTTONS[mode].commit}
            </button>
          </div>
        </>
      )}
    </fieldset>
  );
}
