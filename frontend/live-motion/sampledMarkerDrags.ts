// The route, pivot and point rows of the sampled stage's press pipeline: a
// press on a saved waypoint, cubic control or pivot marker, or near an anchor
// or handle of the picked path, starts a drag when no other artwork stands in
// front; each step moves the saved point by the pointer's displacement since
// the press, and a release publishes or proposes through the row's commands.
// The gesture record, its checks and its cancel belong to the handle gestures,
// which hand them in.
import type { Signal } from '@preact/signals';
import { keepsJsonText } from '../document/documentValues';
import type { FrameTask } from '../base/frameTask';
import type { SampledStageSample } from '../motion/sampledCapture';
import { nearestHandle, pointerTravel, type Point } from '../motion/sampledHandleGeometry';
import { documentPointAt } from '../motion/sampledStageView';
import type { StageView } from './liveHandleTypes';
import { SAMPLED_POINT_TWINS, sampledPointSpots, type SampledPointTwin } from './sampledNodes';
import { savedRouteMarker, type CubicDraft, type RouteEdit } from './sampledRouteCommands';
import {
  ROUTE_ROWS,
  canvasPointOf,
  rectSignature,
  topmostSampledShape,
  viewSignature,
  type GesturePart,
  type PointPart,
  type RoutePart,
  type RouteRow,
  type SampledGesture,
  type SampledHandleHost,
  type SampledPointer,
} from './sampledGestureRecord';

/** What the marker rows use of the handle gestures: the running record and the steps every drag shares. */
export interface MarkerDragContext {
  host: SampledHandleHost;
  current: Signal<SampledGesture | null>;
  /** What every drag relies on: the canvas, the stage, the pick, the document and the view as at the press. */
  commonHolds(gesture: SampledGesture): boolean;
  start(event: SampledPointer, view: StageView, part: GesturePart, previews: boolean): void;
  cancel(): void;
  detach(): SampledGesture | null;
  restore(gesture: SampledGesture): void;
  settled(next: SampledGesture, task: FrameTask<SampledGesture>, changed: boolean, release: boolean): boolean;
  routeTask(edit: RouteEdit): FrameTask<SampledGesture>;
  pointTask(twin: SampledPointTwin): FrameTask<SampledGesture>;
}

export interface MarkerDrags {
  openRouteRow(groups: boolean): RouteRow | null;
  tryRoute(row: RouteRow, event: SampledPointer): boolean;
  tryPoint(twin: SampledPointTwin, event: SampledPointer, view: StageView, shown: SampledStageSample): boolean;
  checkRoute(gesture: SampledGesture, part: RoutePart): void;
  checkPoint(gesture: SampledGesture, part: PointPart): void;
  restoreRoute(part: RoutePart): void;
  routeStep(gesture: SampledGesture, part: RoutePart, event: SampledPointer, release: boolean): void;
  pointStep(gesture: SampledGesture, part: PointPart, event: SampledPointer, release: boolean): void;
}

