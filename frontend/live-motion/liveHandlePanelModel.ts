// The state and actions of a live handle panel, apart from its view: the
// list of handles, the chosen one and its numeric target, the opt-ins,
// Preview, Use draft target, Commit and Discard, the drafts' previews and
// the stage hooks (pointer, overlay and scene) it connects while mounted.
// One implementation serves every family; a `HandlePanelMember` gives what
// differs (capture and preparation, the pick, texts, the waypoint number,
// the handle role and coupling, the overlay and the reactions to Escape and
// the remembered-children box).
import { assertPlainData, contentStamp, freezeSnapshot } from '../base/plainData';
import type { Project } from '../document/records';
import { createFrameTask, type FrameTask } from '../base/frameTask';
import { createDraftPreview, type DraftPreview } from './handleDraftPreview';
import { createHandleController, type ControllerMember, type HandleCanvas, type HandleController } from './handleController';
import type {
  DocumentPoint,
  HandleCoupling,
  HandleDraft,
  HandlePick,
  HandlePointerEvent,
  LiveHandle,
  LiveHandleCapture,
  LiveHandleContext,
  LiveHandleStageHooks,
  StageViewBase,
} from './liveHandleTypes';
import { createLiveStage, type LiveStage } from './liveStage';
import { screenPointOf } from '../motion/sampledStageView';
import { sampledTweenRoute, type RoutePoint } from './tweenRoute';

export const HANDLE_STROKE = '#007eaa';
export const HANDLE_FILL = '#ffffff';
const HANDLE_RADIUS = 4;

/** What the main component gives a live handle panel. */
export interface LiveHandlePanelProps<P = HandlePick> {
  snapshot: Project;
  at: number;
  validate: () => void;
  /** The open controls' publish; waypoint handle panels also pass the coupling. */
  publish: (pick: P, target: DocumentPoint, check: () => void, coupling?: HandleCoupling) => unknown;
  canvas: (HandleCanvas & { width?: number; height?: number }) | null;
  view: () => StageViewBase;
  close: () => void;
  connect: (hooks: LiveHandleStageHooks | undefined) => void;
  invalidate: () => void;
}

/** The sentences of a panel that differ between families. */
export interface HandlePanelTexts {
  preparing: string;
  none: string;
  badChoice: string;
  selected: string;
  targetChanged: string;
  inputsMissing: string;
  inputsChanged: string;
  previewChanged: string;
  renderChanged: string;
  /** Shown while a draft's preview is prepared (none: the status stays). */
  rendering?: string;
  ready: string;
  discarded: string;
  draftChanged: string;
  /** A choice overtaken by another input change while it resolved (else `inputsChanged`). */
  selectionOvertaken?: string;
  /** A coupling change overtaken by another input change (else `inputsChanged`). */
  couplingOvertaken?: string;
  /** A Preview overtaken by a discard (else `inputsChanged`). */
  previewSuperseded?: string;
}

/**
 * The handle role and coupling choices of the waypoint handle panels: a
 * handle is one role of a waypoint, and aligned coupling also turns the
 * opposite role's control (the controller member names that role and reads
 * its new point from a candidate).
 */
export interface HandleCouplingForm {
  /** A coupling other than the two. */
  unknown: string;
  /** Preview or Commit with a coupling other than the two, or aligned coupling without the opposite handle. */
  unsupported: string;
  changed: string;
  /** Aligned coupling has its own drag opt-in, and the controller is given the coupling fields only under aligned coupling. */
  separateAlignedDrag: boolean;
  /** The handle's starting circle is drawn again over every shown draft (else only with drag on or aligned coupling). */
  alwaysRedrawStart: boolean;
}

