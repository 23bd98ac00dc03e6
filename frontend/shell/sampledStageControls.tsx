// The sampled motion stage wired into the editor window, in one module: the
// stage's controls, the live route controls that show its panel, the sampled
// selection set and its whole-track trajectories, the single-unit pose, point
// and route commands, and the handle drags. Each section makes its part once
// per window and the parts reach one another through these accessors.
import { computed, effect, type ReadonlySignal, signal, type Signal, untracked } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import type { Point, Project } from '../document/records';
import { createSampledStageControls, type SampledStageControls } from '../live-motion/sampledStageState';
import { SampledStagePanel } from '../live-motion/SampledStagePanel';
import { ArtworkPrefixCache } from '../stage/artworkPrefixCache';
import { type EditingStage, viewMatrixOf } from '../stage/editingStage';
import { drawShapeOutline } from '../stage/overlayPainter';
import { drawShape } from '../stage/renderShape';
import type { StageRoute } from '../tools/stagePointerRouter';
import { activatePanel } from './panelLayout';
import { shellPlayback } from './playback';
import { shortcutActionForEvent } from './shortcuts';
import { createSampledRouteCommands, openRouteEdit, routeDraftValue, type SampledRouteCommands, savedRouteMarker } from '../live-motion/sampledRouteCommands';
import { HANDLE_LINE_WIDTH, HANDLE_OUTLINE, type HandleMark, pointMarks, poseHandleMarks, routeMarkerMarks } from '../live-motion/sampledHandleMarks';
import { editorBusy, type ShellState, stageGesture, type WindowMotionControls } from './shellState';
import { shellStageTools } from './stageTools';
import { useEffect, useRef } from 'preact/hooks';
import { clearNotice, setStatus, showNotice } from '../document/editorView';
import { liveCurveModeAvailable } from '../live-motion/liveCurveModes';
import type { LiveCurveMode, LiveCurveSession, LiveHandleStageHooks, StageViewBase } from '../live-motion/liveHandleTypes';
import type { HandlePanelResume } from '../live-motion/handlePanelTypes';
import { liveCurveFamilies } from '../live-motion/liveCurveFamilies';
import { createLiveCurveControls, type LiveCurveControls } from '../live-motion/liveCurvePublication';
import { clockTopologyStamp } from '../live-motion/liveHandleCapture';
import { selectFrames } from '../timeline/timelineState';
import { shellStageView } from './DocumentSettingsPanel';
import { restoreEditorFocus } from './dialogs';
import { usePropertyPanel } from './PropertiesSidebar';
import type { StageView } from '../motion/sampledStageView';
import { publishSampledSelection, type SampledPublicationEditor } from '../live-motion/sampledPosePublication';
import { createSelectionMoveController, createSelectionRotationController, createSelectionScaleController, createSelectionSkewController, type SelectionController, type SelectionControllerState, type SelectionDrafts, type SelectionMode, type SelectionResolution, topmostSampledArtwork } from '../motion/selectionControllers';
import { createSelectionSet, type SelectionSet } from '../live-motion/selectionSet';
import { SelectionSetPanel } from '../live-motion/SelectionSetPanel';
import { canvasPointOf, rotationHandles, scaleHandles, skewHandles } from '../motion/selectionSetHandles';
import { selectTracksAcrossLayers } from './stageSelection';
import { createPanelTrajectoryDrag, createSampledTrajectoryPanel, type SampledTrajectoryPanel } from '../live-motion/sampledTrajectoryPanel';
import type { TrajectoryPanel } from '../motion/trajectoryPanel';
import { cubicControlCircles } from '../motion/selectionTrajectoryRoutes';
import { SampledTrajectoryPanel as TrajectoryPanelView } from '../live-motion/SampledTrajectoryPanel';
import type { SampledChoice, SampledStageSample } from '../motion/sampledCapture';
import { sampledGroupMembers } from '../motion/sampledUnits';
import type { TrajectoryDrag } from '../motion/sampledTrajectoryDrag';
import { createSampledPoseCommands, type SampledPoseCommands, type SampledPoseHost, type SampledPoseKind } from '../live-motion/sampledPoseCommands';
import { prepareSampledStage } from '../live-motion/sampledStage';
import { SampledUnitControls } from '../live-motion/SampledUnitControls';
import { createSampledPointCommands, SAMPLED_POINT_ORDER, type SampledPointCommands } from '../live-motion/sampledPointCommands';
import { SampledPointControls } from '../live-motion/SampledPointControls';
import { SampledRouteControls } from '../live-motion/SampledRouteControls';
import { AUTHOR_GROUP_LABEL, createSampledHandleGestures, DRAG_HINTS, GROUP_DRAG_HINT, GROUP_DRAG_LABELS, ROOT_DRAG_LABELS, type SampledHandleGestures, type SampledPointer, type SampledSetRow } from '../live-motion/sampledHandleGestures';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { playbackExclusion } from './editorMode';

// ----------------------------------------------------------------------- sampled motion stage

// The editor window's sampled motion stage: its controls made from the
// window's state, the Control menu toggle, the stage hooks that draw the
// generated poses in place of the authored artwork and keep stage presses
// away from the authored tools, Escape, and the panel in the tween controls
// section.

/** Playback or timeline sound runs in the window; the sampled stage and its commands hold still then. */
export const playing = (shell: ShellState) => shell.mode.excludes(playbackExclusion).value;

/** The marker of the open route or pivot selection while its drag is on, at its saved and proposed positions. */
function paintRouteMarker(shell: ShellState, context: CanvasRenderingContext2D, pixel: number): void {
  const routes = shellSampledRouteCommands(shell);
  const edit = openRouteEdit(routes);
  if (edit === null || !routes.options.peek()[edit].drag) return;
  const marker = savedRouteMarker(routes, edit);
  if (marker === null) return;
  // The drag's current value, else the shown proposal's (the drafts hold it while it stands), else the saved one.
  const part = shellSampledHandles(shell).gesture.peek()?.part;
  const proposal = routes.proposal.peek();
  const proposed = part?.kind === 'route' && part.edit === edit ? part.value : proposal?.edit === edit ? routeDraftValue(routes, edit) : null;
  paintHandleMarks(context, routeMarkerMarks(marker, proposed), pixel);
}