export function createMarkerDrags(ctx: MarkerDragContext): MarkerDrags {
  const { host } = ctx;
  const { stage } = host;

  /** A route drag also relies on its options and counters, its selection and control, no typing since, and the drafts it wrote. */
  function checkRoute(gesture: SampledGesture, part: RoutePart): void {
    const routes = host.routes!;
    const says = ROUTE_ROWS[part.row];
    const option = routes.options.peek()[part.edit];
    const holds =
      ctx.commonHolds(gesture) &&
      option.drag &&
      option.policy === part.route.policy &&
      option.releasePolicy === part.route.releasePolicy &&
      routeSelection(part.edit) === part.selection &&
      (part.control === null || routes.control.peek() === part.control) &&
      routes.typing.peek() === part.typing &&
      Object.entries(part.written).every(([name, value]) => routeDrafts(part.edit)[name] === value);
    if (!holds) throw new Error(says.capture);
    if (!keepsJsonText(host.store().state.document.peek(), gesture.source, gesture.signature)) throw new Error(says.source);
  }

  /** A point drag also relies on its twin's options, counters, selection, coupling and typing, and the drafts it wrote; a moved view has its own sentence. */
  function checkPoint(gesture: SampledGesture, part: PointPart): void {
    const says = SAMPLED_POINT_TWINS[part.twin];
    const twin = host.points!.twins[part.twin];
    const document = host.store().state.document.peek();
    if (document !== gesture.source && JSON.stringify(document) !== gesture.signature) throw new Error(says.gesture);
    const view = host.view();
    if (view !== null && (viewSignature(view) !== gesture.view || rectSignature(view) !== gesture.rect)) throw new Error(says.view);
    const drafts = twin.drafts.peek();
    const holds = ctx.commonHolds(gesture) && twin.dragHolds(part.drag) && twin.coupled.peek() === part.coupled && drafts.x === part.value.x && drafts.y === part.value.y;
    if (!holds) throw new Error(says.capture);
    if (JSON.stringify(document) !== gesture.signature) throw new Error(says.gesture);
  }

  const routeSelection = (edit: RouteEdit): object | null => {
    const routes = host.routes!;
    return edit === 'waypoint' ? routes.waypoint.peek() : edit === 'trajectory' ? routes.cubic.peek() : routes.pivot.peek();
  };

  const routeDrafts = (edit: RouteEdit): Record<string, number> => {
    const routes = host.routes!;
    return edit === 'waypoint' ? { ...routes.waypointDrafts.peek() } : edit === 'trajectory' ? { ...routes.cubicDrafts.peek() } : { ...routes.pivotDrafts.peek() };
  };

  /** Route drafts come back unless typed over or changed; the earlier proposal only when every one came back and its option and control still hold. */
  function restoreRoute(part: RoutePart): void {
    const routes = host.routes!;
    if (routeSelection(part.edit) !== part.selection) return;
    const drafts = routeDrafts(part.edit);
    const untouched = routes.typing.peek() === part.typing;
    const back: Record<string, number> = {};
    let all = untouched;
    for (const [name, value] of Object.entries(part.written)) {
      if (untouched && drafts[name] === value) back[name] = part.before[name];
      else all = false;
    }
    routes.dragDrafts(part.edit, back);
    const option = routes.options.peek()[part.edit];
    if (all && part.proposal !== null && option.policy === part.route.policy && (part.control === null || routes.control.peek() === part.control)) routes.restoreProposal(part.proposal);
  }

  /** The saved point of a route or point drag moved by the pointer's document displacement since the press; Shift keeps the larger axis. */
  function displaced(gesture: SampledGesture, part: { press: Point; saved: Point }, event: SampledPointer, refusal: string): { d: Point; value: Point } {
    const moved = pointerTravel(part.press, documentPointAt(gesture.stageView, event.clientX, event.clientY), part.saved, event.shiftKey);
    if (!Number.isFinite(moved.d.x) || !Number.isFinite(moved.d.y)) throw new Error(refusal);
    return moved;
  }

  /** The drafts a route drag writes for a value: the waypoint offsets, the chosen control's pair, or the pivot point. */
  const routeValues = (part: RoutePart, value: Point): Record<string, number> =>
    part.control === null ? { x: value.x, y: value.y } : { [`${part.control}X`]: value.x, [`${part.control}Y`]: value.y };

  /** A route drag follows the pointer's document displacement since the press; Shift keeps the larger axis. */
  function routeStep(gesture: SampledGesture, part: RoutePart, event: SampledPointer, release: boolean): void {
    const routes = host.routes!;
    const { d, value } = displaced(gesture, part, event, ROUTE_ROWS[part.row].pointer);
    const values = routeValues(part, value);
    const next: SampledGesture = { ...gesture, part: { ...part, value, written: { ...part.written, ...values } } };
    ctx.current.value = next;
    routes.dragDrafts(part.edit, values as Partial<Record<CubicDraft, number>>);
    const changed = part.edit === 'pivot' && !gesture.groups ? value.x !== part.saved.x || value.y !== part.saved.y : d.x !== 0 || d.y !== 0;
    const task = ctx.routeTask(part.edit);
    if (ctx.settled(next, task, changed, release)) return;
    task.cancel();
    try {
      ctx.detach();
      if (routes.options.peek()[part.edit].author) routes.release(part.route);
      else routes.propose(part.edit);
      host.clearError();
    } catch (error) {
      ctx.restore(next);
      host.showError(error);
    }
  }

  /** A point drag moves the saved point by the pointer's document displacement since the press; Shift keeps the larger axis. */
  function pointStep(gesture: SampledGesture, part: PointPart, event: SampledPointer, release: boolean): void {
    const twin = host.points!.twins[part.twin];
    const { value } = displaced(gesture, part, event, SAMPLED_POINT_TWINS[part.twin].pointer);
    const next: SampledGesture = { ...gesture, part: { ...part, value } };
    ctx.current.value = next;
    twin.dragTo(part.drag, value);
    const task = ctx.pointTask(part.twin);
    if (ctx.settled(next, task, value.x !== part.saved.x || value.y !== part.saved.y, release)) return;
    task.cancel();
    ctx.detach();
    // The twin publishes an authored release (restoring the drafts when it refuses), else previews the final point.
    if (twin.options.peek().author) twin.endDrag(part.drag);
    else twin.preview();
  }

  /** The route or pivot selection open for the pick under the current complete-groups setting. */
  function openRouteRow(groups: boolean): RouteRow | null {
    const routes = host.routes;
    if (routes === undefined || stage.pick.peek() === null) return null;
    if (routes.waypoint.peek() !== null) return groups ? 'waypoint' : 'rootWaypoint';
    if (routes.cubic.peek() !== null) return groups ? 'groupCurve' : 'rootCurve';
    if (routes.pivot.peek() !== null) return groups ? 'groupPivot' : 'pivot';
    return null;
  }

  /** Starts a route or pivot drag when the press hits the row's saved marker and no other artwork stands in front of it; answers whether the press was taken. */
  function tryRoute(row: RouteRow, event: SampledPointer): boolean {
    const routes = host.routes!;
    const says = ROUTE_ROWS[row];
    const view = host.view();
    const marker = savedRouteMarker(routes, says.edit);
    if (view === null || marker === null || host.canvas() === null) return false;
    const pressCanvas = { x: event.clientX - view.left, y: event.clientY - view.top };
    if (nearestHandle([{ id: 'marker', point: canvasPointOf(view, marker.at) }], pressCanvas) === null) return false;
    try {
      const at = documentPointAt(view, event.clientX, event.clientY);
      const pick = stage.pick.peek()!;
      const state = host.store().state;
      // Routes and the group pivot judge the foreground on a fresh sample of the document; the root pivot on the scene as shown.
      const scene = row === 'pivot' ? stage.presentation.peek() : host.sample(state.document.peek(), state.frame.peek(), says.groups);
      const front = scene === null ? null : topmostSampledShape(scene, at);
      if (front !== null && !(front.layerId === pick.layerId && (pick.shapeIds ?? [pick.shapeId]).includes(front.shape.id))) throw new Error(says.foreground);
      const route = routes.beginGesture(says.edit);
      const before = routeDrafts(says.edit);
      const written = marker.control === null ? { x: marker.saved.x, y: marker.saved.y } : { [`${marker.control}X`]: marker.saved.x, [`${marker.control}Y`]: marker.saved.y };
      const part: RoutePart = {
        kind: 'route',
        row,
        edit: says.edit,
        control: marker.control,
        route,
        selection: marker.selection,
        saved: marker.saved,
        press: at,
        value: marker.saved,
        typing: routes.typing.peek(),
        before,
        written,
        proposal: routes.proposal.peek(),
      };
      ctx.start(event, view, part, true);
    } catch (error) {
      ctx.cancel();
      host.showError(error);
    }
    return true;
  }

  /**
   * Tries a point row: a press near a point of the twin (nearest wins; equal distances go to the lower ring and node,
   * or to "in") selects it when it is not the chosen one, else starts its drag unless other artwork lies in front.
   * Answers whether the press was taken.
   */
  function tryPoint(twin: SampledPointTwin, event: SampledPointer, view: StageView, shown: SampledStageSample): boolean {
    const says = SAMPLED_POINT_TWINS[twin];
    const commands = host.points!.twins[twin];
    const pick = stage.pick.peek()!;
    const shape = shown.scene.find((item) => item.layerId === pick.layerId)?.key.shapes.find((item) => item.id === pick.shapeId);
    const chosen = commands.selection.peek();
    const spots = sampledPointSpots(shape, twin, chosen && { contour: chosen.contour, node: chosen.index }, commands.coupled.peek());
    const pressCanvas = { x: event.clientX - view.left, y: event.clientY - view.top };
    const hit = nearestHandle(
      spots.map((spot, index) => ({ id: String(index), point: canvasPointOf(view, spot.point) })),
      pressCanvas,
    );
    if (hit === null) return false;
    const spot = spots[Number(hit.id)];
    const selected = chosen !== null && (says.handle ? chosen.part === spot.part : chosen.index === spot.node && (chosen.contour ?? 0) === spot.contour);
    if (!selected) {
      // The first press picks the point; the next one drags it.
      if (says.handle) commands.chooseHandle(spot.part!);
      else commands.select(spot.node + 1, says.compound ? spot.contour + 1 : undefined);
      return true;
    }
    try {
      const at = documentPointAt(view, event.clientX, event.clientY);
      const front = says.foreground === undefined ? null : topmostSampledShape(shown, at);
      if (front !== null && !(front.layerId === pick.layerId && front.shape.id === pick.shapeId)) throw new Error(says.foreground);
      const drag = commands.beginDrag();
      if (drag === null) return true;
      ctx.start(event, view, { kind: 'point', twin, drag, coupled: commands.coupled.peek(), saved: { ...drag.selection.point }, press: at, value: { ...drag.selection.point } }, true);
    } catch (error) {
      ctx.cancel();
      host.showError(error);
    }
    return true;
  }

  return { openRouteRow, tryRoute, tryPoint, checkRoute, checkPoint, restoreRoute, routeStep, pointStep };
}
