// The point commands of the sampled motion stage: with a sampled Bezier path
// or even-odd compound polygon picked (complete groups off), the user chooses
// one anchor or handle by its numbers, types its document position, previews
// the re-sampled result and promotes it: the span splits at the frame, the
// point moves on the new shared key, and the edit is one undo step after
// which the subselection tool stands on the edited anchor or handle. The four
// twins run the same steps; their sentences and labels come from one table.
import { batch, computed, effect, signal, type ReadonlySignal } from '@preact/signals';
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

function createTwin(host: SampledPointHost, twin: SampledPointTwin, siblings: TwinSiblings): SampledPointTwinCommands {
  const traits = SAMPLED_POINT_TWINS[twin];
  const selection = signal<SampledPointSelection | null>(null);
  const drafts = signal<SampledPointDrafts>(NO_DRAFTS);
  const inputs = signal(0);
  const coupled = signal(false);
  const couplings = signal(0);
  const standing = signal<SampledPointProposal | null>(null);
  const options = signal<SampledPointDragOptions>({ drag: false, author: false, policy: 0, releasePolicy: 0 });
  const { stage } = host;

  const target = (chosen: SampledPointSelection, part = chosen.part): SampledPointTarget => ({
    layerId: chosen.layerId,
    shapeId: chosen.shapeId,
    node: chosen.index,
    ...(traits.compound ? { contour: chosen.contour } : {}),
    ...(traits.handle ? { part } : {}),
  });

  const usable = computed(() => {
    const chosen = selection.value;
    const { x, y } = drafts.value;
    return chosen !== null && (!traits.handle || chosen.part !== undefined) && Number.isFinite(x) && Number.isFinite(y) && (x !== chosen.point.x || y !== chosen.point.y);
  });

  const proposal = computed(() => {
    const current = standing.value;
    if (current === null) return null;
    const same = selection.value === current.selection && drafts.value === current.drafts && coupled.value === current.coupled && host.store().state.revision.value === current.revision && stage.shown.value;
    return same ? current : null;
  });

  /** Resolves a target (as the given twin) on a fresh capture of the current JSON text, with the handles its node has. */
  function resolveFresh(pick: SampledPosePick, chosen: SampledPointTarget, as: SampledPointTwin = twin) {
    const state = host.store().state;
    const document = state.document.peek();
    const frame = state.frame.peek();
    const copy = JSON.parse(JSON.stringify(document)) as Project;
    const capture = captureSampledNodes(() => ({ project: copy, revision: 0, frame }));
    try {
      const owner = capture.resolvePoint(as, chosen);
      const shape = capture.scene.find((entry) => entry.layerId === chosen.layerId)?.key.shapes.find((item) => item.id === chosen.shapeId);
      const node = traits.compound ? shape?.contours?.[chosen.contour!]?.[chosen.node] : shape?.nodes?.[chosen.node];
      const handles = (['in', 'out'] as const).filter((part) => node?.[part] !== undefined);
      if (state.document.peek() !== document || JSON.stringify(stage.pick.peek()) !== JSON.stringify(pick)) throw new Error(traits.selectionChanged);
      return { owner, handles };
    } finally {
      capture.dispose();
    }
  }

  function reset(): void {
    batch(() => {
      selection.value = null;
      drafts.value = NO_DRAFTS;
      standing.value = null;
      coupled.value = false;
    });
  }

  function select(node: number, contour?: number): void {
    host.cancelHandleSession();
    siblings.clear(twin);
    host.discardPoseProposal();
    reset();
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
      const { owner, handles } = resolveFresh(pick, target, traits.compound ? 'compound-anchor' : 'node');
      batch(() => {
        selection.value = {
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
        drafts.value = traits.handle ? NO_DRAFTS : { ...owner.point };
      });
      host.clearError();
    } catch (error) {
      host.showError(error);
    }
  }

  function chooseHandle(part: HandlePart): void {
    const chosen = selection.peek();
    if (chosen === null || !traits.handle) return;
    standing.value = null;
    try {
      const { owner } = resolveFresh(chosen.pick, target(chosen, part));
      batch(() => {
        selection.value = { ...chosen, part, point: owner.point, revision: host.store().state.revision.peek() };
        drafts.value = { ...owner.point };
        if (!chosen.handles.includes(part === 'in' ? 'out' : 'in')) coupled.value = false;
      });
      host.clearError();
    } catch (error) {
      host.showError(error);
    }
  }

  function prepare(gesture = false): PreparedSampledPose {
    if (stage.options.peek().multiple || host.blocked() || (!gesture && stage.handleSessionOpen.peek())) throw new Error(FINISH_CURRENT_EDIT);
    const chosen = selection.peek();
    if (chosen === null || !usable.peek()) throw new Error(traits.unusable);
    const store = host.store();
    const state = store.state;
    const document = state.document.peek();
    const frame = state.frame.peek();
    const revision = state.revision.peek();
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
        state.document.peek() === document &&
        state.frame.peek() === frame &&
        state.revision.peek() === revision &&
        selection.peek() === chosen &&
        drafts.peek() === typed &&
        inputs.peek() === typedInputs &&
        coupled.peek() === coupling &&
        couplings.peek() === couplingInputs &&
        JSON.stringify(stage.pick.peek()) === JSON.stringify(pick) &&
        JSON.stringify(state.document.peek()) === text;
      if (!same) throw new Error(traits.stale);
    };
    const snapshot = validateProject(cloneJson(document));
    validate();
    const capture = captureSampledNodes(() => ({ project: snapshot, revision: 0, frame }));
    try {
      const owner = capture.resolvePoint(twin, target(chosen));
      const sameTopology =
        owner.nodeCount === chosen.count &&
        owner.contourCount === chosen.rings &&
        owner.spanId === chosen.span.id &&
        owner.start === chosen.span.start &&
        owner.end === chosen.span.end;
      if (!sameTopology) throw new Error(traits.topology);
      const candidate = capture.preparePointPosition(twin, target(chosen), { x: typed.x, y: typed.y }, { validate, ...(traits.handle ? { coupled: coupling } : {}) });
      validate();
      return { snapshot, candidate, owner, pick, validate };
    } finally {
      capture.dispose();
    }
  }

  const editor = {
    store: host.store,
    selectionSetOpen: () => stage.options.peek().multiple,
    leaveSampledStage: () => {
      standing.value = null;
      stage.leave();
    },
    clearError: host.clearError,
  };

  /** Publishes a prepared edit, then makes "subselect" the tool with the edited anchor or handle subselected. */
  function publish(prepared: PreparedSampledPose, label: string): void {
    const chosen = selection.peek()!;
    publishSampledPose(editor, prepared, label);
    const store = host.store();
    const shape = keyShapesAt(store.state.document.peek(), chosen.layerId, prepared.owner.frame).find((item) => item.id === chosen.shapeId);
    const flat = shape ? flatNodeIndex(shape, chosen.contour, chosen.index) : chosen.index;
    host.chooseSubselect();
    setSelection(store, [chosen.shapeId], { shapeId: chosen.shapeId, indices: [flat], picked: { index: flat, part: chosen.part ?? 'anchor' } });
    reset();
  }

  /** Puts back the drafts a drag changed (unless typed over since) and the proposal it started from. */
  function restore(drag: SampledPointDrag): void {
    batch(() => {
      if (inputs.peek() === drag.inputs && selection.peek() === drag.selection) {
        drafts.value = drag.before;
        standing.value = drag.proposal;
      }
    });
  }

  function checkRelease(drag: SampledPointDrag): void {
    const now = options.peek();
    const state = host.store().state;
    const same =
      now.drag &&
      now.author &&
      now.policy === drag.policy &&
      now.releasePolicy === drag.releasePolicy &&
      inputs.peek() === drag.inputs &&
      selection.peek() === drag.selection &&
      state.revision.peek() === drag.revision &&
      state.frame.peek() === drag.frame &&
      stage.shown.peek() &&
      !stage.handleSessionOpen.peek() &&
      JSON.stringify(stage.pick.peek()) === JSON.stringify(drag.selection.pick);
    if (!same) throw new Error(traits.releaseChanged);
  }

  return {
    twin,
    selection,
    drafts,
    inputs,
    coupled,
    proposal,
    usable,
    select,
    chooseHandle,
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
    prepare,
    preview() {
      try {
        const prepared = prepare();
        const pose = host.sample(prepared.candidate, prepared.owner.frame, false);
        prepared.validate();
        standing.value = { kind: twin, selection: selection.peek()!, drafts: drafts.peek(), coupled: coupled.peek(), revision: host.store().state.revision.peek(), pose };
        host.clearError();
      } catch (error) {
        host.showError(error);
      }
    },
    commit() {
      try {
        publish(prepare(), traits.commitLabel);
      } catch (error) {
        host.showError(error);
      }
    },
    discardProposal() {
      standing.value = null;
    },
    clear: reset,
    options,
    setOption(option, on) {
      const current = options.peek();
      if (current[option] === on) return;
      if (option === 'drag' && on) {
        siblings.stopDragging(twin);
        host.otherDragsOff();
      }
      // Authoring on release belongs to dragging: it goes off with it.
      if (option === 'drag') options.value = { ...current, drag: on, policy: current.policy + 1, ...(on || !current.author ? {} : { author: false, releasePolicy: current.releasePolicy + 1 }) };
      else options.value = { ...current, author: on, releasePolicy: current.releasePolicy + 1 };
    },
    stopDragging() {
      const current = options.peek();
      if (current.drag || current.author) options.value = { drag: false, author: false, policy: current.policy + 1, releasePolicy: current.releasePolicy + 1 };
    },
    beginDrag() {
      const chosen = selection.peek();
      const now = options.peek();
      if (!now.drag || chosen === null || (traits.handle && chosen.part === undefined) || host.blocked() || stage.handleSessionOpen.peek()) return null;
      const state = host.store().state;
      const current = drafts.peek();
      const { owner } = resolveFresh(chosen.pick, target(chosen));
      if (owner.nodeCount !== chosen.count || owner.contourCount !== chosen.rings) throw new Error(traits.pressTopology);
      return {
        selection: chosen,
        before: Number.isFinite(current.x) && Number.isFinite(current.y) ? current : { ...chosen.point },
        proposal: standing.peek(),
        inputs: inputs.peek(),
        policy: now.policy,
        releasePolicy: now.releasePolicy,
        revision: state.revision.peek(),
        frame: state.frame.peek(),
        couplings: couplings.peek(),
        owner,
      };
    },
    dragHolds(drag) {
      const now = options.peek();
      return (
        now.drag &&
        now.policy === drag.policy &&
        now.releasePolicy === drag.releasePolicy &&
        inputs.peek() === drag.inputs &&
        couplings.peek() === drag.couplings &&
        selection.peek() === drag.selection
      );
    },
    dragTo(drag, point) {
      if (typeof point !== 'object' || point === null || !Number.isFinite(point.x) || !Number.isFinite(point.y)) throw new Error(traits.invalidPreview);
      if (selection.peek() !== drag.selection) throw new Error(traits.releaseChanged);
      batch(() => {
        drafts.value = { x: point.x, y: point.y };
        standing.value = null;
      });
    },
    endDrag(drag) {
      if (!options.peek().author) return;
      try {
        checkRelease(drag);
        const prepared = prepare();
        checkRelease(drag);
        publish(prepared, traits.handle && coupled.peek() ? traits.pairedReleaseLabel! : traits.releaseLabel);
      } catch (error) {
        restore(drag);
        host.showError(error);
      }
    },
    cancelDrag: restore,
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
