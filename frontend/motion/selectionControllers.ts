// The stage controllers of the sampled selection set: a move drag on the
// selected artwork and drags of the rotation knob, the scale handles and the
// skew diamonds. A press takes pointer capture; every move writes the
// gesture's drafts and asks for a frame-coalesced preview; a release keeps
// the proposal unapplied, or publishes it when the mode authors on release.
// Any change of the set, the view or the pointer ends the gesture with the
// controller's sentence; nothing reaches the document while dragging. The
// sentences are those of the document's sampled stage; a stage that works
// another source (a symbol's) words its own.
import { createFrameTask } from '../base/frameTask';
import type { Box } from '../geometry/geometryTypes';
import { hitTestShape } from '../geometry/hitTesting';
import { stageBounds } from '../geometry/shapeBounds';
import type { SampledChoice, SampledSceneItem, SampledUnitRequest } from './sampledCapture';
import type { PivotedSampledSelection, ResolvedSampledSelection } from './sampledUnits';
import { isStageView, type DocumentPoint, type HandleCanvas, type HandlePointerEvent, type StageView, type StageViewBase } from './sampledStageView';
import {
  documentPointOfCanvas,
  dragOffset,
  dragScaleFactors,
  dragSkewDegrees,
  MOVE_DRAG_OFFSET,
  nearestHandle,
  rotationAllowance,
  rotationDegrees,
  rotationHandles,
  rotationIsNone,
  rotationStep,
  scaleHandles,
  skewHandles,
  type ScaleHandle,
  type SkewHandle,
  type SkewAxis,
} from './selectionSetHandles';



/** The bounds of the sampled members of every track, one box per member. */
export function selectionMemberBounds(scene: readonly SampledSceneItem[], selection: ResolvedSampledSelection): Box[] {
  const boxes: Box[] = [];
  for (const track of selection.tracks) {
    const shapes = scene.find((item) => item.layerId === track.layerId)?.key.shapes ?? [];
    const ids = new Set(track.shapeIds);
    for (const shape of shapes) if (ids.has(shape.id)) boxes.push(stageBounds(shape));
  }
  return boxes;
}

/** The joint bounds of boxes, or null without any. */
export function jointBounds(boxes: readonly Box[]): Box | null {
  if (boxes.length === 0) return null;
  return {
    left: Math.min(...boxes.map((box) => box.left)),
    top: Math.min(...boxes.map((box) => box.top)),
    right: Math.max(...boxes.map((box) => box.right)),
    bottom: Math.max(...boxes.map((box) => box.bottom)),
  };
}

/** The topmost visible sampled artwork under a document point: top layer and shape first, exact hit, opacity above 0. */
export function topmostSampledArtwork(scene: readonly SampledSceneItem[], point: DocumentPoint): { layerId: string; shapeId: string } | null {
  for (let layer = scene.length - 1; layer >= 0; layer--) {
    const shapes = scene[layer].key.shapes;
    for (let index = shapes.length - 1; index >= 0; index--) {
      const shape = shapes[index];
      if (shape.opacity !== 0 && hitTestShape(shape, point, 0)) return { layerId: scene[layer].layerId, shapeId: shape.id };
    }
  }
  return null;
}

/** What a gesture holds on to of the set it was pressed in: a live check and the values its inputs include. */
export interface SelectionGestureContext {
  readonly stamp: string;
  readonly revision: number;
  readonly frame: number;
  validate(): void;
}

export type SelectionMode = 'skew' | 'scale' | 'rotation' | 'move';

export interface SelectionDrafts {
  skewAxis: SkewAxis;
  skewDegrees: number;
  scaleX: number;
  scaleY: number;
  rotation: number;
  offsetX: number;
  offsetY: number;
}

export type SelectionDraft = keyof SelectionDrafts;

export const DEFAULT_SELECTION_DRAFTS: Readonly<SelectionDrafts> = { skewAxis: 'x', skewDegrees: 0, scaleX: 100, scaleY: 100, rotation: 0, offsetX: 0, offsetY: 0 };

/** The drafts each mode reads. */
export const MODE_DRAFTS: Record<SelectionMode, SelectionDraft[]> = {
  skew: ['skewAxis', 'skewDegrees'],
  scale: ['scaleX', 'scaleY'],
  rotation: ['rotation'],
  move: ['offsetX', 'offsetY'],
};

/** The mode and its two options: dragging on the stage and authoring on release. */
export interface SelectionModeState {
  mode: SelectionMode;
  drag: boolean;
  author: boolean;
}

export const DEFAULT_MODE: Readonly<SelectionModeState> = { mode: 'move', drag: false, author: false };

