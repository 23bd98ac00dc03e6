// The editor window's sampled motion stage: its controls made from the
// window's state, the Control menu toggle, the stage hooks that draw the
// generated poses in place of the authored artwork and keep stage presses
// away from the authored tools, Escape, and the panel in the tween controls
// section.
import { effect, type ReadonlySignal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import type { Project } from '../document/records';
import { createSampledStageControls, type SampledStageControls } from '../live-motion/sampledStageState';
import { SampledStagePanel } from '../live-motion/SampledStagePanel';
import { ArtworkPrefixCache } from '../stage/artworkPrefixCache';
import type { EditingStage } from '../stage/editingStage';
import { drawShapeOutline } from '../stage/overlayPainter';
import { drawShape } from '../stage/renderShape';
import type { StageRoute } from '../tools/stagePointerRouter';
import { activatePanel } from './panelLayout';
import { shellPlayback } from './playback';
import { installSampledPointCommands, paintSampledPoint, shellSampledPointCommands, watchSampledPoints } from './sampledPointControls';
import { connectSampledHandles, installSampledHandles, paintHandleMarks, sampledCanvasFocused, shellSampledHandles } from './sampledHandleControls';
import { shortcutActionForEvent } from './shortcuts';
import { installSampledPoseCommands, shellSampledPoseCommands } from './sampledPoseControls';
import { cancelSelectionGesture, installSelectionSet, mountSelectionControllers, shellSelectionSet } from './sampledSelectionControls';
import {
  cancelSampledTrajectoryDrag,
  installSampledTrajectories,
  installSampledTrajectoryDrag,
  paintSampledTrajectoryCircles,
  sampledTrajectoryProposal,
  watchSampledTrajectories,
} from './sampledTrajectoryControls';
import { installSampledRouteCommands, shellSampledRouteCommands } from './sampledRouteControls';
import { openRouteEdit, routeDraftValue, savedRouteMarker } from '../live-motion/sampledRouteCommands';
import { routeMarkerMarks } from '../live-motion/sampledHandleMarks';
import { editorBusy, stageGesture, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

/** Playback or timeline sound runs in the window; the sampled stage and its commands hold still then. */
export const playing = (shell: ShellState) => shell.work.playing.value || shell.work.soundPlaying.value;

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

const installed = new WeakMap<ShellState, SampledStageControls>();

export function shellSampledStage(shell: ShellState): SampledStageControls {
  let controls = installed.get(shell);
  if (controls) return controls;
  controls = createSampledStageControls({
    store: () => shell.current.value,
    shown: shell.work.sampledMotion,
    busy: () => editorBusy(shell, { allowSampledStage: true }),
    playing: () => playing(shell),
    gesture: () => stageGesture(shell),
    stopPlayback: () => shellPlayback(shell).stop(),
  });
  installed.set(shell, controls);
  return controls;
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
  return shell.work.sampledMotion.value ? shell.current.value.state.busy.value !== '' : editorBusy(shell);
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
  const stage = installed.get(shell);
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