/** What the stage canvas holds beneath the sampled artwork: its pixel size, the view transform and the document's page. */
function canvasKey(context: CanvasRenderingContext2D, project: Project): string {
  const { a, b, c, d, e, f } = context.getTransform();
  return JSON.stringify([context.canvas.width, context.canvas.height, a, b, c, d, e, f, project.width, project.height, project.background]);
}

/** The outline of the picked unit. */
const PICK_OUTLINE = '#1284c4';

declare module './shellState' {
  interface WindowMotionControls {
    /** The sampled motion stage's controls. */
    sampledStage?: SampledStageControls;
    /** The live route controls and what their open panel connected. */
    liveCurves?: ShellLiveControls;
    /** "Select multiple units" on the sampled stage and its gesture controllers. */
    selectionSet?: ShellSelectionSet;
    /** The whole-track trajectories panel of the sampled stage. */
    trajectories?: SampledTrajectoryPanel;
    /** The running drag of a trajectory's control circle. */
    trajectoryDrag?: TrajectoryDrag;
    poseCommands?: SampledPoseCommands;
    pointCommands?: SampledPointCommands;
    routeCommands?: SampledRouteCommands;
    /** The handle drags of the sampled stage and the stage they are connected to. */
    handles?: InstalledHandles;
  }
}

/** Whether the stage's controls wait: another edit holds the editor, the movie plays or a handle drag is open. */
const sampledControlsHeld = (shell: ShellState) => editorBusy(shell, { allowSampledStage: true }) || playing(shell) || shellSampledStage(shell).handleSessionOpen.value;

/** The window's one entry under `key`, made by `make` the first time it is asked for. */
function windowMotionEntry<K extends keyof WindowMotionControls>(shell: ShellState, key: K, make: () => NonNullable<WindowMotionControls[K]>): NonNullable<WindowMotionControls[K]> {
  const held = shell.window.motion[key];
  if (held) return held;
  const made = make();
  shell.window.motion[key] = made;
  return made;
}

/** Chooses the Select tool, or at least shows it chosen when the stage tools refuse the switch. */
function chooseSelectTool(shell: ShellState): void {
  if (!shellStageTools(shell).chooseTool('select')) shell.tools.tool.value = 'select';
}

/** The window's notice line as a host shows errors and clears them. */
function noticeHost(shell: ShellState): { showError(error: unknown): void; clearError(): void } {
  return {
    showError: (error) => showNotice(shell.current.value, error instanceof Error ? error : new Error(String(error))),
    clearError: () => clearNotice(shell.current.value),
  };
}

/** The editor as the sampled stage's publications see it; tracks on several layers are selected together with selection across visible layers. */
function publicationEditor(shell: ShellState, stage: SampledStageControls): SampledPublicationEditor {
  return {
    store: () => shell.current.value,
    selectionSetOpen: () => stage.options.peek().multiple,
    leaveSampledStage: () => void (stage.shown.peek() && stage.toggleSampledMotionStage()),
    chooseSelectTool: () => chooseSelectTool(shell),
    selectAcrossLayers: (tracks) => selectTracksAcrossLayers(shell, tracks),
    clearError: () => clearNotice(shell.current.value),
  };
}

export function shellSampledStage(shell: ShellState): SampledStageControls {
  return windowMotionEntry(shell, 'sampledStage', () =>
    createSampledStageControls({
      store: () => shell.current.value,
      shown: shell.mode.session('sampledStage'),
      setShown: (shown) => shell.mode.setSession('sampledStage', shown),
      busy: () => editorBusy(shell, { allowSampledStage: true }),
      playing: () => playing(shell),
      gesture: () => stageGesture(shell),
      stopPlayback: () => shellPlayback(shell).stop(),
    }),
  );
}

/** The Control menu's "Show sampled motion on stage" / "Return to authored stage": the panel comes to the front when the stage shows. */
export function toggleSampledMotionStage(shell: ShellState): void {
  const stage = shellSampledStage(shell);
  if (!stage.toggleSampledMotionStage() || !stage.shown.peek()) return;
  const layout = shell.layout.value;
  shell.layout.value = { ...activatePanel(layout, 'live'), hidden: layout.hidden.filter((id) => id !== 'live'), sidebarVisible: true, sidebarCollapsed: false };
}

/** The menu entry is disabled while work holds the editor; once shown, only an operation keeps it from leaving. */
export function sampledStageEntryDisabled(shell: ShellState): boolean {
  return shell.mode.session('sampledStage').value ? shell.current.value.state.busy.value !== '' : editorBusy(shell);
}

/** Keeps the window's sampled stage in step with the editor. */
export function installSampledStage(shell: ShellState): () => void {
  const stopStage = shellSampledStage(shell).install();
  const stopPose = installSampledPoseCommands(shell);
  const stopRoutes = installSampledRouteCommands(shell);
  const stopTrajectories = installSampledTrajectories(shell);
  const stopPoint = installSampledPointCommands(shell);
  const stopHandles = installSampledHandles(shell);
  const stopSet = installSelectionSet(shell);
  return () => {
    stopSet();
    stopHandles();
    stopPoint();
    stopTrajectories();
    stopRoutes();
    stopPose();
    stopStage();
  };
}

/** The file commands whose keys still work while the sampled stage's canvas has focus. */
const FILE_KEYS = new Set(['save', 'saveAs', 'open']);

const plainKey = (event: KeyboardEvent) => !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;

/** Drops the picked unit's standing pose, route or point proposal; answers whether one stood. */
function discardUnitProposal(shell: ShellState): boolean {
  const pose = shellSampledPoseCommands(shell);
  const routes = shellSampledRouteCommands(shell);
  const points = shellSampledPointCommands(shell);
  if (pose.proposal.peek() === null && routes.proposal.peek() === null && points.proposal.peek() === null) return false;
  pose.discardProposal();
  routes.discardProposal();
  for (const twin of Object.values(points.twins)) twin.discardProposal();
  return true;
}

