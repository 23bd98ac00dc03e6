// What a live handle panel draws on the stage: over the stage's artwork the
// picked tween's route and the chosen handle (with the line from its foot and,
// for waypoint handles, the anchor and the opposite handle), the draft's
// target over it; and in place of the artwork, the draft's prepared preview.
import type { Project } from '../document/records';
import type { DocumentPoint, LiveHandle } from './liveHandleTypes';
import type { HandleCouplingForm, HandlePanelSession } from './handlePanelTypes';
import { checkPanel } from './handlePanelSession';
import { screenPointOf } from '../motion/sampledStageView';
import { sampledTweenRoute, type RoutePoint } from './tweenRoute';

export const HANDLE_STROKE = '#007eaa';
export const HANDLE_FILL = '#ffffff';
const HANDLE_RADIUS = 4;

export interface HandleOverlay {
  /** Draws the handles in CSS pixels of the canvas box. */
  handles(context2d: CanvasRenderingContext2D): void;
  /** Paints the shown draft's preview in place of the scene; answers whether it did. */
  scene(context2d: CanvasRenderingContext2D, scale: number): boolean;
}

type Local = (point: DocumentPoint) => DocumentPoint;

function circle(context2d: CanvasRenderingContext2D, point: DocumentPoint, fill: string, stroke: boolean): void {
  context2d.beginPath();
  context2d.arc(point.x, point.y, HANDLE_RADIUS, 0, 2 * Math.PI);
  context2d.fillStyle = fill;
  context2d.fill();
  if (stroke) context2d.stroke();
}

function line(context2d: CanvasRenderingContext2D, from: DocumentPoint, to: DocumentPoint): void {
  context2d.beginPath();
  context2d.moveTo(from.x, from.y);
  context2d.lineTo(to.x, to.y);
  context2d.stroke();
}

/** The route as a dashed line through the given points with a small square mark at each (one per frame), in the context's stroke colour. */
export function drawRoute(context2d: CanvasRenderingContext2D, points: readonly RoutePoint[], local: Local): void {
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
}

/**
 * The waypoint handle overlay (canvas-box points): the anchor's square and
 * a line and circle per handle (the opposite one under aligned coupling);
 * over a draft whose preview is ready, the draft's handles filled, and the
 * starting circles drawn again in white where the form asks for it.
 */
function drawCoupled<C, P>(
  session: HandlePanelSession<C, P>,
  context2d: CanvasRenderingContext2D,
  couplingForm: HandleCouplingForm,
  anchor: DocumentPoint,
  control: DocumentPoint,
  other: DocumentPoint | null,
  local: Local,
): void {
  const { state } = session;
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
  if (!draft || !session.previews?.stageFor(draft)) return;
  if (draft.opposite) spoke(local(draft.opposite), HANDLE_STROKE);
  spoke(local(draft.target), HANDLE_STROKE);
  if (couplingForm.alwaysRedrawStart || state.drag || state.coupling === 'aligned') {
    circle(context2d, control, HANDLE_FILL, true);
    if (other) circle(context2d, other, HANDLE_FILL, true);
  }
}

export function createHandleOverlay<C, P>(session: HandlePanelSession<C, P>): HandleOverlay {
  const { member, props, state } = session;
  const { snapshot, at } = props;
  const form = member.coupling;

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

  return {
    handles(context2d) {
      try {
        const { pick, handle, foregroundStage } = session;
        if (!pick || !handle || !foregroundStage || !session.foregroundReady || !props.canvas) return;
        checkPanel(session);
        session.held?.assertCurrent();
        foregroundStage.check(at);
        const base = props.view();
        const box = props.canvas.getBoundingClientRect();
        const view = { ...base, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
        // The stage repaints on every zoom, pan or resize: a changed view ends a drag.
        const viewText = JSON.stringify(view);
        if (session.shownView !== undefined && session.shownView !== viewText) queueMicrotask(() => session.controller?.changed());
        session.shownView = viewText;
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
          const drafted = state.draft && session.previews?.stageFor(state.draft) ? state.draft.project : snapshot;
          if (!member.handlesOnly) drawRoute(context2d, routeOf(drafted, handle), local);
          const control = local(handle.point);
          if (form && foot) {
            drawCoupled(session, context2d, form, local(foot), control, session.opposite && state.coupling === 'aligned' ? local(session.opposite.point) : null, local);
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
      const stage = session.previews?.stageFor(draft);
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
}