export interface SelectionResolution {
  selection: ResolvedSampledSelection | PivotedSampledSelection;
  box: Box | null;
  members: Box[];
}

/** What resolves ticked units for a mode: a sampled selection capture, or one run over a symbol. */
export interface SelectionModeResolver {
  readonly scene: readonly SampledSceneItem[];
  resolveSelection(units: readonly SampledUnitRequest[], options: { validate: () => void }): ResolvedSampledSelection;
  resolveRotation(units: readonly SampledUnitRequest[], options: { validate: () => void }): PivotedSampledSelection;
  resolveScale(units: readonly SampledUnitRequest[], options: { validate: () => void }): PivotedSampledSelection;
  resolveSkew(units: readonly SampledUnitRequest[], options: { validate: () => void }): PivotedSampledSelection;
}

/** The units resolved for a mode: with their pivot for rotation, scale and skew, and the members' joint box for scale and skew. */
export function resolveSelectionMode(resolver: SelectionModeResolver, units: readonly SampledUnitRequest[], mode: SelectionMode, options: { validate: () => void }): SelectionResolution {
  const selection =
    mode === 'skew'
      ? resolver.resolveSkew(units, options)
      : mode === 'scale'
        ? resolver.resolveScale(units, options)
        : mode === 'rotation'
          ? resolver.resolveRotation(units, options)
          : resolver.resolveSelection(units, options);
  const members = selectionMemberBounds(resolver.scene, selection);
  return { selection, members, box: mode === 'scale' || mode === 'skew' ? jointBounds(members) : null };
}

/** How close, in canvas pixels, a press must come to a handle. */
export const SELECTION_HANDLE_REACH = 8;

/** What a controller reads of the panel at every step. */
export interface SelectionControllerState {
  context: SelectionGestureContext | null;
  mode: SelectionModeState;
  units: readonly SampledChoice[];
  choices: readonly SampledChoice[];
  drafts: SelectionDrafts;
  resolution: SelectionResolution | null;
  revision: number;
  /** The topmost visible artwork under a document point (exact hit, opacity above 0, top layer and shape first). */
  topmostAt(point: DocumentPoint): { layerId: string; shapeId: string } | null;
}

