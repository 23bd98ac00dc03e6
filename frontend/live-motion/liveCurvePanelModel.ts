// The live curve panel's state and actions, apart from its view: the list of
// cubic controls, the chosen control and its numeric target, the opt-ins,
// Preview, Use curve draft target, Commit and Discard, the drafts' previews
// and the stage hooks (pointer, overlay and scene) it connects while mounted.
import { assertPlainData, contentStamp, freezeSnapshot } from '../base/plainData';
import type { Project } from '../document/records';
import { createFrameTask, type FrameTask } from '../presentation/frameTask';
import { createDraftPreview, type DraftPreview } from './handleDraftPreview';
import type { HandleCanvas, HandleController } from './handleController';
import { captureLiveCubic, prepareLiveCubicControls, type LiveCubicChoice, type LiveCubicHandle } from './liveCubic';
import { createLiveCurveController } from './liveCurveController';
import type { CurvePick, DocumentPoint, HandleDraft, HandlePointerEvent, LiveHandleCapture, LiveHandleContext, LiveHandleStageHooks, StageViewBase } from './liveHandleTypes';
import { createLiveStage, type LiveStage } from './liveStage';
import { screenPointOf } from './stageView';

export const HANDLE_STROKE = '#007eaa';
export const HANDLE_FILL = '#ffffff';
const HANDLE_RADIUS = 4;

/** What the main component gives a live handle panel. */
export interface LiveHandlePanelProps {
  snapshot: Project;
  at: number;
  validate: () => void;
  publish: (pick: CurvePick, target: DocumentPoint, check: () => void) => unknown;
  canvas: (HandleCanvas & { width?: number; height?: number }) | null;
  view: () => StageViewBase;
  close: () => void;
  connect: (hooks: LiveHandleStageHooks | undefined) => void;
  invalidate: () => void;
}

export interface LiveCurvePanelState {
  choices: LiveCubicChoice[];
  index: number;
  x: number;
  y: number;
  drag: boolean;
  authoring: boolean;
  remembered: boolean;
  dragging: boolean;
  status: string;
  draft: HandleDraft | null;
}

export interface LiveCurvePanelDependencies {
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  /** The frame's plain document with remembered child timelines evaluated. */
  present?: (project: Project, at: number, signal: AbortSignal, check: () => void) => Promise<Project>;
}