/** What one family gives the shared panel. */
export interface HandlePanelMember<C, P = HandlePick> {
  controller: ControllerMember;
  texts: HandlePanelTexts;
  /** The panel has a "Waypoint number" (1-based) beside the chosen owner. */
  waypointNumber: boolean;
  /** The handle role and coupling choices (waypoint handles). */
  coupling?: HandleCouplingForm;
  /** The resolve arguments of a choice (and waypoint number and role). */
  resolveArgs(choice: C, number: number, role: string): unknown[];
  /** The frozen pick of a resolved handle. */
  pickOf(handle: LiveHandle): P;
  /** The foot of the line drawn to the handle (curve controls); none draws the handle alone. */
  foot?(snapshot: Project, pick: P, handle: LiveHandle): DocumentPoint | undefined;
  /** Toggling "Evaluate remembered child timelines" keeps the draft and prepares its preview again (else it discards it). */
  rememberedKeepsDraft: boolean;
  /** Escape without a running drag discards the draft with the discard sentence. */
  escapeDiscards: boolean;
  /** Escape when the controller had no drag to cancel discards the draft and shows this status. */
  escapeAfterCancel?: string;
  /** The stage press's default action is prevented after the controller saw it. */
  preventPressDefault: boolean;
  /** The foreground test looks through symbol instances to the tween root that drew the artwork (nested movie routes). */
  foregroundThroughSymbols?: boolean;
  /** The foreground test accepts only the members of the handle's group rather than every start-key item. */
  foregroundGroupMembers?: boolean;
  /** The overlay draws the handles alone, without the tween's route under them (waypoint positions). */
  handlesOnly?: boolean;
}

export interface HandlePanelState<C> {
  choices: C[];
  index: number;
  /** The 1-based waypoint number (waypoint families). */
  number: number;
  /** The handle role and coupling (waypoint handles). */
  role: string;
  coupling: HandleCoupling;
  x: number;
  y: number;
  drag: boolean;
  authoring: boolean;
  /** The aligned coupling's drag opt-in (where it has its own) and release opt-in. */
  alignedDrag: boolean;
  alignedAuthoring: boolean;
  remembered: boolean;
  dragging: boolean;
  status: string;
  draft: HandleDraft | null;
  /** The chosen handle, or null. */
  handle: LiveHandle | null;
}

export interface HandlePanelDependencies {
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  /** The frame's plain document with remembered child timelines evaluated. */
  present?: (project: Project, at: number, signal: AbortSignal, check: () => void) => Promise<Project>;
}

export interface HandlePanelModel<C> {
  readonly state: Readonly<HandlePanelState<C>>;
  mount(): void;
  unmount(): void;
  /** Chooses the owner at the list index (the waypoint number goes back to 1). */
  choose(value: string): void;
  /** Chooses the waypoint number of the chosen owner. */
  chooseNumber(value: number): void;
  /** Chooses the handle role of the chosen waypoint. */
  chooseRole(role: string): void;
  setCoupling(value: string): void;
  setTarget(axis: 'x' | 'y', value: number): void;
  setDrag(on: boolean): void;
  setAuthoring(on: boolean): void;
  setAlignedDrag(on: boolean): void;
  setAlignedAuthoring(on: boolean): void;
  setRemembered(on: boolean): void;
  preview(): void;
  useDraftTarget(): void;
  commit(): void;
  discard(): void;
  close(): void;
  readonly hooks: LiveHandleStageHooks;
}