/**
 * Keys on the shown stage. Escape ends a drag of the selection set, else clears the picked unit's standing proposal,
 * else cancels the open handle drag, else returns to the authored stage. While the stage's canvas has focus every
 * other key is swallowed, so no tool or command acts on the authored document behind it; saving, opening and Tab stay.
 */
export function sampledStageKeyDown(shell: ShellState, event: KeyboardEvent): boolean {
  const stage = shell.window.motion.sampledStage;
  if (!stage || !stage.shown.peek()) return false;
  const target = event.target instanceof Element ? event.target : null;
  if (event.key !== 'Escape' || !plainKey(event)) {
    // Tab still moves the focus on, so the keyboard can always leave the canvas.
    if (!sampledCanvasFocused(shell, target) || event.key === 'Tab' || FILE_KEYS.has(shortcutActionForEvent(event, shell.shortcuts.value) ?? '')) return false;
    event.preventDefault();
    return true;
  }
  if (target?.matches('textarea, select, [contenteditable=""], [contenteditable="true"], [role="textbox"], input:not([type="checkbox"]):not([type="radio"])')) return false;
  event.preventDefault();
  if (cancelSampledTrajectoryDrag(shell) || cancelSelectionGesture(shell)) return true;
  if (!stage.options.peek().multiple && discardUnitProposal(shell)) return true;
  if (stage.handleSessionOpen.peek()) stage.cancelHandleSession();
  else stage.toggleSampledMotionStage();
  return true;
}

/** Connects the mounted stage: the generated poses replace the artwork, and stage presses go to the sampled route. */
export function installSampledStageView(shell: ShellState, editing: EditingStage): () => void {
  const stage = shellSampledStage(shell);
  const tools = shellStageTools(shell);
  // While the stage shows, presses never reach the authored tools: they go to the press table of the picked unit's
  // handles. With "Select multiple units" on, its rows are the circles of whole-track trajectories while those are
  // edited, else the selection set's controllers.
  const trajectories = installSampledTrajectoryDrag(shell, editing);
  const selection = mountSelectionControllers(shell, editing);
  const set = shellSelectionSet(shell);
  const handles = connectSampledHandles(shell, editing, () => (set.trajectories.peek() ? [trajectories.drag] : selection.controllers()));
  const route: StageRoute = {
    active: () => stage.shown.peek(),
    down: (event) => handles.down(event),
    move: (event) => {
      handles.move(event);
      return true;
    },
    up: (event) => {
      handles.up(event);
      return true;
    },
    cancel: () => {
      handles.cancel();
      stage.cancelHandleSession();
    },
  };
  tools.hooks.sampled = route;
  // A previewed pose redraws from the kept pixels of the artwork beneath its first changed shape.
  const artwork = new ArtworkPrefixCache();
  const paint = {
    scene(context: CanvasRenderingContext2D, pixel: number): boolean {
      const shown = stage.presentation.peek();
      if (shown === null) return false;
      const project: Project = shell.current.peek().state.document.peek();
      const repaint = () => editing.requestRepaint();
      // A standing proposal is drawn instead of the sampled poses: with "Select multiple units" on, the
      // trajectories' proposal while they are edited, else the selection set's.
      const multiple = stage.options.peek().multiple;
      const routes = shellSampledRouteCommands(shell);
      const edited = multiple && set.trajectories.peek();
      const single =
        shellSampledHandles(shell).pose.peek() ??
        (routes.proposal.peek() ?? shellSampledPoseCommands(shell).proposal.peek() ?? shellSampledPointCommands(shell).proposal.peek())?.pose;
      const proposed = !multiple ? single : edited ? sampledTrajectoryProposal(shell) : set.proposal.peek()?.sample;
      const rendered = proposed?.rendered ?? shown.rendered;
      artwork.draw(context, canvasKey(context, project), shown.rendered, rendered, (shape, ready) => drawShape(context, shape, project.assets, ready), repaint);
      if (edited) paintSampledTrajectoryCircles(shell, context, pixel);
      if (!multiple) paintRouteMarker(shell, context, pixel);
      const pick = stage.pick.peek();
      if (pick) {
        const ids = new Set(pick.shapeIds ?? [pick.shapeId]);
        const key = shown.scene.find((item) => item.layerId === pick.layerId)?.key.shapes ?? [];
        for (const shape of key) if (ids.has(shape.id)) drawShapeOutline(context, shape, PICK_OUTLINE, 2 * pixel, project.assets, repaint);
      }
      if (!multiple) paintSampledPoint(shell, context, pixel);
      return true;
    },
    handles(context: CanvasRenderingContext2D) {
      if (!stage.options.peek().multiple) handles.handles(context);
      else selection.handles(context);
    },
  };
  // A new hooks record for every presentation repaints the stage with it.
  const stopPaint = stage.presentation.subscribe((shown) => {
    editing.view.sampledControls.value = shown === null ? null : { ...paint };
  });
  const stopPick = stage.pick.subscribe(() => editing.requestRepaint());
  const stopProposal = shellSampledPoseCommands(shell).proposal.subscribe(() => editing.requestRepaint());
  const stopRoutes = effect(() => {
    const routes = shellSampledRouteCommands(shell);
    void [routes.proposal.value, routes.waypoint.value, routes.cubic.value, routes.pivot.value, routes.waypointDrafts.value, routes.cubicDrafts.value, routes.pivotDrafts.value, routes.control.value, routes.options.value];
    editing.requestRepaint();
  });
  const stopTrajectories = watchSampledTrajectories(shell, () => editing.requestRepaint());
  const stopPointProposal = watchSampledPoints(shell, () => editing.requestRepaint());
  const stopSet = [set.proposal, set.resolution, set.drafts, set.mode, set.trajectories].map((source) => (source as ReadonlySignal<unknown>).subscribe(() => editing.requestRepaint()));
  return () => {
    artwork.clear();
    handles.dispose();
    for (const stop of stopSet) stop();
    selection.dispose();
    stopTrajectories();
    trajectories.dispose();
    stopPaint();
    stopPick();
    stopProposal();
    stopPointProposal();
    stopRoutes();
    editing.view.sampledControls.value = null;
    if (tools.hooks.sampled === route) tools.hooks.sampled = undefined;
  };
}