export interface LiveCurvePanelModel {
  readonly state: Readonly<LiveCurvePanelState>;
  mount(): void;
  unmount(): void;
  choose(value: string): void;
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

/** A frozen candidate of a numeric preview with its stamp check. */
function prepareCandidate(owner: LiveCubicHandle, target: DocumentPoint, inputCheck: () => void) {
  const candidate = freezeSnapshot(prepareLiveCubicControls([{ owner, target: { x: target.x, y: target.y } }], { validate: inputCheck }));
  const stamp = contentStamp(candidate);
  return {
    candidate,
    assertUnchanged() {
      assertPlainData(candidate);
      if (contentStamp(candidate) !== stamp) throw new Error('Live curve preview candidate changed.');
    },
  };
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The item's position in the role's key: the foot of the control's line on the stage. */
function controlOrigin(project: Project, pick: CurvePick): DocumentPoint | undefined {
  const layer = project.layers.find((candidate) => candidate.id === pick.layerId);
  const span = layer?.liveMotionSpans?.find((candidate) => candidate.id === pick.spanId);
  if (!layer || !span) return undefined;
  const frame = pick.role === 'start' ? span.start : span.end;
  const shape = layer.keys.find((key) => key.frame === frame)?.shapes.find((candidate) => candidate.id === pick.shapeId);
  return shape ? { x: shape.x, y: shape.y } : undefined;
}

export function createLiveCurvePanelModel(props: LiveHandlePanelProps, changed: () => void, dependencies: LiveCurvePanelDependencies): LiveCurvePanelModel {
  const { snapshot, at } = props;
  const state: LiveCurvePanelState = {
    choices: [],
    index: -1,
    x: Number.NaN,
    y: Number.NaN,
    drag: false,
    authoring: false,
    remembered: false,
    dragging: false,
    status: 'Preparing original curve handles…',
    draft: null,
  };
  let alive = false;
  let revision = 0;
  let policy = 0;
  let authoringPolicy = 0;
  let pick: CurvePick | null = null;
  let handle: LiveCubicHandle | null = null;
  let held: LiveHandleCapture | undefined;
  let previewCapture: LiveHandleCapture | undefined;
  let target = { x: Number.NaN, y: Number.NaN };
  let foregroundStage: LiveStage | undefined;
  let foregroundReady = false;
  let controller: HandleController | undefined;
  let renderTask: FrameTask<HandleDraft> | undefined;
  let previews: DraftPreview | undefined;

  const update = () => {
    if (alive) changed();
  };
  const setStatus = (text: string) => {
    state.status = text;
    update();
  };
  const check = () => {
    if (!alive) throw new Error('Live curve numeric inputs changed.');
    props.validate();
  };
  const context: LiveHandleContext = {
    readSource: () => {
      check();
      return { project: snapshot, revision: 0, frame: at };
    },
    validate: check,
  };

  /** The inputs the controller reads at every check. */
  const inputs = () => ({
    context,
    pick: pick ?? Object.freeze({ layerId: '', spanId: '', shapeId: '', role: 'start' }),
    target,
    revision,
    enabled: state.drag && pick !== null,
    policy,
    authoring: state.authoring,
    authoringPolicy,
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
    if (!pick || !handle || !Number.isFinite(state.x) || !Number.isFinite(state.y)) throw new Error('Enter finite document X and Y.');
    const read = { pick, target: { x: state.x, y: state.y }, revision };
    const inputCheck = () => {
      check();
      if (revision !== read.revision || pick !== read.pick || state.x !== read.target.x || state.y !== read.target.y) throw new Error('Live curve numeric inputs changed.');
    };
    return { ...read, check: inputCheck };
  };

  const foreground = (owner: { layerId: unknown; shapeIds: readonly string[] }, point: DocumentPoint) => {
    if (!foregroundStage || !foregroundReady) return false;
    const hit = foregroundStage.foregroundIdentity(at, point, 0);
    return hit === null || (hit.layerId === owner.layerId && owner.shapeIds.includes(hit.shapeId));
  };

  function choose(value: string): void {
    revision += 1;
    discardPreview();
    forgetHandle();
    state.x = Number.NaN;
    state.y = Number.NaN;
    target = { x: Number.NaN, y: Number.NaN };
    try {
      const index = /^(0|[1-9]\d*)$/.test(value) ? Number(value) : -1;
      const choice = state.choices[index];
      if (!choice) throw new Error('Choose an original live curve control.');
      state.index = index;
      const capture = captureLiveCubic(context.readSource);
      held = capture;
      handle = capture.resolve(choice.layerId, choice.spanId, choice.shapeId, choice.role);
      check();
      pick = Object.freeze({ layerId: handle.layerId, spanId: handle.spanId, shapeId: handle.shapeId, role: handle.role });
      state.x = handle.point.x;
      state.y = handle.point.y;
      target = { x: state.x, y: state.y };
      state.status = 'Original control selected. Dragging and authoring on release are separate opt-ins.';
    } catch (error) {
      forgetHandle();
      state.status = message(error);
    }
    props.invalidate();
    update();
  }

  function setTarget(axis: 'x' | 'y', value: number): void {
    state[axis] = value;
    target = { x: state.x, y: state.y };
    revision += 1;
    discardPreview();
    setStatus('Numeric target changed. Preview or Commit prepares it freshly.');
  }

  function preview(): void {
    if (state.dragging) return;
    controller?.cancel();
    discardPreview();
    try {
      const read = numericInputs();
      const capture = captureLiveCubic(context.readSource);
      previewCapture = capture;
      const owner = capture.resolve(read.pick.layerId, read.pick.spanId, read.pick.shapeId, read.pick.role);
      const project = prepareCandidate(owner, read.target, read.check);
      const draft: HandleDraft = Object.freeze({
        project: project.candidate,
        owner,
        target: Object.freeze({ ...read.target }),
        validate: () => {
          read.check();
          capture.assertCurrent();
          project.assertUnchanged();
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
      if (state.draft !== draft) throw new Error('Curve draft changed.');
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

  const hooks: LiveHandleStageHooks = {
    down: (event: HandlePointerEvent) => controller?.down(event) ?? false,
    move: (event: HandlePointerEvent) => controller?.move(event),
    up: (event: HandlePointerEvent) => controller?.up(event),
    cancel: () => controller?.cancel(),
    handles(context2d) {
      try {
        if (!pick || !handle || !foregroundStage || !foregroundReady || !props.canvas) return;
        check();
        held?.assertCurrent();
        foregroundStage.check(at);
        const base = props.view();
        const box = props.canvas.getBoundingClientRect();
        const view = { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
        const local = (point: DocumentPoint) => {
          const screen = screenPointOf(view, point);
          return { x: screen.x - box.left, y: screen.y - box.top };
        };
        const origin = controlOrigin(snapshot, pick);
        if (!origin) return;
        context2d.save();
        try {
          context2d.setTransform(base.width / box.width, 0, 0, base.height / box.height, 0, 0);
          context2d.lineWidth = 1.5;
          context2d.strokeStyle = HANDLE_STROKE;
          const foot = local(origin);
          const control = local(handle.point);
          context2d.beginPath();
          context2d.moveTo(foot.x, foot.y);
          context2d.lineTo(control.x, control.y);
          context2d.stroke();
          context2d.beginPath();
          context2d.arc(control.x, control.y, HANDLE_RADIUS, 0, 2 * Math.PI);
          context2d.fillStyle = HANDLE_FILL;
          context2d.fill();
          context2d.stroke();
          if (state.draft) {
            const moved = local(state.draft.target);
            context2d.beginPath();
            context2d.arc(moved.x, moved.y, HANDLE_RADIUS, 0, 2 * Math.PI);
            context2d.fillStyle = HANDLE_STROKE;
            context2d.fill();
          }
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

  return {
    state,
    hooks,
    mount() {
      alive = true;
      previews = createDraftPreview({
        at,
        check: (draft) => {
          check();
          if (state.draft !== draft) throw new Error('Live curve render changed.');
          draft.validate();
        },
        changed: 'Live curve render changed.',
        present: dependencies.present ? (project, signal, current) => dependencies.present!(project, at, signal, current) : undefined,
        onReady: () => {
          props.invalidate();
          setStatus('Unapplied live curve preview. Use numeric Commit to author it.');
        },
        onInvalid: () => props.invalidate(),
      });
      const rendering = createFrameTask<HandleDraft>({
        admit: (draft) => draft.validate(),
        run: (draft, isCurrent) => {
          const remembered = state.remembered;
          previews!.prepare(draft, remembered).catch((error: unknown) => {
            if (isCurrent() && state.draft === draft && state.remembered === remembered) setStatus(message(error));
          });
        },
        onError: (error) => setStatus(message(error)),
        requestFrame: dependencies.requestFrame,
        cancelFrame: dependencies.cancelFrame,
      });
      renderTask = rendering;
      if (props.canvas) {
        controller = createLiveCurveController({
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
          publish: (chosen, point, gestureCheck) => props.publish(chosen as unknown as CurvePick, point, gestureCheck),
          requestFrame: dependencies.requestFrame,
          cancelFrame: dependencies.cancelFrame,
        });
      }
      props.connect(hooks);
      try {
        const capture = captureLiveCubic(context.readSource);
        try {
          state.choices = capture.choices;
        } finally {
          capture.dispose();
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
      if (state.choices.length > 0) choose('0');
      else if (state.status === 'Preparing original curve handles…') setStatus('No original single-cubic controls on visible unlocked tracks at this frame.');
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
      revision += 1;
      discardPreview();
    },
    preview,
    useDraftTarget,
    commit,
    discard() {
      discardPreview();
      setStatus('Curve preview discarded. Numeric inputs remain.');
    },
    close() {
      props.close();
    },
  };
}
