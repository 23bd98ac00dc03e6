// The point commands of the sampled motion stage: with a sampled Bezier path
// or even-odd compound polygon picked (complete groups off), the user chooses
// one anchor or handle by its numbers, types its document position, previews
// the re-sampled result and promotes it: the span splits at the frame, the
// point moves on the new shared key, and the edit is one undo step after
// which the subselection tool stands on the edited anchor or handle. The four
// twins run the same steps; their sentences and labels come from one table.
import { batch, computed, effect, signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import { setSelection } from '../document/editorView';
import type { Point, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { keyShapesAt } from '../motion/sampledPosePromotion';
import { FINISH_CURRENT_EDIT, type SampledPoseHost, type SampledPosePick, type SampledPoseStage } from './sampledPoseCommands';
import {
  captureSampledNodes,
  flatNodeIndex,
  locateSampledPoint,
  SAMPLED_POINT_TWINS,
  sampledPointShape,
  type HandlePart,
  type SampledPointOwner,
  type SampledPointTarget,
  type SampledPointTwin,
} from './sampledNodes';
import { publishSampledPose, type PreparedSampledPose } from './sampledPosePublication';
import type { SampledSceneItem, SampledStageSample } from '../motion/sampledCapture';

/** The chosen point: where it lies, the topology and span it was resolved with, and its document position. */
export interface SampledPointSelection {
  pick: SampledPosePick;
  layerId: string;
  shapeId: string;
  contour?: number;
  index: number;
  count: number;
  rings?: number;
  /** The handle; a handle twin without one has only its node chosen. */
  part?: HandlePart;
  /** The anchor (or the chosen handle) in document coordinates. */
  point: Point;
  span: { id: string; start: number; end: number };
  /** The handles the chosen node has, offered by the handle chooser. */
  handles: HandlePart[];
  /** The document revision the point was resolved at. */
  revision: number;
}

export interface SampledPointDrafts {
  x: number;
  y: number;
}

/** A previewed point edit and the state it was made from. */
export interface SampledPointProposal {
  kind: SampledPointTwin;
  selection: SampledPointSelection;
  drafts: SampledPointDrafts;
  coupled: boolean;
  revision: number;
  pose: SampledStageSample;
}

/** Dragging the chosen point on the stage, and authoring the drag on its release; each change bumps its counter. */
export interface SampledPointDragOptions {
  drag: boolean;
  author: boolean;
  policy: number;
  releasePolicy: number;
}

/** A running drag: what it started from, so that a release can be checked and a cancel can restore. */
export interface SampledPointDrag {
  selection: SampledPointSelection;
  before: SampledPointDrafts;
  proposal: SampledPointProposal | null;
  inputs: number;
  policy: number;
  releasePolicy: number;
  revision: number;
  frame: number;
  /** The coupling flag's counter at the press. */
  couplings: number;
  /** The point as a fresh resolution found it at the press. */
  owner: SampledPointOwner;
}

export interface SampledPointHost extends SampledPoseHost {
  stage: SampledPoseStage & { readonly presentation: ReadonlySignal<{ stamp: string; scene: SampledSceneItem[] } | null> };
  /** Drops the pose commands' standing proposal. */
  discardPoseProposal(): void;
  /** Makes "subselect" the tool. */
  chooseSubselect(): void;
  /** A point drag was switched on: the stage's pose and route drags go off. */
  otherDragsOff(): void;
  /** Cancels the stage's running handle drag, whatever it moves. */
  cancelHandleSession(): void;
}

export interface SampledPointTwinCommands {
  readonly twin: SampledPointTwin;
  readonly selection: ReadonlySignal<SampledPointSelection | null>;
  readonly drafts: ReadonlySignal<SampledPointDrafts>;
  /** Bumped on every typed draft. */
  readonly inputs: ReadonlySignal<number>;
  readonly coupled: ReadonlySignal<boolean>;
  readonly proposal: ReadonlySignal<SampledPointProposal | null>;
  /** A point is chosen and the drafts are finite and differ from it. */
  readonly usable: ReadonlySignal<boolean>;
  /** Chooses a node by its 1-based numbers (the contour number for compound twins); a running handle drag is cancelled first. */
  select(node: number, contour?: number): void;
  chooseHandle(part: HandlePart): void;
  setDraft(draft: keyof SampledPointDrafts, value: number): void;
  setCoupled(on: boolean): void;
  readonly options: ReadonlySignal<SampledPointDragOptions>;
  /** Switching dragging on switches the other twins' dragging off. */
  setOption(option: 'drag' | 'author', on: boolean): void;
  /** Starts a drag of the chosen point while dragging is on; null when nothing can be dragged. A fresh resolution must find the same topology. */
  beginDrag(): SampledPointDrag | null;
  /** The options, counters, selection and typing a drag started from still stand. */
  dragHolds(drag: SampledPointDrag): boolean;
  /** Moves the drafts to a document point; the proposal is dropped until the next preview. */
  dragTo(drag: SampledPointDrag, point: Point): void;
  /** Ends a drag; with authoring on release, publishes it as one undo step, else keeps the drafts. */
  endDrag(drag: SampledPointDrag): void;
  /** Ends a drag and restores the drafts and proposal it started from. */
  cancelDrag(drag: SampledPointDrag): void;
  /** Prepares the edit of the drafts; `gesture` lets the calling drag's own handle session stand. */
  prepare(gesture?: boolean): PreparedSampledPose;
  preview(): void;
  commit(): void;
  discardProposal(): void;
  clear(): void;
  /** Switches dragging and authoring off (the pick no longer matches, or another twin drags). */
  stopDragging(): void;
}

export interface SampledPointCommands {
  readonly twins: Record<SampledPointTwin, SampledPointTwinCommands>;
  /** The twins the picked shape offers: the Bezier twins, the compound twins, or none. */
  readonly offered: ReadonlySignal<SampledPointTwin[]>;
  /** The standing proposal of whichever twin holds one. */
  readonly proposal: ReadonlySignal<SampledPointProposal | null>;
  /** Switches every twin's dragging off (a pose or route drag was switched on). */
  stopDragging(): void;
  install(): () => void;
}

export const SAMPLED_POINT_ORDER: SampledPointTwin[] = ['node', 'tangent', 'compound-anchor', 'compound'];

const NO_DRAFTS: SampledPointDrafts = { x: NaN, y: NaN };

/** The picked unit's shape in the presentation the stage shows. */
function pickedShape(host: SampledPointHost) {
  const pick = host.stage.pick.value;
  if (pick === null || host.stage.options.value.groups || pick.groupId !== undefined) return undefined;
  return host.stage.presentation.value?.scene.find((entry) => entry.layerId === pick.layerId)?.key.shapes.find((shape) => shape.id === pick.shapeId);
}

interface TwinSiblings {
  clear(except: SampledPointTwin): void;
  stopDragging(except: SampledPointTwin): void;
}

/** The signals of one twin and what its steps read: the host, the twin's sentences and its siblings. */
interface TwinState {
  host: SampledPointHost;
  twin: SampledPointTwin;
  traits: (typeof SAMPLED_POINT_TWINS)[SampledPointTwin];
  siblings: TwinSiblings;
  selection: Signal<SampledPointSelection | null>;
  drafts: Signal<SampledPointDrafts>;
  inputs: Signal<number>;
  coupled: Signal<boolean>;
  couplings: Signal<number>;
  standing: Signal<SampledPointProposal | null>;
  options: Signal<SampledPointDragOptions>;
  usable: ReadonlySignal<boolean>;
}

/** The target of the chosen point as the twin addresses it (a handle twin with the given part). */
function pointTarget(state: TwinState, chosen: SampledPointSelection, part = chosen.part): SampledPointTarget {
  const { traits } = state;
  return {
    layerId: chosen.layerId,
    shapeId: chosen.shapeId,
    node: chosen.index,
    ...(traits.compound ? { contour: chosen.contour } : {}),
    ...(traits.handle ? { part } : {}),
  };
}

/** The standing proposal while the selection, drafts, coupling and revision are those it was made from. */
function shownProposal(state: TwinState): ReadonlySignal<SampledPointProposal | null> {
  const { host, selection, drafts, coupled, standing } = state;
  return computed(() => {
    const current = standing.value;
    if (current === null) return null;
    const same = selection.value === current.selection && drafts.value === current.drafts && coupled.value === current.coupled && host.store().state.revision.value === current.revision && host.stage.shown.value;
    return same ? current : null;
  });
}

/** Resolves a target (as the given twin) on a fresh capture of the current JSON text, with the handles its node has. */
function resolveFresh(state: TwinState, pick: SampledPosePick, chosen: SampledPointTarget, as: SampledPointTwin = state.twin) {
  const { host, traits } = state;
  const editor = host.store().state;
  const document = editor.document.peek();
  const frame = editor.frame.peek();
  const copy = JSON.parse(JSON.stringify(document)) as Project;
  const capture = captureSampledNodes(() => ({ project: copy, revision: 0, frame }));
  try {
    const owner = capture.resolvePoint(as, chosen);
    const shape = capture.scene.find((entry) => entry.layerId === chosen.layerId)?.key.shapes.find((item) => item.id === chosen.shapeId);
    const node = traits.compound ? shape?.contours?.[chosen.contour!]?.[chosen.node] : shape?.nodes?.[chosen.node];
    const handles = (['in', 'out'] as const).filter((part) => node?.[part] !== undefined);
    if (editor.document.peek() !== document || JSON.stringify(host.stage.pick.peek()) !== JSON.stringify(pick)) throw new Error(traits.selectionChanged);
    return { owner, handles };
  } finally {
    capture.dispose();
  }
}

function resetTwin(state: TwinState): void {
  batch(() => {
    state.selection.value = null;
    state.drafts.value = NO_DRAFTS;
    state.standing.value = null;
    state.coupled.value = false;
  });
}

function selectPoint(state: TwinState, node: number, contour?: number): void {
  const { host, twin, traits } = state;
  const { stage } = host;
  host.cancelHandleSession();
  state.siblings.clear(twin);
  host.discardPoseProposal();
  resetTwin(state);
  const pick = stage.pick.peek();
  const shape = pickedShape(host);
  if (pick === null || stage.handleSessionOpen.peek() || !sampledPointShape(shape, twin)) return;
  const target: SampledPointTarget = { layerId: pick.layerId, shapeId: pick.shapeId, node: node - 1, ...(traits.compound ? { contour: (contour ?? 0) - 1 } : {}) };
  try {
    // Numbers outside the rings or nodes select nothing.
    locateSampledPoint(shape, traits.compound ? 'compound-anchor' : 'node', target);
  } catch {
    if (traits.outOfRange !== undefined) host.showError(new Error(traits.outOfRange));
    return;
  }
  try {
    // A handle twin resolves the node's anchor first; the handle chooser resolves the handle.
    const { owner, handles } = resolveFresh(state, pick, target, traits.compound ? 'compound-anchor' : 'node');
    batch(() => {
      state.selection.value = {
        pick,
        layerId: owner.layerId,
        shapeId: owner.shapeId,
        index: owner.nodeIndex,
        count: owner.nodeCount,
        ...(traits.compound ? { contour: owner.contourIndex, rings: owner.contourCount } : {}),
        point: owner.point,
        span: { id: owner.spanId, start: owner.start, end: owner.end },
        handles,
        revision: host.store().state.revision.peek(),
      };
      state.drafts.value = traits.handle ? NO_DRAFTS : { ...owner.point };
    });
    host.clearError();
  } catch (error) {
    host.showError(error);
  }
}

function chooseHandle(state: TwinState, part: HandlePart): void {
  const { host } = state;
  const chosen = state.selection.peek();
  if (chosen === null || !state.traits.handle) return;
  state.standing.value = null;
  try {
    const { owner } = resolveFresh(state, chosen.pick, pointTarget(state, chosen, part));
    batch(() => {
      state.selection.value = { ...chosen, part, point: owner.point, revision: host.store().state.revision.peek() };
      state.drafts.value = { ...owner.point };
      if (!chosen.handles.includes(part === 'in' ? 'out' : 'in')) state.coupled.value = false;
    });
    host.clearError();
  } catch (error) {
    host.showError(error);
  }
}

/** Prepares the edit of the drafts on a plain copy, checked before and after against everything it was made from. */
function preparePointEdit(state: TwinState, gesture = false): PreparedSampledPose {
  const { host, twin, traits, selection, drafts, inputs, coupled, couplings } = state;
  const { stage } = host;
  if (stage.options.peek().multiple || host.blocked() || (!gesture && stage.handleSessionOpen.peek())) throw new Error(FINISH_CURRENT_EDIT);
  const chosen = selection.peek();
  if (chosen === null || !state.usable.peek()) throw new Error(traits.unusable);
  const store = host.store();
  const editor = store.state;
  const document = editor.document.peek();
  const frame = editor.frame.peek();
  const revision = editor.revision.peek();
  const text = JSON.stringify(document);
  const typed = drafts.peek();
  const typedInputs = inputs.peek();
  const coupling = coupled.peek();
  const couplingInputs = couplings.peek();
  const pick = chosen.pick;
  if (revision !== chosen.revision) throw new Error(traits.stale);
  const validate = () => {
    const same =
      host.store() === store &&
      stage.shown.peek() &&
      editor.document.peek() === document &&
      editor.frame.peek() === frame &&
      editor.revision.peek() === revision &&
      selection.peek() === chosen &&
      drafts.peek() === typed &&
      inputs.peek() === typedInputs &&
      coupled.peek() === coupling &&
      couplings.peek() === couplingInputs &&
      JSON.stringify(stage.pick.peek()) === JSON.stringify(pick) &&
      JSON.stringify(editor.document.peek()) === text;
    if (!same) throw new Error(traits.stale);
  };
  const snapshot = validateProject(cloneJson(document));
  validate();
  const capture = captureSampledNodes(() => ({ project: snapshot, revision: 0, frame }));
  try {
    const owner = capture.resolvePoint(twin, pointTarget(state, chosen));
    const sameTopology =
      owner.nodeCount === chosen.count &&
      owner.contourCount === chosen.rings &&
      owner.spanId === chosen.span.id &&
      owner.start === chosen.span.start &&
      owner.end === chosen.span.end;
    if (!sameTopology) throw new Error(traits.topology);
    const candidate = capture.preparePointPosition(twin, pointTarget(state, chosen), { x: typed.x, y: typed.y }, { validate, ...(traits.handle ? { coupled: coupling } : {}) });
    validate();
    return { snapshot, candidate, owner, pick, validate };
  } finally {
    capture.dispose();
  }
}

/** Stores the proposal of the drafts; a refusal is shown. */
function previewPointEdit(state: TwinState): void {
  const { host } = state;
  try {
    const prepared = preparePointEdit(state);
    const pose = host.sample(prepared.candidate, prepared.owner.frame, false);
    prepared.validate();
    state.standing.value = { kind: state.twin, selection: state.selection.peek()!, drafts: state.drafts.peek(), coupled: state.coupled.peek(), revision: host.store().state.revision.peek(), pose };
    host.clearError();
  } catch (error) {
    host.showError(error);
  }
}

/** Publishes a prepared edit, then makes "subselect" the tool with the edited anchor or handle subselected. */
function publishPointEdit(state: TwinState, prepared: PreparedSampledPose, label: string): void {
  const { host } = state;
  const chosen = state.selection.peek()!;
  const editor = {
    store: host.store,
    selectionSetOpen: () => host.stage.options.peek().multiple,
    leaveSampledStage: () => {
      state.standing.value = null;
      host.stage.leave();
    },
    clearError: host.clearError,
  };
  publishSampledPose(editor, prepared, label);
  const store = host.store();
  const shape = keyShapesAt(store.state.document.peek(), chosen.layerId, prepared.owner.frame).find((item) => item.id === chosen.shapeId);
  const flat = shape ? flatNodeIndex(shape, chosen.contour, chosen.index) : chosen.index;
  host.chooseSubselect();
  setSelection(store, [chosen.shapeId], { shapeId: chosen.shapeId, indices: [flat], picked: { index: flat, part: chosen.part ?? 'anchor' } });
  resetTwin(state);
}

function setDragOption(state: TwinState, option: 'drag' | 'author', on: boolean): void {
  const { options } = state;
  const current = options.peek();
  if (current[option] === on) return;
  if (option === 'drag' && on) {
    state.siblings.stopDragging(state.twin);
    state.host.otherDragsOff();
  }
  // Authoring on release belongs to dragging: it goes off with it.
  if (option === 'drag') options.value = { ...current, drag: on, policy: current.policy + 1, ...(on || !current.author ? {} : { author: false, releasePolicy: current.releasePolicy + 1 }) };
  else options.value = { ...current, author: on, releasePolicy: current.releasePolicy + 1 };
}

function beginPointDrag(state: TwinState): SampledPointDrag | null {
  const { host, traits } = state;
  const chosen = state.selection.peek();
  const now = state.options.peek();
  if (!now.drag || chosen === null || (traits.handle && chosen.part === undefined) || host.blocked() || host.stage.handleSessionOpen.peek()) return null;
  const editor = host.store().state;
  const current = state.drafts.peek();
  const { owner } = resolveFresh(state, chosen.pick, pointTarget(state, chosen));
  if (owner.nodeCount !== chosen.count || owner.contourCount !== chosen.rings) throw new Error(traits.pressTopology);
  return {
    selection: chosen,
    before: Number.isFinite(current.x) && Number.isFinite(current.y) ? current : { ...chosen.point },
    proposal: state.standing.peek(),
    inputs: state.inputs.peek(),
    policy: now.policy,
    releasePolicy: now.releasePolicy,
    revision: editor.revision.peek(),
    frame: editor.frame.peek(),
    couplings: state.couplings.peek(),
    owner,
  };
}

function dragHolds(state: TwinState, drag: SampledPointDrag): boolean {
  const now = state.options.peek();
  return (
    now.drag &&
    now.policy === drag.policy &&
    now.releasePolicy === drag.releasePolicy &&
    state.inputs.peek() === drag.inputs &&
    state.couplings.peek() === drag.couplings &&
    state.selection.peek() === drag.selection
  );
}

function dragTo(state: TwinState, drag: SampledPointDrag, point: Point): void {
  const { traits } = state;
  if (typeof point !== 'object' || point === null || !Number.isFinite(point.x) || !Number.isFinite(point.y)) throw new Error(traits.invalidPreview);
  if (state.selection.peek() !== drag.selection) throw new Error(traits.releaseChanged);
  batch(() => {
    state.drafts.value = { x: point.x, y: point.y };
    state.standing.value = null;
  });
}

/** Puts back the drafts a drag changed (unless typed over since) and the proposal it started from. */
function restoreDrag(state: TwinState, drag: SampledPointDrag): void {
  batch(() => {
    if (state.inputs.peek() === drag.inputs && state.selection.peek() === drag.selection) {
      state.drafts.value = drag.before;
      state.standing.value = drag.proposal;
    }
  });
}

function checkRelease(state: TwinState, drag: SampledPointDrag): void {
  const { stage } = state.host;
  const now = state.options.peek();
  const editor = state.host.store().state;
  const same =
    now.drag &&
    now.author &&
    now.policy === drag.policy &&
    now.releasePolicy === drag.releasePolicy &&
    state.inputs.peek() === drag.inputs &&
    state.selection.peek() === drag.selection &&
    editor.revision.peek() === drag.revision &&
    editor.frame.peek() === drag.frame &&
    stage.shown.peek() &&
    !stage.handleSessionOpen.peek() &&
    JSON.stringify(stage.pick.peek()) === JSON.stringify(drag.selection.pick);
  if (!same) throw new Error(state.traits.releaseChanged);
}

/** With authoring on release, publishes the drag as one undo step; a refusal restores what it started from. */
function endPointDrag(state: TwinState, drag: SampledPointDrag): void {
  const { traits } = state;
  if (!state.options.peek().author) return;
  try {
    checkRelease(state, drag);
    const prepared = preparePointEdit(state);
    checkRelease(state, drag);
    publishPointEdit(state, prepared, traits.handle && state.coupled.peek() ? traits.pairedReleaseLabel! : traits.releaseLabel);
  } catch (error) {
    restoreDrag(state, drag);
    state.host.showError(error);
  }
}

function createTwinState(host: SampledPointHost, twin: SampledPointTwin, siblings: TwinSiblings): TwinState {
  const traits = SAMPLED_POINT_TWINS[twin];
  const selection = signal<SampledPointSelection | null>(null);
  const drafts = signal<SampledPointDrafts>(NO_DRAFTS);
  const usable = computed(() => {
    const chosen = selection.value;
    const { x, y } = drafts.value;
    return chosen !== null && (!traits.handle || chosen.part !== undefined) && Number.isFinite(x) && Number.isFinite(y) && (x !== chosen.point.x || y !== chosen.point.y);
  });
  return {
    host,
    twin,
    traits,
    siblings,
    selection,
    drafts,
    inputs: signal(0),
    coupled: signal(false),
    couplings: signal(0),
    standing: signal<SampledPointProposal | null>(null),
    options: signal<SampledPointDragOptions>({ drag: false, author: false, policy: 0, releasePolicy: 0 }),
    usable,
  };
}

function createTwin(host: SampledPointHost, twin: SampledPointTwin, siblings: TwinSiblings): SampledPointTwinCommands {
  const state = createTwinState(host, twin, siblings);
  const { selection, drafts, inputs, coupled, couplings, standing, options } = state;
  return {
    twin,
    selection,
    drafts,
    inputs,
    coupled,
    proposal: shownProposal(state),
    usable: state.usable,
    select: (node, contour) => selectPoint(state, node, contour),
    chooseHandle: (part) => chooseHandle(state, part),
    setDraft(draft, value) {
      batch(() => {
        drafts.value = { ...drafts.peek(), [draft]: value };
        inputs.value += 1;
        standing.value = null;
      });
    },
    setCoupled(on) {
      const chosen = selection.peek();
      if (on && chosen !== null && chosen.handles.length < 2) return;
      batch(() => {
        coupled.value = on;
        couplings.value += 1;
        standing.value = null;
      });
    },
    prepare: (gesture = false) => preparePointEdit(state, gesture),
    preview: () => previewPointEdit(state),
    commit() {
      try {
        publishPointEdit(state, preparePointEdit(state), state.traits.commitLabel);
      } catch (error) {
        host.showError(error);
      }
    },
    discardProposal() {
      standing.value = null;
    },
    clear: () => resetTwin(state),
    options,
    setOption: (option, on) => setDragOption(state, option, on),
    stopDragging() {
      const current = options.peek();
      if (current.drag || current.author) options.value = { drag: false, author: false, policy: current.policy + 1, releasePolicy: current.releasePolicy + 1 };
    },
    beginDrag: () => beginPointDrag(state),
    dragHolds: (drag) => dragHolds(state, drag),
    dragTo: (drag, point) => dragTo(state, drag, point),
    endDrag: (drag) => endPointDrag(state, drag),
    cancelDrag: (drag) => restoreDrag(state, drag),
  };
}

export function createSampledPointCommands(host: SampledPointHost): SampledPointCommands {
  const twins = {} as Record<SampledPointTwin, SampledPointTwinCommands>;
  const others = (except: SampledPointTwin) => SAMPLED_POINT_ORDER.filter((twin) => twin !== except).map((twin) => twins[twin]);
  const siblings: TwinSiblings = {
    clear: (except) => others(except).forEach((other) => other.clear()),
    stopDragging: (except) => others(except).forEach((other) => other.stopDragging()),
  };
  for (const twin of SAMPLED_POINT_ORDER) twins[twin] = createTwin(host, twin, siblings);
  const offered = computed(() => {
    const shape = pickedShape(host);
    return SAMPLED_POINT_ORDER.filter((twin) => sampledPointShape(shape, twin));
  });
  const proposal = computed(() => SAMPLED_POINT_ORDER.map((twin) => twins[twin].proposal.value).find((current) => current !== null) ?? null);
  return {
    twins,
    offered,
    proposal,
    stopDragging: () => SAMPLED_POINT_ORDER.forEach((twin) => twins[twin].stopDragging()),
    install() {
      let last = JSON.stringify(host.stage.pick.peek());
      const clearAll = () => {
        for (const twin of SAMPLED_POINT_ORDER) twins[twin].clear();
      };
      // A new pick, or a pick that no longer matches, resets every twin.
      const stopPick = effect(() => {
        const now = JSON.stringify(host.stage.pick.value);
        const kinds = offered.value;
        if (now !== last) {
          last = now;
          clearAll();
        }
        for (const twin of SAMPLED_POINT_ORDER) {
          if (kinds.includes(twin)) continue;
          twins[twin].clear();
          twins[twin].stopDragging();
        }
      });
      const stopStage = host.stage.listen(() => clearAll());
      return () => {
        stopPick();
        stopStage();
      };
    },
  };
}