/** The panel while the stage shows, in the tween controls section. */
export function SampledStageSection({ shell, unitControls, setControls }: { shell: ShellState; unitControls?: ComponentChildren; setControls?: ComponentChildren }) {
  const stage = shellSampledStage(shell);
  if (!stage.shown.value) return null;
  const state = shell.current.value.state;
  return (
    <SampledStagePanel
      stage={stage}
      frame={state.frame.value}
      layers={state.document.value.layers}
      busy={editorBusy(shell, { allowSampledStage: true })}
      unitControls={unitControls}
      setControls={setControls}
    />
  );
}

// ------------------------------------------------------------------------ live route controls

// The editor's live route controls: the one open `LiveCurveSession` of a
// window, the "TWEEN CONTROLS" section that shows its panel, the stage
// hooks that route pointer events, Escape and painting to that panel, and
// the watchers that close the controls when the editor moves under them.

interface ShellLiveControls {
  controls: LiveCurveControls;
  /** The handlers the open panel connected, or undefined. */
  handlers: Signal<LiveHandleStageHooks | undefined>;
  /** The mounted editing stage. */
  stage: Signal<EditingStage | null>;
  /** Where the focus goes back when the controls close. */
  origin: HTMLElement | null;
  /** The settings the panel of the controls with this id takes up: those of the panel a drag's commit closed. */
  resume: { id: number; kept: HandlePanelResume } | null;
  /** A drag's publication runs whose commit opens the controls again: their closing keeps the focus. */
  reopening: boolean;
}

export function shellLiveCurves(shell: ShellState): ShellLiveControls {
  return windowMotionEntry(shell, 'liveCurves', () => {
    const controls = createLiveCurveControls({
      store: () => shell.current.value,
      busy: () => editorBusy(shell, { allowLiveControls: true }),
      commandMode: () => shell.dialog.value,
      tool: () => shell.tools.tool.value,
      chooseSelectTool: () => chooseSelectTool(shell),
      closeMenu: () => void (shell.openMenu.value = null),
      clearFrameRange: () => selectFrames(shell.current.value, null),
      family: (mode) => liveCurveFamilies[mode],
      clockTopology: clockTopologyStamp,
      ...noticeHost(shell),
    });
    return { controls, handlers: signal(undefined), stage: signal(null), origin: null, resume: null, reopening: false };
  });
}

/** Whether the Control menu entry of the mode is disabled: the editor is busy, its family is absent or no live span fits it. */
export function liveCurveEntryDisabled(shell: ShellState, mode: LiveCurveMode): boolean {
  const state = shell.current.value.state;
  return editorBusy(shell) || liveCurveFamilies[mode] === undefined || !liveCurveModeAvailable(mode, state.document.value, state.frame.value);
}

/** Opens the controls of the mode from a command; the focus returns to `origin` when they close. */
export function publishLiveCurve(shell: ShellState, mode: LiveCurveMode = 'root', origin: HTMLElement | null = null): void {
  const live = shellLiveCurves(shell);
  live.controls.publishLiveCurve(mode);
  if (live.controls.session.peek() === null) return;
  live.origin = origin;
  const layout = shell.layout.value;
  shell.layout.value = { ...activatePanel(layout, 'live'), hidden: layout.hidden.filter((id) => id !== 'live'), sidebarVisible: true, sidebarCollapsed: false };
}

/**
 * Keeps the controls in step with the editor: the busy flag follows the open
 * session; frame moves, tool changes and sampled-stage switches advance the
 * counter; any change of document, frame, revision, tool, layer, selection
 * or command mode re-runs the session's check.
 */
export function installLiveCurveControls(shell: ShellState): () => void {
  const live = shellLiveCurves(shell);
  const { controls } = live;
  let previous: { frame: number; tool: string; sampled: boolean } | null = null;
  const stopFlag = effect(() => {
    const open = controls.session.value !== null;
    shell.mode.setSession('liveCurves', open);
    if (!open) live.handlers.value = undefined;
  });
  const stopWatch = effect(() => {
    const state = shell.current.value.state;
    const now = { frame: state.frame.value, tool: shell.tools.tool.value, sampled: shell.mode.session('sampledStage').value };
    void state.document.value;
    void state.revision.value;
    void state.activeLayerId.value;
    void state.selection.value;
    void shell.dialog.value;
    void controls.notice.value;
    const moved = previous !== null && (previous.frame !== now.frame || previous.tool !== now.tool || previous.sampled !== now.sampled);
    previous = now;
    if (moved && controls.session.peek() !== null) controls.advance();
    controls.revalidate();
  });
  let wasOpen = false;
  const stopFocus = effect(() => {
    const open = controls.session.value !== null;
    if (wasOpen && !open && !live.reopening) restoreEditorFocus(shell, live.origin);
    wasOpen = open;
  });
  return () => {
    stopFlag();
    stopWatch();
    stopFocus();
  };
}

/** Escape cancels the panel's gesture; other keys outside inputs, selects and buttons do nothing while the controls are open. */
export function liveCurveKeyDown(shell: ShellState, event: KeyboardEvent): boolean {
  const live = shell.window.motion.liveCurves;
  if (!live || live.controls.session.peek() === null) return false;
  const target = event.target instanceof Element ? event.target : null;
  if (event.key === 'Escape') {
    event.preventDefault();
    live.handlers.peek()?.cancel();
    return true;
  }
  if (target?.closest('input, select, button, textarea')) return false;
  event.preventDefault();
  return true;
}

/** The view a panel reads: where the document origin lies in the canvas box, the zoom and the canvas size. */
export function stageViewOf(shell: ShellState, stage: EditingStage | null): StageViewBase {
  const view = shellStageView(shell);
  const { width, height } = stage?.size() ?? { width: 0, height: 0 };
  const project = shell.current.value.state.document.value;
  const { matrix } = viewMatrixOf(view, { width, height }, project);
  return { origin: { x: matrix[4], y: matrix[5] }, zoom: view.zoom.value, width, height };
}