type OptIn = 'drag' | 'authoring' | 'alignedDrag' | 'alignedAuthoring';

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createHandlePanelModel<C, P = HandlePick>(
  member: HandlePanelMember<C, P>,
  props: LiveHandlePanelProps<P>,
  changed: () => void,
  dependencies: HandlePanelDependencies,
): HandlePanelModel<C> {
  const { snapshot, at } = props;
  const { texts, coupling: form } = member;
  const state: HandlePanelState<C> = {
    choices: [],
    index: -1,
    number: 1,
    role: 'outgoing',
    coupling: 'independent',
    x: Number.NaN,
    y: Number.NaN,
    drag: false,
    authoring: false,
    alignedDrag: false,
    alignedAuthoring: false,
    remembered: false,
    dragging: false,
    status: texts.preparing,
    draft: null,
    handle: null,
  };
  let alive = false;
  let revision = 0;
  let couplingRevision = 0;
  /** One counter per opt-in, advanced by every toggle. */
  const counters: Record<OptIn, number> = { drag: 0, authoring: 0, alignedDrag: 0, alignedAuthoring: 0 };
  /** Advanced by every discard, so that a Preview can tell it was overtaken. */
  let discards = 0;
  let pick: P | null = null;
  let handle: LiveHandle | null = null;
  /** The same waypoint's opposite handle, resolved under aligned coupling. */
  let opposite: LiveHandle | null = null;
  let held: LiveHandleCapture | undefined;
  let previewCapture: LiveHandleCapture | undefined;
  let target = { x: Number.NaN, y: Number.NaN };
  let foregroundStage: LiveStage | undefined;
  let foregroundReady = false;
  let controller: HandleController | undefined;
  let renderTask: FrameTask<HandleDraft> | undefined;
  let previews: DraftPreview | undefined;
  let shownView: string | undefined;

  const update = () => {
    if (alive) changed();
  };
  const setStatus = (text: string) => {
    state.status = text;
    update();
  };
  const check = () => {
    if (!alive) throw new Error(texts.inputsChanged);
    props.validate();
  };
  const context: LiveHandleContext = {
    readSource: () => {
      check();
      return { project: snapshot, revision: 0, frame: at };
    },
    validate: check,
  };
  const capture = () => member.controller.capture(context.readSource);
  const aligned = () => state.coupling === 'aligned';
  const oppositeRole = (role: string) => member.controller.oppositeRole?.(role) ?? role;

  /** The inputs the controller reads at every check. */
  const inputs = () => {
    const shared = { context, pick: pick ?? Object.freeze({}), target, revision };
    const [authoringKey, authoringPolicyKey] = member.controller.family.authoringKeys;
    const drag = { enabled: state.drag && pick !== null, policy: counters.drag };
    const independentAuthoring = { [authoringKey]: state.authoring, [authoringPolicyKey]: counters.authoring };
    if (!form) return { ...shared, ...drag, ...independentAuthoring, preview: state.draft };
    const alignedFields = { coupling: state.coupling, couplingRevision, alignedAuthoring: state.alignedAuthoring, alignedAuthoringPolicy: counters.alignedAuthoring };
    if (!form.separateAlignedDrag) return { ...shared, ...drag, ...independentAuthoring, ...alignedFields, preview: state.draft };
    // Each coupling has its own drag opt-in; the release opt-in and coupling fields of the other coupling stay out.
    return aligned()
      ? { ...shared, enabled: state.alignedDrag && pick !== null, policy: counters.alignedDrag, ...alignedFields, preview: state.draft }
      : { ...shared, ...drag, ...independentAuthoring, preview: state.draft };
  };

  const showDraft = (draft: HandleDraft | null) => {
    state.draft = draft;
    renderTask?.cancel();
    previews?.cancel();
    if (draft) renderTask?.request(draft);
    props.invalidate();
    update();
  };

  const discardPreview = () => {
    discards += 1;
    controller?.cancel();
    renderTask?.cancel();
    previews?.cancel();
    previewCapture?.dispose();
    previewCapture = undefined;
    if (state.draft) {
      state.draft = null;
      props.invalidate();
    }
    update();
  };

  const forgetHandle = () => {
    held?.dispose();
    held = undefined;
    handle = null;
    opposite = null;
    pick = null;
    state.handle = null;
  };

  /** The resolve arguments of the chosen owner and waypoint number with a role. */
  const argsFor = (role: string) => member.resolveArgs(state.choices[state.index], state.number, role);

  /** The numeric inputs for Preview and Commit, with their check. */
  const numericInputs = () => {
    if (!pick || !handle || !Number.isFinite(state.x) || !Number.isFinite(state.y)) throw new Error(texts.inputsMissing);
    if (form && ((state.coupling !== 'independent' && state.coupling !== 'aligned') || (aligned() && !opposite))) throw new Error(form.unsupported);
    const read = {
      pick,
      handle,
      opposite,
      index: state.index,
      number: state.number,
      role: state.role,
      coupling: state.coupling,
      couplingRevision,
      target: { x: state.x, y: state.y },
      revision,
    };
    const inputCheck = () => {
      check();
      if (
        revision !== read.revision ||
        pick !== read.pick ||
        handle !== read.handle ||
        opposite !== read.opposite ||
        state.index !== read.index ||
        state.number !== read.number ||
        state.role !== read.role ||
        state.coupling !== read.coupling ||
        couplingRevision !== read.couplingRevision ||
        state.x !== read.target.x ||
        state.y !== read.target.y
      ) {
        throw new Error(texts.inputsChanged);
      }
    };
    return { ...read, check: inputCheck };
  };

  const foreground = (owner: { layerId: unknown; shapeIds: readonly string[]; groupShapeIds?: readonly string[] }, point: DocumentPoint) => {
    if (!foregroundStage || !foregroundReady) return false;
    const hit = member.foregroundThroughSymbols ? foregroundStage.foregroundTweenRoot(at, point, 0) : foregroundStage.foregroundIdentity(at, point, 0);
    const accepted = member.foregroundGroupMembers ? (owner.groupShapeIds ?? []) : owner.shapeIds;
    return hit === null || (hit.layerId === owner.layerId && accepted.includes(hit.shapeId));
  };

  /** Resolves the chosen owner (and waypoint number and role) through a new kept capture and shows its point. */
  function select(index: number, number: number): void {
    revision += 1;
    const mine = revision;
    discardPreview();
    forgetHandle();
    state.x = Number.NaN;
    state.y = Number.NaN;
    target = { x: Number.NaN, y: Number.NaN };
    let kept: LiveHandleCapture | undefined;
    try {
      const choice = state.choices[index];
      if (!choice) throw new Error(texts.badChoice);
      state.index = index;
      state.number = number;
      if (member.waypointNumber && (!Number.isSafeInteger(number) || number < 1)) throw new Error('Enter a whole waypoint number starting at 1.');
      kept = capture();
      const found = kept.resolve(...argsFor(state.role));
      const other = form && aligned() ? kept.resolve(...argsFor(oppositeRole(state.role))) : null;
      check();
      if (revision !== mine) throw new Error(texts.selectionOvertaken ?? texts.inputsChanged);
      held = kept;
      handle = found;
      opposite = other;
      state.handle = found;
      pick = member.pickOf(found);
      state.x = found.point.x;
      state.y = found.point.y;
      target = { x: state.x, y: state.y };
      state.status = texts.selected;
    } catch (error) {
      if (kept !== held) kept?.dispose();
      // A newer choice made meanwhile keeps its own handle.
      if (revision === mine) forgetHandle();
      state.status = message(error);
    }
    props.invalidate();
    update();
  }

  function setCoupling(value: string): void {
    if (!form) return;
    couplingRevision += 1;
    revision += 1;
    const mine = revision;
    discardPreview();
    opposite = null;
    try {
      if (value !== 'independent' && value !== 'aligned') throw new Error(form.unknown);
      state.coupling = value;
      if (value === 'aligned' && held && handle) {
        const other = held.resolve(...argsFor(oppositeRole(state.role)));
        check();
        if (revision !== mine) throw new Error(texts.couplingOvertaken ?? texts.inputsChanged);
        opposite = other;
      }
      state.status = form.changed;
    } catch (error) {
      state.status = message(error);
    }
    props.invalidate();
    update();
  }

  function choose(value: string): void {
    const index = /^(0|[1-9]\d*)$/.test(value) ? Number(value) : -1;
    if (!state.choices[index]) {
      revision += 1;
      discardPreview();
      forgetHandle();
      state.x = Number.NaN;
      state.y = Number.NaN;
      setStatus(texts.badChoice);
      props.invalidate();
      return;
    }
    select(index, 1);
  }

  function setTarget(axis: 'x' | 'y', value: number): void {
    state[axis] = value;
    target = { x: state.x, y: state.y };
    revision += 1;
    discardPreview();
    setStatus(texts.targetChanged);
  }

  function preview(): void {
    if (state.dragging) return;
    controller?.cancel();
    discardPreview();
    const mine = discards;
    let fresh: LiveHandleCapture | undefined;
    try {
      const read = numericInputs();
      fresh = capture();
      previewCapture = fresh;
      const scope = fresh;
      const owner = scope.resolve(...member.resolveArgs(state.choices[read.index], read.number, read.role));
      const alignedRead = read.coupling === 'aligned';
      const requests = [{ owner, target: { x: read.target.x, y: read.target.y } }];
      const candidate = freezeSnapshot(
        member.controller.prepare(requests, alignedRead ? { validate: read.check, coupling: 'aligned' } : { validate: read.check }, alignedRead),
      );
      const stamp = contentStamp(candidate);
      const otherOwner = alignedRead ? scope.resolve(...member.resolveArgs(state.choices[read.index], read.number, oppositeRole(read.role))) : undefined;
      const oppositePoint = otherOwner && member.controller.opposite ? Object.freeze(member.controller.opposite(candidate, otherOwner)) : undefined;
      if (discards !== mine) throw new Error(texts.previewSuperseded ?? texts.inputsChanged);
      read.check();
      const draft: HandleDraft = Object.freeze({
        project: candidate,
        owner,
        target: Object.freeze({ ...read.target }),
        ...(oppositePoint ? { opposite: oppositePoint } : {}),
        validate: () => {
          read.check();
          scope.assertCurrent();
          assertPlainData(candidate);
          if (contentStamp(candidate) !== stamp) throw new Error(texts.previewChanged);
        },
      });
      draft.validate();
      showDraft(draft);
    } catch (error) {
      // A newer Preview keeps its own capture.
      if (fresh && previewCapture === fresh) {
        fresh.dispose();
        previewCapture = undefined;
      }
      setStatus(message(error));
    }
  }

  function useDraftTarget(): void {
    const draft = state.draft;
    if (!draft || state.dragging) return;
    try {
      draft.validate();
      const copied = { x: draft.target.x, y: draft.target.y };
      draft.validate();
      if (state.draft !== draft) throw new Error(texts.draftChanged);
      state.x = copied.x;
      setTarget('y', copied.y);
    } catch (error) {
      setStatus(message(error));
    }
  }

  function commit(): void {
    if (state.dragging) return;
    try {
      const read = numericInputs();
      if (form) props.publish(read.pick, read.target, read.check, read.coupling);
      else props.publish(read.pick, read.target, read.check);
    } catch (error) {
      setStatus(message(error));
    }
  }

  /** A toggled opt-in advances its counter, so that a drag started under the old setting ends. */
  function setOptIn(key: OptIn, on: boolean): void {
    state[key] = on;
    counters[key] += 1;
    controller?.changed();
    props.invalidate();
    update();
  }

  function discard(): void {
    discardPreview();
    setStatus(texts.discarded);
  }

  const circle = (context2d: CanvasRenderingContext2D, point: DocumentPoint, fill: string, stroke: boolean) => {
    context2d.beginPath();
    context2d.arc(point.x, point.y, HANDLE_RADIUS, 0, 2 * Math.PI);
    context2d.fillStyle = fill;
    context2d.fill();
    if (stroke) context2d.stroke();
  };
  const line = (context2d: CanvasRenderingContext2D, from: DocumentPoint, to: DocumentPoint) => {
    context2d.beginPath();
    context2d.moveTo(from.x, from.y);
    context2d.lineTo(to.x, to.y);
    context2d.stroke();
  };

  /**
   * The waypoint handle overlay (canvas-box points): the anchor's square and
   * a line and circle per handle (the opposite one under aligned coupling);
   * over a draft whose preview is ready, the draft's handles filled, and the
   * starting circles drawn again in white where the form asks for it.
   */
  const drawCoupled = (context2d: CanvasRenderingContext2D, couplingForm: HandleCouplingForm, anchor: DocumentPoint, control: DocumentPoint, other: DocumentPoint | null, local: (point: DocumentPoint) => DocumentPoint) => {
    const spoke = (to: DocumentPoint, fill: string) => {
      line(context2d, anchor, to);
      circle(context2d, to, fill, true);
    };
    context2d.fillStyle = HANDLE_FILL;
    context2d.fillRect(anchor.x - 2, anchor.y - 2, 4, 4);
    context2d.strokeRect(anchor.x - 2, anchor.y - 2, 4, 4);
    spoke(control, HANDLE_FILL);
    if (other) spoke(other, HANDLE_FILL);
    const draft = state.draft;
    if (!draft || !previews?.stageFor(draft)) return;
    if (draft.opposite) spoke(local(draft.opposite), HANDLE_STROKE);
    spoke(local(draft.target), HANDLE_STROKE);
    if (couplingForm.alwaysRedrawStart || state.drag || aligned()) {
      circle(context2d, control, HANDLE_FILL, true);
      if (other) circle(context2d, other, HANDLE_FILL, true);
    }
  };

  // The picked tween's route, sampled once per shown project and pick: the path the artwork travels.
  let route: { project: Project; key: string; points: RoutePoint[] } | undefined;
  const routeOf = (project: Project, shown: LiveHandle): RoutePoint[] => {
    const shapeId = typeof shown.shapeId === 'string' ? shown.shapeId : undefined;
    const key = JSON.stringify([shown.layerId, shown.spanId, shapeId]);
    if (route?.project === project && route.key === key) return route.points;
    let points: RoutePoint[] = [];
    try {
      points = sampledTweenRoute(project, shown.layerId, shown.spanId, shapeId);
    } catch {
      // A route the sampler refuses is not drawn; the handles still are.
    }
    route = { project, key, points };
    return points;
  };
  const drawRoute = (context2d: CanvasRenderingContext2D, points: readonly RoutePoint[], local: (point: DocumentPoint) => DocumentPoint) => {
    if (points.length < 2) return;
    context2d.save();
    context2d.lineWidth = 1;
    context2d.setLineDash([4, 3]);
    context2d.beginPath();
    points.forEach((point, index) => {
      const at = local(point);
      if (index === 0) context2d.moveTo(at.x, at.y);
      else context2d.lineTo(at.x, at.y);
    });
    context2d.stroke();
    context2d.setLineDash([]);
    for (const point of points) {
      const at = local(point);
      context2d.fillStyle = HANDLE_STROKE;
      context2d.fillRect(at.x - 1.5, at.y - 1.5, 3, 3);
    }
    context2d.restore();
  };

  const hooks: LiveHandleStageHooks = {
    down: (event: HandlePointerEvent) => {
      const taken = controller?.down(event) ?? false;
      if (member.preventPressDefault) event.preventDefault?.();
      return taken;
    },
    move: (event: HandlePointerEvent) => controller?.move(event),
    up: (event: HandlePointerEvent) => controller?.up(event),
    cancel: () => {
      if (member.escapeDiscards && !state.dragging) discard();
      else if (!(controller?.cancel() ?? false) && member.escapeAfterCancel !== undefined) {
        discardPreview();
        setStatus(member.escapeAfterCancel);
      }
    },
    handles(context2d) {
      try {
        if (!pick || !handle || !foregroundStage || !foregroundReady || !props.canvas) return;
        check();
        held?.assertCurrent();
        foregroundStage.check(at);
        const base = props.view();
        const box = props.canvas.getBoundingClientRect();
        const view = { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
        // The stage repaints on every zoom, pan or resize: a changed view ends a drag.
        const viewText = JSON.stringify(view);
        if (shownView !== undefined && shownView !== viewText) queueMicrotask(() => controller?.changed());
        shownView = viewText;
        const local = (point: DocumentPoint) => {
          const screen = screenPointOf(view, point);
          return { x: screen.x - box.left, y: screen.y - box.top };
        };
        const foot = member.foot ? member.foot(snapshot, pick, handle) : null;
        if (foot === undefined) return;
        // The stage hands the context over in CSS pixels of the canvas box.
        context2d.save();
        try {
          context2d.lineWidth = 1.5;
          context2d.strokeStyle = HANDLE_STROKE;
          // The route under the handles: the shown draft's when its preview is ready, else the document's.
          const drafted = state.draft && previews?.stageFor(state.draft) ? state.draft.project : snapshot;
          if (!member.handlesOnly) drawRoute(context2d, routeOf(drafted, handle), local);
          const control = local(handle.point);
          if (form && foot) {
            drawCoupled(context2d, form, local(foot), control, opposite && aligned() ? local(opposite.point) : null, local);
            return;
          }
          if (foot) line(context2d, local(foot), control);
          circle(context2d, control, HANDLE_FILL, true);
          if (state.draft) circle(context2d, local(state.draft.target), HANDLE_STROKE, false);
        } finally {
          context2d.restore();
        }
      } catch {
        // A stale capture or stage draws nothing more.
      }
    },
    scene(context2d, scale) {
      const draft = state.draft;
      const stage = previews?.stageFor(draft);
      if (!draft || !stage) return false;
      try {
        draft.validate();
        stage.paint(context2d as never, at, scale);
        return true;
      } catch {
        return false;
      }
    },
  };

  const render = (draft: HandleDraft, isCurrent: () => boolean) => {
    const remembered = state.remembered;
    if (texts.rendering) setStatus(texts.rendering);
    previews!.prepare(draft, remembered).catch((error: unknown) => {
      if (isCurrent() && state.draft === draft && state.remembered === remembered) setStatus(message(error));
    });
  };

  return {
    state,
    hooks,
    mount() {
      alive = true;
      previews = createDraftPreview({
        at,
        check: (draft) => {
          check();
          if (state.draft !== draft) throw new Error(texts.renderChanged);
          draft.validate();
        },
        changed: texts.renderChanged,
        present: dependencies.present ? (project, signal, current) => dependencies.present!(project, at, signal, current) : undefined,
        onReady: () => {
          props.invalidate();
          setStatus(texts.ready);
        },
        onInvalid: () => props.invalidate(),
      });
      renderTask = createFrameTask<HandleDraft>({
        admit: (draft) => draft.validate(),
        run: render,
        onError: (error) => setStatus(message(error)),
        requestFrame: dependencies.requestFrame,
        cancelFrame: dependencies.cancelFrame,
      });
      if (props.canvas) {
        controller = createHandleController(member.controller, {
          canvas: props.canvas,
          state: inputs,
          view: props.view,
          foreground,
          preview: (draft) => showDraft(draft),
          active: (running) => {
            state.dragging = running;
            update();
          },
          error: (error) => setStatus(message(error)),
          publish: (chosen, point, gestureCheck) => props.publish(chosen as P, point, gestureCheck),
          ...(form ? { publishAligned: (chosen: HandlePick, point: DocumentPoint, gestureCheck: () => void) => props.publish(chosen as P, point, gestureCheck, 'aligned') } : {}),
          requestFrame: dependencies.requestFrame,
          cancelFrame: dependencies.cancelFrame,
        });
      }
      props.connect(hooks);
      try {
        const listing = capture();
        try {
          state.choices = listing.choices as C[];
        } finally {
          listing.dispose();
        }
      } catch (error) {
        state.status = message(error);
      }
      const stage = createLiveStage(snapshot, check, () => {
        foregroundReady = false;
        props.invalidate();
      });
      foregroundStage = stage;
      stage.prepare(at, check).then(
        () => {
          if (foregroundStage !== stage) return;
          foregroundReady = true;
          props.invalidate();
          update();
        },
        (error: unknown) => {
          if (foregroundStage === stage && alive) setStatus(message(error));
        },
      );
      if (state.choices.length > 0) select(0, 1);
      else if (state.status === texts.preparing) setStatus(texts.none);
      update();
    },
    unmount() {
      controller?.dispose();
      controller = undefined;
      renderTask?.dispose();
      previews?.dispose();
      previewCapture?.dispose();
      previewCapture = undefined;
      forgetHandle();
      foregroundStage?.dispose();
      foregroundStage = undefined;
      alive = false;
      props.connect(undefined);
    },
    choose,
    chooseNumber(value) {
      if (state.index < 0) return;
      select(state.index, value);
    },
    chooseRole(role) {
      state.role = role;
      if (state.index >= 0) select(state.index, state.number);
    },
    setCoupling,
    setTarget,
    setDrag: (on) => setOptIn('drag', on),
    setAuthoring: (on) => setOptIn('authoring', on),
    setAlignedDrag: (on) => setOptIn('alignedDrag', on),
    setAlignedAuthoring: (on) => setOptIn('alignedAuthoring', on),
    setRemembered(on) {
      state.remembered = on;
      if (!member.rememberedKeepsDraft) {
        revision += 1;
        discardPreview();
        return;
      }
      const draft = state.draft;
      if (draft) {
        previews?.cancel();
        renderTask?.request(draft);
      }
      props.invalidate();
      update();
    },
    preview,
    useDraftTarget,
    commit,
    discard,
    close() {
      props.close();
    },
  };
}