export interface SelectionControllerOptions {
  canvas: HandleCanvas;
  view(): StageViewBase;
  state(): SelectionControllerState;
  /** Writes the gesture's drafts. */
  draft(values: Partial<SelectionDrafts>): void;
  /** Shows (or, with false, drops) the proposal of the current drafts as the gesture's own. */
  preview(show: boolean): void;
  active(running: boolean): void;
  error(message: string): void;
  /**
   * Publishes the edit of the current drafts (authoring on release). `admit` is the release's admission, to run
   * between preparing and publishing: it refuses a release that a newer press, a cancel or an option change overtook.
   */
  publish?(admit: () => void): void;
  /** Sentences of this stage's own wording in place of the defaults. */
  sentences?: Partial<SelectionControllerSentences>;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

export interface SelectionController {
  down(event: HandlePointerEvent & { getCoalescedEvents?(): HandlePointerEvent[] }): boolean;
  move(event: HandlePointerEvent & { getCoalescedEvents?(): HandlePointerEvent[] }): void;
  up(event: HandlePointerEvent & { getCoalescedEvents?(): HandlePointerEvent[] }): void;
  /** Cancels the running gesture; answers whether there was one. */
  cancel(): boolean;
  /** Cancels the gesture when the view moved since its press. */
  checkView(): void;
  /** An option changed: the gesture ends and its proposal goes. */
  policyChanged(): void;
  dispose(): void;
}

type Kind = Exclude<SelectionMode, never>;

/** The sentences a controller refuses with. */
export interface SelectionControllerSentences {
  view: string;
  units: string;
  inputs: string;
  viewChanged: string;
  pointer: string;
  publisher: string;
  samples?: string;
  samplePointer?: string;
  /** A move drag whose offset leaves finite numbers. */
  offset?: string;
  /** A release whose admission a newer press, a cancel or an option change overtook. */
  superseded: string;
  /** The set's selection context was replaced since the press. */
  targetSuperseded: string;
  /** The set's resolved selection was replaced since the press. */
  targetChanged: string;
}

const SAY: Record<Kind, SelectionControllerSentences> = {
  move: {
    view: 'Invalid sampled selection view.',
    units: 'Choose actual original sampled units.',
    inputs: 'The original sampled selection or canvas inputs changed.',
    viewChanged: 'The original sampled selection view changed.',
    pointer: 'Invalid sampled selection pointer.',
    publisher: 'No sampled selection release publisher is available.',
    offset: MOVE_DRAG_OFFSET,
    superseded: 'The sampled selection target was superseded.',
    targetSuperseded: 'The sampled selection target was superseded.',
    targetChanged: 'The sampled selection target changed.',
  },
  skew: {
    view: 'Invalid sampled selection skew view.',
    units: 'Choose actual original sampled skew units.',
    inputs: 'The original selection skew inputs changed.',
    viewChanged: 'The original selection skew view changed.',
    pointer: 'Invalid selection skew pointer.',
    publisher: 'No sampled selection skew release publisher is available.',
    superseded: 'The skew admission was superseded.',
    targetSuperseded: 'The selection skew target was superseded.',
    targetChanged: 'The selection skew target changed.',
    samples: 'Invalid coalesced skew samples.',
    samplePointer: 'A skew sample changed pointer.',
  },
  scale: {
    view: 'Invalid sampled selection scale view.',
    units: 'Choose actual original sampled scale units.',
    inputs: 'The original selection scale inputs changed.',
    viewChanged: 'The original selection scale view changed.',
    pointer: 'Invalid selection scale pointer.',
    publisher: 'No sampled selection scale release publisher is available.',
    superseded: 'The scale admission was superseded.',
    targetSuperseded: 'The selection scale target was superseded.',
    targetChanged: 'The selection scale target changed.',
    samples: 'Invalid coalesced scale samples.',
    samplePointer: 'A scale sample changed pointer.',
  },
  rotation: {
    view: 'Invalid sampled selection rotation view.',
    units: 'Choose actual original sampled rotation units.',
    inputs: 'The original selection rotation inputs changed.',
    viewChanged: 'The original selection rotation view changed.',
    pointer: 'Invalid selection rotation pointer.',
    publisher: 'No sampled selection rotation release publisher is available.',
    superseded: 'The rotation admission was superseded.',
    targetSuperseded: 'The selection rotation target was superseded.',
    targetChanged: 'The selection rotation target changed.',
    samples: 'Invalid coalesced rotation samples.',
    samplePointer: 'A rotation sample changed pointer.',
  },
};

/** The sentences a controller of a mode refuses with. */
export function selectionControllerSentences(kind: SelectionMode): Readonly<SelectionControllerSentences> {
  return SAY[kind];
}

/** What a press captured and the gesture's running values. */
interface Gesture {
  kind: SelectionMode;
  pointer: number;
  view: StageView;
  viewText: string;
  inputs: string;
  /** The resolved selection the press was made on. */
  resolution: SelectionResolution | null;
  press: DocumentPoint;
  drafts: SelectionDrafts;
  pivot: DocumentPoint;
  scaleHandle?: ScaleHandle;
  skewHandle?: SkewHandle;
  /** Rotation: the last sample, the accumulated change and allowance. */
  last: DocumentPoint;
  change: number;
  allowance: number;
  /** The values of the latest sample, or null when they make no edit. */
  values: Partial<SelectionDrafts> | null;
}

/** The drafts of the gesture's mode as they were at the press. */
const pressDrafts = (running: Gesture): Partial<SelectionDrafts> => Object.fromEntries(MODE_DRAFTS[running.kind].map((draft) => [draft, running.drafts[draft]]));

const inputsText = (state: SelectionControllerState) =>
  JSON.stringify([state.mode, state.units, state.revision, state.choices.length]) + (state.context === null ? '' : `:${state.context.stamp}:${state.context.revision}:${state.context.frame}`);

function createSelectionController(kind: Kind, options: SelectionControllerOptions): SelectionController {
  const say: SelectionControllerSentences = { ...SAY[kind], ...options.sentences };
  let gesture: Gesture | null = null;
  let contextAtPress: SelectionGestureContext | null = null;
  let disposed = false;
  /** Moves on with every press, cancel and option change, so that a release's admission can tell it was overtaken. */
  let admissions = 0;
  const preview = createFrameTask<number>({
    admit: () => {},
    run: (_input, isCurrent) => {
      if (isCurrent() && gesture !== null && gesture.values !== null) options.preview(true);
    },
    onError: (error) => fail(error),
    requestFrame: options.requestFrame,
    cancelFrame: options.cancelFrame,
  });

  function readView(sentence: string): StageView {
    const base = options.view();
    const box = options.canvas.getBoundingClientRect();
    const view: StageView = { origin: { x: base.origin.x, y: base.origin.y }, zoom: base.zoom, width: base.width, height: base.height, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
    if (!isStageView(view)) throw new Error(sentence);
    return view;
  }

  const toDocument = (view: StageView, event: HandlePointerEvent) => documentPointOfCanvas(view, { x: event.clientX - view.left, y: event.clientY - view.top });

  function end(dropProposal: boolean): void {
    const running = gesture;
    gesture = null;
    contextAtPress = null;
    preview.cancel();
    if (running === null) return;
    try {
      if (options.canvas.hasPointerCapture(running.pointer)) options.canvas.releasePointerCapture(running.pointer);
    } catch {
      // The capture is already gone with the pointer.
    }
    if (dropProposal) options.preview(false);
    options.active(false);
  }

  function fail(error: unknown): void {
    end(true);
    options.error(error instanceof Error ? error.message : String(error));
  }

  /** The gesture's target, inputs and view are still those of its press. */
  function checkCurrent(running: Gesture): void {
    const state = options.state();
    if (state.context !== contextAtPress) throw new Error(say.targetSuperseded);
    if (state.resolution !== running.resolution) throw new Error(say.targetChanged);
    if (inputsText(state) !== running.inputs) throw new Error(say.inputs);
    if (JSON.stringify(readView(say.viewChanged)) !== running.viewText) throw new Error(say.viewChanged);
  }

  /** The samples of an event: its coalesced samples first, then the event; all of the gesture's pointer. */
  function samplesOf(running: Gesture, event: HandlePointerEvent & { getCoalescedEvents?(): HandlePointerEvent[] }): HandlePointerEvent[] {
    const coalesced = event.getCoalescedEvents?.() ?? [];
    if (!Array.isArray(coalesced)) throw new Error(say.samples ?? say.pointer);
    const samples = [...coalesced, event];
    for (const sample of samples) {
      if (sample.pointerId !== running.pointer) throw new Error(say.samplePointer ?? say.pointer);
      if (!Number.isFinite(sample.clientX) || !Number.isFinite(sample.clientY)) throw new Error(say.samples ?? say.pointer);
    }
    return samples;
  }

  /** The drafts of the gesture at a pointer sample, or null when the gesture makes no edit there. */
  function valuesAt(running: Gesture, samples: HandlePointerEvent[], shift: boolean): Partial<SelectionDrafts> | null {
    const pointer = toDocument(running.view, samples[samples.length - 1]);
    if (!Number.isFinite(pointer.x) || !Number.isFinite(pointer.y)) throw new Error(say.pointer);
    switch (kind) {
      case 'move': {
        const offset = dragOffset({ x: running.drafts.offsetX, y: running.drafts.offsetY }, running.press, pointer, shift, say.offset);
        return offset === null ? null : { offsetX: offset.x, offsetY: offset.y };
      }
      case 'rotation': {
        for (const sample of samples) {
          const point = toDocument(running.view, sample);
          running.change += rotationStep(running.pivot, running.last, point);
          running.allowance += rotationAllowance(running.view, { x: sample.clientX, y: sample.clientY }, running.pivot, point);
          running.last = point;
        }
        const degrees = rotationDegrees(running.drafts.rotation, running.change, shift);
        return rotationIsNone(running.drafts.rotation, degrees - running.drafts.rotation, degrees, running.allowance) ? null : { rotation: degrees };
      }
      case 'scale': {
        const handle = running.scaleHandle!;
        const factors = dragScaleFactors(handle.id, running.pivot, running.press, pointer, { x: running.drafts.scaleX / 100, y: running.drafts.scaleY / 100 }, shift);
        const values = { scaleX: factors.x * 100, scaleY: factors.y * 100 };
        return values.scaleX === 100 && values.scaleY === 100 ? null : values;
      }
      case 'skew': {
        const handle = running.skewHandle!;
        const degrees = dragSkewDegrees(handle.axis, running.pivot, running.press, pointer, shift);
        return degrees === 0 ? null : { skewAxis: handle.axis, skewDegrees: degrees };
      }
    }
  }

  /** Whether the press picks what the mode drags: a member of the selection, or a handle within reach. */
  function picks(state: SelectionControllerState, view: StageView, press: DocumentPoint, at: DocumentPoint): Pick<Gesture, 'pivot' | 'scaleHandle' | 'skewHandle'> | null {
    const resolution = state.resolution!;
    const selection = resolution.selection;
    const pivot = 'pivot' in selection ? selection.pivot : { x: 0, y: 0 };
    switch (kind) {
      case 'move': {
        const top = state.topmostAt(press);
        const member = top !== null && selection.tracks.some((track) => track.layerId === top.layerId && track.shapeIds.includes(top.shapeId));
        return member ? { pivot } : null;
      }
      case 'rotation': {
        const handles = rotationHandles(view, pivot, 0);
        return nearestHandle([{ point: handles.knob }], at, SELECTION_HANDLE_REACH) ? { pivot } : null;
      }
      case 'scale': {
        const handle = nearestHandle(scaleHandles(view, pivot, resolution.box, { x: 1, y: 1 }).handles, at, SELECTION_HANDLE_REACH);
        return handle ? { pivot, scaleHandle: handle } : null;
      }
      case 'skew': {
        const handle = nearestHandle(skewHandles(view, pivot, resolution.box, 'x', 0).handles, at, SELECTION_HANDLE_REACH);
        return handle ? { pivot, skewHandle: handle } : null;
      }
    }
  }

  const controller: SelectionController = {
    down(event) {
      if (disposed || gesture !== null) return false;
      if (event.button !== 0 || event.pointerType === 'touch' || event.isPrimary === false) return false;
      const state = options.state();
      if (state.mode.mode !== kind || !state.mode.drag || state.units.length === 0 || state.context === null) return false;
      try {
        const view = readView(say.view);
        if (event.clientX < view.left || event.clientY < view.top || event.clientX >= view.left + view.cssWidth || event.clientY >= view.top + view.cssHeight) return false;
        if (state.units.length > state.choices.length || state.resolution === null) throw new Error(say.units);
        state.context.validate();
        const at = { x: event.clientX - view.left, y: event.clientY - view.top };
        const press = documentPointOfCanvas(view, at);
        if (!Number.isFinite(press.x) || !Number.isFinite(press.y)) throw new Error(say.pointer);
        const picked = picks(state, view, press, at);
        if (picked === null) return false;
        event.preventDefault?.();
        options.canvas.setPointerCapture(event.pointerId);
        admissions += 1;
        contextAtPress = state.context;
        gesture = {
          kind,
          pointer: event.pointerId,
          view,
          viewText: JSON.stringify(view),
          inputs: inputsText(state),
          resolution: state.resolution,
          press,
          drafts: { ...state.drafts },
          ...picked,
          last: press,
          change: 0,
          allowance: 0,
          values: null,
        };
        options.active(true);
        return true;
      } catch (error) {
        fail(error);
        return true;
      }
    },
    move(event) {
      const running = gesture;
      if (running === null || event.pointerId !== running.pointer) return;
      try {
        checkCurrent(running);
        const values = valuesAt(running, samplesOf(running, event), event.shiftKey);
        running.values = values;
        if (values === null) {
          // Back where it started: the drafts follow, and nothing is proposed.
          options.draft(pressDrafts(running));
          running.inputs = inputsText(options.state());
          options.preview(false);
          return;
        }
        options.draft(values);
        // The drafts the gesture wrote are part of its inputs from now on.
        running.inputs = inputsText(options.state());
        preview.request(running.pointer);
      } catch (error) {
        fail(error);
      }
    },
    up(event) {
      const running = gesture;
      if (running === null || event.pointerId !== running.pointer) return;
      try {
        checkCurrent(running);
        const values = valuesAt(running, samplesOf(running, event), event.shiftKey);
        if (values === null) {
          options.draft(pressDrafts(running));
          end(true);
          return;
        }
        options.draft(values);
        const authoring = options.state().mode.author;
        end(false);
        if (!authoring) {
          options.preview(true);
          return;
        }
        if (!options.publish) throw new Error(say.publisher);
        const admission = admissions;
        options.publish(() => {
          if (disposed || admissions !== admission) throw new Error(say.superseded);
        });
      } catch (error) {
        fail(error);
      }
    },
    cancel() {
      const running = gesture;
      admissions += 1;
      // The drafts return to their values at the press, as nothing was released.
      if (running !== null) options.draft(pressDrafts(running));
      end(true);
      return running !== null;
    },
    checkView() {
      const running = gesture;
      if (running === null) return;
      try {
        if (JSON.stringify(readView(say.viewChanged)) !== running.viewText) throw new Error(say.viewChanged);
      } catch (error) {
        fail(error);
      }
    },
    policyChanged() {
      admissions += 1;
      if (gesture !== null) options.draft(pressDrafts(gesture));
      end(true);
    },
    dispose() {
      admissions += 1;
      end(false);
      disposed = true;
      preview.dispose();
    },
  };
  return controller;
}

export const createSelectionMoveController = (options: SelectionControllerOptions) => createSelectionController('move', options);
export const createSelectionRotationController = (options: SelectionControllerOptions) => createSelectionController('rotation', options);
export const createSelectionScaleController = (options: SelectionControllerOptions) => createSelectionController('scale', options);
export const createSelectionSkewController = (options: SelectionControllerOptions) => createSelectionController('skew', options);