/** Connects the mounted stage: the pointer router's "live curve" route and the painting hooks go to the open panel. */
export function installLiveCurveStage(shell: ShellState, stage: EditingStage): () => void {
  const live = shellLiveCurves(shell);
  live.stage.value = stage;
  const tools = shellStageTools(shell);
  // Every stage press goes to the open panel, taken or not: nothing falls through to the drawing tools.
  const route: StageRoute = {
    active: () => live.controls.session.peek() !== null,
    down: (event) => void live.handlers.peek()?.down(event),
    move: (event) => {
      live.handlers.peek()?.move(event);
      return true;
    },
    up: (event) => {
      live.handlers.peek()?.up(event);
      return true;
    },
    cancel: () => live.handlers.peek()?.cancel(),
  };
  tools.hooks.liveCurve = route;
  const stopPaint = effect(() => {
    const handlers = live.handlers.value;
    stage.view.liveControls.value =
      live.controls.session.value === null
        ? null
        : {
            scene: (context, scale) => handlers?.scene(context, scale) === true,
            handles: (context) => handlers?.handles(context),
          };
  });
  return () => {
    stopPaint();
    stage.view.liveControls.value = null;
    if (tools.hooks.liveCurve === route) tools.hooks.liveCurve = undefined;
    if (live.stage.peek() === stage) live.stage.value = null;
  };
}

function OpenPanel({ shell, session }: { shell: ShellState; session: LiveCurveSession }) {
  const live = shellLiveCurves(shell);
  const Panel = liveCurveFamilies[session.mode]?.panel;
  const stage = live.stage.value;
  const alive = useRef(true);
  useEffect(() => () => {
    alive.current = false;
    if (live.controls.session.peek()?.id !== session.id) live.handlers.value = undefined;
  }, []);
  if (!Panel) return null;
  return (
    <Panel
      snapshot={session.snapshot}
      at={session.at}
      validate={session.validate}
      publish={session.publish}
      canvas={stage?.canvas ?? null}
      view={() => stageViewOf(shell, live.stage.peek())}
      close={() => {
        if (live.controls.session.peek()?.id === session.id) live.controls.close();
      }}
      connect={(handlers) => {
        if (!alive.current && handlers !== undefined) return;
        live.handlers.value = handlers;
        live.stage.peek()?.requestRepaint();
      }}
      invalidate={() => live.stage.peek()?.requestRepaint()}
      // A drag authored on release keeps the controls in view: once its commit has closed them,
      // they open again over the new document with the same settings.
      reopen={(kept) => {
        live.reopening = true;
        queueMicrotask(() => {
          live.reopening = false;
          // Still open: the publication was refused.
          if (live.controls.session.peek() !== null) return;
          // The commit's independent route line stays above the reopened controls.
          const notice = live.controls.notice.peek();
          publishLiveCurve(shell, session.mode, live.origin);
          const reopened = live.controls.session.peek();
          if (!reopened) {
            restoreEditorFocus(shell, live.origin);
            return;
          }
          live.resume = { id: reopened.id, kept };
          if (notice) live.controls.notice.value = notice;
        });
      }}
      resume={live.resume?.id === session.id ? live.resume.kept : undefined}
      independent={session.mode === 'independentGroup' ? true : undefined}
    />
  );
}

function LiveSection({ shell }: { shell: ShellState }) {
  const { controls } = shellLiveCurves(shell);
  const session = controls.session.value;
  const line = controls.noticeLine();
  return (
    <div class="live-curve-section">
      {line !== null && <p class="live-route-notice">{line}</p>}
      {session && <OpenPanel key={session.id} shell={shell} session={session} />}
      <SampledStageSection
        shell={shell}
        unitControls={
          <>
            <SampledUnitSection shell={shell} />
            <SampledPointSection shell={shell} />
            <SampledRouteSection shell={shell} />
          </>
        }
        setControls={<SelectionSetSection shell={shell} />}
      />
    </div>
  );
}

/** The "TWEEN CONTROLS" section while live route controls are open, their independent route notice shows or the sampled stage shows. */
export function LiveCurveSectionRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('live', { heading: 'TWEEN CONTROLS', blocked: null, render: () => <LiveSection shell={shell} /> });
  return null;
}

/** Whether the section has something to show. */
export function liveCurveSectionShown(shell: ShellState): boolean {
  const { controls } = shellLiveCurves(shell);
  return controls.session.value !== null || controls.noticeLine() !== null || shell.mode.session('sampledStage').value;
}

// ---------------------------------------------------------------------- sampled selection set

// The editor window's sampled selection set: the set made once per window
// from the sampled stage's selection context, its publication through the
// window's editor, the four stage controllers fed by the sampled stage's
// pointer route, the painting of the proposal, the members' bounds and the
// handle sets, and the panel shown while "Select multiple units" is on, which
// hands over to the whole-track trajectory fieldset when those are edited.

interface ShellSelectionSet {
  set: SelectionSet;
  controllers: Partial<Record<SelectionMode, SelectionController>>;
}

const STROKE = '#007eaa';
const FILL = '#ffffff';
const PROPOSED = '#ffbf66';
const LINE_WIDTH = 1.5;

function entryOf(shell: ShellState): ShellSelectionSet {
  return windowMotionEntry(shell, 'selectionSet', () => {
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
      publish: (prepared) => publishSampledSelection(publicationEditor(shell, stage), prepared),
      cancelGestures: () => {
        for (const controller of Object.values(controllers)) controller?.cancel();
      },
    });
    return { set, controllers };
  });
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
  const entry = shell.window.motion.selectionSet;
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

// ------------------------------------------------------------------- whole-track trajectories

// The editor window's whole-track trajectories on the sampled motion stage:
// the panel's state made once per window from the stage's controls, reset on
// every stage change, shown with "Select multiple units" on, and the control
// circles the stage draws over the sampled artwork.

