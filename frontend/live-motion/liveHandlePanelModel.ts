// The state and actions of a live handle panel, apart from its view: the
// list of handles, the chosen one and its numeric target, the opt-ins,
// Preview, Use draft target, Commit and Discard, the drafts' previews and
// the stage hooks (pointer, overlay and scene) it connects while mounted.
// One implementation serves every family; a `HandlePanelMember` gives what
// differs (capture and preparation, the pick, texts, the waypoint number,
// the overlay and the reactions to Escape and the remembered-children box).
import { assertPlainData, contentStamp, freezeSnapshot } from '../base/plainData';
import type { Project } from '../document/records';
import { createFrameTask, type FrameTask } from '../presentation/frameTask';
import { createDraftPreview, type DraftPreview } from './handleDraftPreview';
import { createHandleController, type ControllerMember, type HandleCanvas, type HandleController } from './handleController';
import type {
  DocumentPoint,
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
import { screenPointOf } from './stageView';

export const HANDLE_STROKE = '#007eaa';
export const HANDLE_FILL = '#ffffff';
const HANDLE_RADIUS = 4;

/** What the main component gives a live handle panel. */
export interface LiveHandlePanelProps<P = HandlePick> {
  snapshot: Project;
  at: number;
  validate: () => void;
  publish: (pick: P, target: DocumentPoint, check: () => void) => unknown;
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
}

/** What one family gives the shared panel. */
export interface HandlePanelMember<C, P = HandlePick> {
  controller: ControllerMember;
  texts: HandlePanelTexts;
  /** The panel has a "Waypoint number" (1-based) beside the chosen owner. */
  waypointNumber: boolean;
  /** The resolve arguments of a choice (and waypoint number). */
  resolveArgs(choice: C, number: number): unknown[];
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
}

export interface HandlePanelState<C> {
  choices: C[];
  index: number;
  /** The 1-based waypoint number (waypoint families). */
  number: number;
  x: number;
  y: number;
  drag: boolean;
  authoring: boolean;
  remembered: boolean;
  dragging: boolean;
  status: string;
  draft: HandleDraft | null;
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
  setTarget(axis: 'x' | 'y', value: number): void;
  setDrag(on: boolean): void;
  setAuthoring(on: boolean): void;
  setRemembered(on: boolean): void;
  preview(): void;
  useDraftTarget(): void;
  commit(): void;
  discard(): void;
  close(): void;
  readonly hooks: LiveHandleStageHooks;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createHandlePanelModel<C, P = HandlePick>(
  member: HandlePanelMember<C, P>,
  props: LiveHandlePanelProps<P>,
  changed: () => void,
  dependencies: HandlePanelDependencies,
): HandlePanelModel<C> {
  const { snapshot, at } = props;
  const { texts } = member;
  const state: HandlePanelState<C> = {
    choices: [],
    index: -1,
    number: 1,
    x: Number.NaN,
    y: Number.NaN,
    drag: false,
    authoring: false,
    remembered: false,
    dragging: false,
    status: texts.preparing,
    draft: null,
  };
  let alive = false;
  let revision = 0;
  let policy = 0;
  let authoringPolicy = 0;
  let pick: P | null = null;
  let handle: LiveHandle | null = null;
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

  /** The inputs the controller reads at every check. */
  const inputs = () => ({
    context,
    pick: pick ?? Object.freeze({}),
    target,
    revision,
    enabled: state.drag && pick !== null,
    policy,
    [member.controller.family.authoringKeys[0]]: state.authoring,
    [member.controller.family.authoringKeys[1]]: authoringPolicy,
    preview: state.draft,
  });

  const showDraft = (draft: HandleDraft | null) => {
    state.draft = draft;
    renderTask?.cancel();
    previews?.cancel();
    if (draft) renderTask?.request(draft);
    props.invalidate();
    update();
  };

  const discardPreview = () => {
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
    pick = null;
  };

  /** The numeric inputs for Preview and Commit, with their check. */
  const numericInputs = () => {
    if (!pick || !handle || !Number.isFinite(state.x) || !Number.isFinite(state.y)) throw new Error(texts.inputsMissing);
    const read = { pick, handle, index: state.index, number: state.number, target: { x: state.x, y: state.y }, revision };
    const inputCheck = () => {
      check();
      if (
        revision !== read.revision ||
        pick !== read.pick ||
        handle !== read.handle ||
        state.index !== read.index ||
        state.number !== read.number ||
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

  /** Resolves the chosen owner (and waypoint number) through a new kept capture and shows its point. */
  function select(index: number, number: number): void {
    revision += 1;
    discardPreview();
    forgetHandle();
    state.x = Number.NaN;
    state.y = Number.NaN;
    target = { x: Number.NaN, y: Number.NaN };
    try {
      const choice = state.choices[index];
      if (!choice) throw new Error(texts.badChoice);
      state.index = index;
      state.number = number;
      if (member.waypointNumber && (!Number.isSafeInteger(number) || number < 1)) throw new Error('Enter a whole waypoint number starting at 1.');
      const kept = capture();
      held = kept;
      handle = kept.resolve(...member.resolveArgs(choice, number));
      check();
      pick = member.pickOf(handle);
      state.x = handle.point.x;
      state.y = handle.point.y;
      target = { x: state.x, y: state.y };
      state.status = texts.selected;
    } catch (error) {
      forgetHandle();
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
    try {
      const read = numericInputs();
      const fresh = capture();
      previewCapture = fresh;
      const owner = fresh.resolve(...member.resolveArgs(state.choices[read.index], read.number));
      const candidate = freezeSnapshot(member.controller.prepare([{ owner, target: { x: read.target.x, y: read.target.y } }], { validate: read.check }, false));
      const stamp = contentStamp(candidate);
      const draft: HandleDraft = Object.freeze({
        project: candidate,
        owner,
        target: Object.freeze({ ...read.target }),
        validate: () => {
          read.check();
          fresh.assertCurrent();
          assertPlainData(candidate);
          if (contentStamp(candidate) !== stamp) throw new Error(texts.previewChanged);
        },
      });
      draft.validate();
      showDraft(draft);
    } catch (error) {
      previewCapture?.dispose();
      previewCapture = undefined;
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
      props.publish(read.pick, read.target, read.check);
    } catch (error) {
      setStatus(message(error));
    }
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
          const control = local(handle.point);
          if (foot) {
            const start = local(foot);
            context2d.beginPath();
            context2d.moveTo(start.x, start.y);
            context2d.lineTo(control.x, control.y);
            context2d.stroke();
          }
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
    setTarget,
    setDrag(on) {
      state.drag = on;
      policy += 1;
      controller?.changed();
      props.invalidate();
      update();
    },
    setAuthoring(on) {
      state.authoring = on;
      authoringPolicy += 1;
      controller?.changed();
      props.invalidate();
      update();
    },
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