/** The colours of the start and end control circles and their arms. */
const CIRCLE_COLOURS = { start: '#0b7a75', end: '#d9480f' };
const CIRCLE_RADIUS = 5;

export function shellSampledTrajectories(shell: ShellState): SampledTrajectoryPanel {
  return windowMotionEntry(shell, 'trajectories', () => {
    const stage = shellSampledStage(shell);
    const stageStamp = () => `${stage.presentation.peek()?.stamp ?? ''}:${stage.policy.peek()}`;
    const held = () => editorBusy(shell, { allowSampledStage: true }) || playing(shell) || stage.handleSessionOpen.peek();
    return createSampledTrajectoryPanel({
      store: () => shell.current.value,
      openSelectionContext: () => stage.openSampledSelectionContext(),
      stageStamp,
      pending: held,
      editor: {
        ...publicationEditor(shell, stage),
        blocked: held,
        signature: () => JSON.stringify([stageStamp(), stage.options.peek(), stage.shown.peek()]),
      },
      announce: (readout) => setStatus(shell.current.value, readout.text),
      ...noticeHost(shell),
      cancelGesture: () => void shell.window.motion.trajectoryDrag?.cancel(),
    });
  });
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
  return shell.window.motion.trajectories?.proposal.peek()?.pose ?? null;
}

/** Draws the control circles of the main stage's trajectory panel in document units. */
export function paintSampledTrajectoryCircles(shell: ShellState, context: CanvasRenderingContext2D, pixel: number): void {
  const panel = shell.window.motion.trajectories;
  if (panel) paintTrajectoryCircles(context, panel, (point) => point, pixel);
}

/**
 * Draws each track's start and end control circle of a trajectory panel at anchor + typed offset, with its arm;
 * `place` turns document points into the context's units, of which `pixel` makes one screen pixel. Nothing is drawn
 * without chosen tracks or for drafts that cannot be drawn (Preview and Commit refuse them).
 */
export function paintTrajectoryCircles(context: CanvasRenderingContext2D, panel: TrajectoryPanel<object, unknown>, place: (point: Point) => Point, pixel: number): void {
  const choice = panel.choice.peek();
  if (!choice) return;
  let circles;
  try {
    circles = cubicControlCircles(choice.tracks, panel.drafts.peek());
  } catch {
    return;
  }
  context.save();
  context.lineWidth = pixel;
  for (const circle of circles) {
    const anchor = place(circle.anchor);
    const point = place(circle.point);
    context.strokeStyle = CIRCLE_COLOURS[circle.role];
    context.beginPath();
    context.moveTo(anchor.x, anchor.y);
    context.lineTo(point.x, point.y);
    context.stroke();
    context.beginPath();
    context.arc(point.x, point.y, CIRCLE_RADIUS * pixel, 0, 2 * Math.PI);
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
  const drag = createPanelTrajectoryDrag(panel, {
    enabled: () => stage.options.peek().multiple,
    view: () => {
      const base = stageViewOf(shell, editing);
      const box = editing.canvas.getBoundingClientRect();
      return { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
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
    error: noticeHost(shell).showError,
  });
  const motion = shell.window.motion;
  motion.trajectoryDrag = drag;
  return {
    drag,
    dispose() {
      drag.dispose();
      if (motion.trajectoryDrag === drag) delete motion.trajectoryDrag;
    },
  };
}

/** Ends a running drag of a control circle (Escape); answers whether one ran. */
export function cancelSampledTrajectoryDrag(shell: ShellState): boolean {
  return shell.window.motion.trajectoryDrag?.cancel() ?? false;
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
  const held = sampledControlsHeld(shell);
  return <TrajectoryPanelView panel={shellSampledTrajectories(shell)} layers={shell.current.value.state.document.value.layers} held={held} />;
}

// ------------------------------------------------------------------------------ pose commands

// The editor window's single-unit pose commands on the sampled motion stage:
// made once per window from the stage's controls, installed beside the stage,
// and shown as the unit controls of the stage's panel.

/** What every command set of the sampled stage reads from the window: the store, the stage, the busy and playing checks, the stage's sample and the notice line. */
export function sampledPoseHost(shell: ShellState) {
  const stage = shellSampledStage(shell);
  return {
    store: () => shell.current.value,
    stage: {
      shown: stage.shown,
      options: stage.options,
      pick: stage.pick,
      presentation: stage.presentation,
      handleSessionOpen: stage.handleSessionOpen,
      leave: () => void (stage.shown.peek() && stage.toggleSampledMotionStage()),
      listen: (listener) => stage.listen(listener),
    },
    blocked: () => editorBusy(shell, { allowSampledStage: true }),
    playing: () => playing(shell),
    sample: (project, frame, groups) => prepareSampledStage(project, frame, groups, { wanted: stage.options.peek().nested, symbols: stage.preparation.peek()?.symbols }),
    ...noticeHost(shell),
  } satisfies SampledPoseHost;
}

export function shellSampledPoseCommands(shell: ShellState): SampledPoseCommands {
  return windowMotionEntry(shell, 'poseCommands', () => createSampledPoseCommands(sampledPoseHost(shell)));
}

/** Resets the drafts on every new pick and drops a proposal that no longer matches. */
export function installSampledPoseCommands(shell: ShellState): () => void {
  return shellSampledPoseCommands(shell).install();
}

/** The controls of the picked unit in the stage's panel. */
export function SampledUnitSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = sampledControlsHeld(shell);
  return (
    <>
      <SampledDragOptions shell={shell} />
      <SampledUnitControls commands={shellSampledPoseCommands(shell)} picked={stage.pick.value !== null} held={held} />
    </>
  );
}

// ----------------------------------------------------------------------------- point commands

// The editor window's point commands on the sampled motion stage: made once
// per window beside the pose commands, installed with the stage, and shown
// below the unit controls while the picked unit is a Bezier path or an
// even-odd compound polygon.

export function shellSampledPointCommands(shell: ShellState): SampledPointCommands {
  return windowMotionEntry(shell, 'pointCommands', () => {
    const stage = shellSampledStage(shell);
    return createSampledPointCommands({
      ...sampledPoseHost(shell),
      discardPoseProposal: () => shellSampledPoseCommands(shell).discardProposal(),
      chooseSubselect: () => shellStageTools(shell).chooseTool('subselect'),
      otherDragsOff: () => shellSampledHandles(shell).pointDragOn(),
      cancelHandleSession: () => stage.cancelHandleSession(),
    });
  });
}

/** Resets the point selections on every new pick and stage change. */
export function installSampledPointCommands(shell: ShellState): () => void {
  return shellSampledPointCommands(shell).install();
}

/** Repaints the stage whenever a chosen point, its drafts, its drag option or a point proposal change. */
export function watchSampledPoints(shell: ShellState, repaint: () => void): () => void {
  const commands = shellSampledPointCommands(shell);
  return effect(() => {
    for (const kind of SAMPLED_POINT_ORDER) {
      void commands.twins[kind].selection.value;
      void commands.twins[kind].drafts.value;
      void commands.twins[kind].options.value;
    }
    void commands.proposal.value;
    repaint();
  });
}

/**
 * Draws, for each offered twin whose drag is on or whose point is chosen, the anchors of the picked path (every node
 * of every ring) or the chosen node's handles, where a press finds them, in document space.
 */
export function paintSampledPoint(shell: ShellState, context: CanvasRenderingContext2D, pixel: number): void {
  const commands = shellSampledPointCommands(shell);
  const stage = shellSampledStage(shell);
  const pick = stage.pick.peek();
  const shown = stage.presentation.peek();
  if (pick === null || shown === null) return;
  const shape = shown.scene.find((item) => item.layerId === pick.layerId)?.key.shapes.find((item) => item.id === pick.shapeId);
  for (const kind of commands.offered.peek()) {
    const twin = commands.twins[kind];
    const chosen = twin.selection.peek();
    if (!twin.options.peek().drag && chosen === null) continue;
    const marks = pointMarks(shape, kind, chosen && { contour: chosen.contour, node: chosen.index, part: chosen.part }, twin.coupled.peek());
    paintHandleMarks(context, marks, pixel);
  }
}

/** The point sections of the picked unit in the stage's panel. */
export function SampledPointSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = sampledControlsHeld(shell);
  const pick = stage.pick.value;
  return <SampledPointControls commands={shellSampledPointCommands(shell)} held={held} pickKey={pick === null ? '' : JSON.stringify([pick.stamp, pick.layerId, pick.shapeId])} />;
}

// ------------------------------------------------------------------- route and pivot commands

// The editor window's route and pivot commands on the sampled motion stage:
// made once per window from the stage's controls beside the pose commands,
// installed with the stage, and shown under the picked unit's controls.

export function shellSampledRouteCommands(shell: ShellState): SampledRouteCommands {
  return windowMotionEntry(shell, 'routeCommands', () => {
    const stage = shellSampledStage(shell);
    return createSampledRouteCommands({
      ...sampledPoseHost(shell),
      cancelHandleSession: () => stage.cancelHandleSession(),
      chooseSelectTool: () => chooseSelectTool(shell),
      resetPoseDrafts: () => shellSampledPoseCommands(shell).resetDrafts(),
      pointDragsOff: () => shellSampledPointCommands(shell).stopDragging(),
    });
  });
}

/** Clears the route and pivot selections on every new pick and stage change. */
export function installSampledRouteCommands(shell: ShellState): () => void {
  return shellSampledRouteCommands(shell).install();
}

/** The route and pivot controls of the picked unit. */
export function SampledRouteSection({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const held = sampledControlsHeld(shell);
  return <SampledRouteControls commands={shellSampledRouteCommands(shell)} group={stage.options.value.groups} picked={stage.pick.value !== null} held={held} />;
}

// ------------------------------------------------------------------------------- handle drags

// The editor window's handle drags on the sampled motion stage: made once per
// window from the stage and its pose commands, fed by the stage's pointer
// route, drawn over the stage, and offered as drag options in the panel of
// the picked unit.

/** Strokes marks whose sizes are canvas-box pixels; `pixel` is the size of one such pixel in the context's units. */
export function paintHandleMarks(context: CanvasRenderingContext2D, marks: readonly HandleMark[], pixel: number): void {
  context.save();
  context.lineWidth = HANDLE_LINE_WIDTH * pixel;
  context.strokeStyle = HANDLE_OUTLINE;
  for (const mark of marks) {
    context.beginPath();
    if (mark.mark === 'line') {
      context.moveTo(mark.from.x, mark.from.y);
      context.lineTo(mark.to.x, mark.to.y);
    } else if (mark.mark === 'outline') {
      mark.points.forEach((point, index) => (index === 0 ? context.moveTo(point.x, point.y) : context.lineTo(point.x, point.y)));
      context.closePath();
    } else if (mark.mark === 'circle') {
      context.arc(mark.at.x, mark.at.y, mark.radius * pixel, 0, 2 * Math.PI);
    } else if (mark.mark === 'square') {
      const half = (mark.side / 2) * pixel;
      context.rect(mark.at.x - half, mark.at.y - half, 2 * half, 2 * half);
    } else {
      const half = mark.half * pixel;
      context.moveTo(mark.at.x, mark.at.y - half);
      context.lineTo(mark.at.x + half, mark.at.y);
      context.lineTo(mark.at.x, mark.at.y + half);
      context.lineTo(mark.at.x - half, mark.at.y);
      context.closePath();
    }
    if ('fill' in mark) {
      context.fillStyle = mark.fill;
      context.fill();
    }
    context.stroke();
  }
  context.restore();
}

interface InstalledHandles {
  gestures: SampledHandleGestures;
  stage: EditingStage | null;
  /** The rows of "Select multiple units" on the mounted stage. */
  setRows: () => readonly SampledSetRow[];
}

/** The stage view of the mounted canvas with its box on screen. */
function stageViewWithBox(shell: ShellState, editing: EditingStage | null): StageView | null {
  if (editing === null) return null;
  const base = stageViewOf(shell, editing);
  const box = editing.canvas.getBoundingClientRect();
  if (base.width <= 0 || base.height <= 0) return null;
  return { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
}

export function shellSampledHandles(shell: ShellState): SampledHandleGestures {
  return windowMotionEntry(shell, 'handles', () => installedHandles(shell)).gestures;
}

/** The handle gestures of the sampled stage with the holder they read the mounted stage and rows from. */
function installedHandles(shell: ShellState): InstalledHandles {
  const stage = shellSampledStage(shell);
  const commands = shellSampledPoseCommands(shell);
  const holder: InstalledHandles = { gestures: null as unknown as SampledHandleGestures, stage: null, setRows: () => [] };
  holder.gestures = createSampledHandleGestures({
    store: () => shell.current.value,
    stage,
    commands,
    routes: shellSampledRouteCommands(shell),
    points: shellSampledPointCommands(shell),
    setRows: () => holder.setRows(),
    canvas: () => holder.stage?.canvas ?? null,
    view: () => stageViewWithBox(shell, holder.stage),
    blocked: () => editorBusy(shell, { allowSampledStage: true }) || shell.mode.excludes(playbackExclusion).peek(),
    rotationSnap: () => shell.view.peek().angleIncrement,
    mergeLayer: (layerId) => shell.current.peek().state.document.peek().layers.find((layer) => layer.id === layerId)?.drawingMode === 'merge',
    sample: (project, frame, groups, basis) => prepareSampledStage(project, frame, groups, { wanted: stage.options.peek().nested, symbols: stage.preparation.peek()?.symbols }, basis),
    ...noticeHost(shell),
    repaint: () => holder.stage?.requestRepaint(),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
  });
  return holder;
}

/** Whether the element is the canvas of the mounted sampled stage. */
export function sampledCanvasFocused(shell: ShellState, element: Element | null): boolean {
  const canvas = shell.window.motion.handles?.stage?.canvas;
  return canvas !== undefined && element === canvas;
}

/** Keeps the drags in step with the editor. */
export function installSampledHandles(shell: ShellState): () => void {
  return shellSampledHandles(shell).install();
}

const pointerOf = (event: StagePointerEvent): SampledPointer => ({
  pointerId: event.pointerId,
  pointerType: event.pointerType,
  isPrimary: (event as { isPrimary?: boolean }).isPrimary !== false,
  button: event.button,
  clientX: event.clientX,
  clientY: event.clientY,
  shiftKey: event.shiftKey,
  preventDefault: () => event.preventDefault?.(),
  getCoalescedEvents: () => (event.getCoalescedEvents?.() ?? []).map(pointerOf),
});

/**
 * The stage's pointer route and handle drawing while the sampled stage shows; `setRows` are the drags of "Select
 * multiple units" on this stage. Leaving the window cancels them; a resize or a scroll re-checks every drag's view.
 */
export function connectSampledHandles(shell: ShellState, editing: EditingStage, setRows: () => readonly SampledSetRow[]) {
  const gestures = shellSampledHandles(shell);
  const holder = shell.window.motion.handles!;
  holder.stage = editing;
  holder.setRows = setRows;
  const onBlur = () => {
    for (const row of setRows()) row.cancel();
  };
  const onViewChange = () => gestures.checkView();
  window.addEventListener('blur', onBlur);
  window.addEventListener('resize', onViewChange);
  window.addEventListener('scroll', onViewChange, true);
  const stopGesture = gestures.gesture.subscribe(() => editing.requestRepaint());
  const stopOptions = gestures.options.subscribe(() => editing.requestRepaint());
  const stopDrafts = shellSampledPoseCommands(shell).drafts.subscribe(() => editing.requestRepaint());
  return {
    down: (event: StagePointerEvent) => gestures.down(pointerOf(event)),
    move: (event: StagePointerEvent) => gestures.move(pointerOf(event), false),
    up: (event: StagePointerEvent) => gestures.move(pointerOf(event), true),
    cancel: () => gestures.cancel(),
    /** Draws the pose handles of the current option in canvas-box pixels. */
    handles(context: CanvasRenderingContext2D) {
      paintHandleMarks(context, poseHandleMarks(gestures.handles()), 1);
    },
    dispose() {
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('resize', onViewChange);
      window.removeEventListener('scroll', onViewChange, true);
      stopGesture();
      stopOptions();
      stopDrafts();
      gestures.cancel();
      if (holder.stage === editing) {
        holder.stage = null;
        holder.setRows = () => [];
      }
    },
  };
}

const KINDS: SampledPoseKind[] = ['move', 'rotation', 'scale', 'skew'];

/** The drag options of the picked unit: one pose option at a time, and for complete groups the release option. */
export function SampledDragOptions({ shell }: { shell: ShellState }) {
  const stage = shellSampledStage(shell);
  const gestures = shellSampledHandles(shell);
  const { drag, authorGroup } = gestures.options.value;
  const groups = stage.options.value.groups;
  const pick = stage.pick.value;
  const merge = pick !== null && shell.current.value.state.document.value.layers.find((layer) => layer.id === pick.layerId)?.drawingMode === 'merge';
  const disabled = !stage.shown.value || merge;
  const labels = groups ? GROUP_DRAG_LABELS : ROOT_DRAG_LABELS;
  const hint = drag === null ? null : groups ? (drag === 'move' ? null : GROUP_DRAG_HINT) : (DRAG_HINTS[drag] ?? null);
  return (
    <div class="sampled-drag-options">
      {KINDS.map((kind) => (
        <label class="checkbox-field" key={kind}>
          <input type="checkbox" checked={drag === kind} disabled={disabled} onChange={(event) => gestures.setDragOption(kind, event.currentTarget.checked)} />
          <span>{labels[kind]}</span>
        </label>
      ))}
      {groups && (
        <label class="checkbox-field">
          <input type="checkbox" checked={authorGroup} disabled={disabled} onChange={(event) => gestures.setAuthorGroup(event.currentTarget.checked)} />
          <span>{AUTHOR_GROUP_LABEL}</span>
        </label>
      )}
      {hint !== null && <p class="hint">{hint}</p>}
    </div>
  );
}
