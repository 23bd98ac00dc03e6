// The press pipeline of the sampled stage: with the selection set shown the
// set rows take the press; an open route or group pivot selection owns every
// press; a standing proposal only focuses; else the pivot marker, the point
// rows, the pose handle of the switched-on option, and last the artwork under
// the pointer, which moves the pick or picks another unit.
import type { SampledStageSample } from '../motion/sampledCapture';
import { documentPointAt } from '../motion/sampledStageView';
import type { StageView } from './liveHandleTypes';
import type { SampledPointTwin } from './sampledNodes';
import type { GestureRun } from './sampledGestureRun';
import { POINT_ROWS, ROUTE_ROWS, topmostSampledShape, sameJson, type SampledPointer, type SampledUnitFrame } from './sampledGestureRecord';
import { HANDLE_CHANGED, hitPoseHandle, pickedUnitFrame, poseHandles } from './sampledPoseDrag';
import type { SampledPoseKind } from './sampledPoseCommands';

/** The picked unit as the stage shows it; null without a shown pick. */
export function shownUnitFrame(run: GestureRun): SampledUnitFrame | null {
  const { stage } = run.host;
  const shown = stage.presentation.peek();
  const pick = stage.pick.peek();
  return shown === null || pick === null ? null : pickedUnitFrame(shown, pick);
}

/** The pose handles the press hit must be where a fresh sample of the document puts them. */
function checkPressHandles(run: GestureRun, kind: Exclude<SampledPoseKind, 'move'>, shown: SampledUnitFrame, view: StageView): void {
  const { host } = run;
  const state = host.store().state;
  const fresh = pickedUnitFrame(host.sample(state.document.peek(), state.frame.peek(), host.stage.options.peek().groups), host.stage.pick.peek()!);
  const drafts = host.commands.drafts.peek();
  const again = fresh === null ? undefined : poseHandles(fresh, view, kind, drafts)[kind];
  if (again === undefined || !sameJson(again, poseHandles(shown, view, kind, drafts)[kind])) throw new Error(HANDLE_CHANGED[kind]);
}

export function pressSampledStage(run: GestureRun, event: SampledPointer): void {
  const { host } = run;
  const { stage, commands } = host;
  const canvas = host.canvas();
  const { drag } = run.options.peek();
  const groups = stage.options.peek().groups;
  if (stage.options.peek().multiple) {
    // A row already dragging refuses a second pointer, which leaves it the moves of its own.
    const row = host.setRows?.().find((candidate) => candidate.down(event) === true);
    if (row !== undefined) run.setRow = row;
    return;
  }
  const open = run.markers.openRouteRow(groups);
  if (open !== null && open !== 'pivot') {
    // An open route or group pivot selection owns every press on the stage.
    event.preventDefault();
    canvas?.focus({ preventScroll: true });
    const pointerKind = open === 'groupPivot' || event.pointerType !== 'touch';
    if (event.button === 0 && event.isPrimary && pointerKind && run.current.peek() === null && !host.blocked() && host.routes!.options.peek()[ROUTE_ROWS[open].edit].drag) run.markers.tryRoute(open, event);
    return;
  }
  const pivotOn = open === 'pivot' && host.routes!.options.peek().pivot.drag;
  const points = host.points;
  const pointRows = groups || points === undefined ? [] : POINT_ROWS.filter((twin) => points.twins[twin].options.peek().drag && points.offered.peek().includes(twin));
  const standing = commands.proposal.peek() !== null || (host.routes?.proposal.peek() ?? null) !== null || (points?.proposal.peek() ?? null) !== null;
  if (standing && !(groups && drag !== null) && !pivotOn && pointRows.length === 0) {
    canvas?.focus({ preventScroll: true });
    return;
  }
  if (event.button !== 0 || !event.isPrimary || run.current.peek() !== null || host.blocked()) return;
  event.preventDefault();
  canvas?.focus({ preventScroll: true });
  const view = host.view();
  const shown = stage.presentation.peek();
  if (view === null || shown === null || canvas === null) return;
  if (pivotOn && (run.markers.tryRoute('pivot', event) || standing)) return;
  for (const twin of pointRows) if (run.markers.tryPoint(twin, event, view, shown) || standing) return;
  try {
    pressPoseOrArtwork(run, event, view, shown, pointRows);
  } catch (error) {
    run.cancel();
    host.showError(error);
  }
}

/** A press on a handle of the switched-on pose option starts its drag; else the artwork under the pointer moves or picks. */
function pressPoseOrArtwork(run: GestureRun, event: SampledPointer, view: StageView, shown: SampledStageSample, pointRows: SampledPointTwin[]): void {
  const { host } = run;
  const { stage, commands } = host;
  const { drag } = run.options.peek();
  const groups = stage.options.peek().groups;
  const at = documentPointAt(view, event.clientX, event.clientY);
  const unit = shownUnitFrame(run);
  if (unit !== null && drag !== null && drag !== 'move') {
    const pressCanvas = { x: event.clientX - view.left, y: event.clientY - view.top };
    const part = hitPoseHandle(drag, unit, view, commands.drafts.peek(), pressCanvas, at);
    if (part !== null) {
      checkPressHandles(run, drag, unit, view);
      run.start(event, view, part, true);
      return;
    }
  }
  const project = host.store().state.document.peek();
  if (!(at.x >= 0 && at.x < project.width && at.y >= 0 && at.y < project.height)) {
    stage.clearPick();
    return;
  }
  const hit = topmostSampledShape(shown, at);
  if (hit === null) {
    stage.clearPick();
    return;
  }
  const pick = stage.pick.peek();
  const onPick = pick !== null && hit.layerId === pick.layerId && (pick.shapeIds ?? [pick.shapeId]).includes(hit.shape.id);
  const movable = groups ? drag === 'move' : (drag === null || drag === 'move') && pointRows.length === 0;
  if (onPick && movable && !host.mergeLayer(pick.layerId)) {
    const drafts = commands.drafts.peek();
    if (!Number.isFinite(drafts.x) || !Number.isFinite(drafts.y) || !Number.isFinite(view.zoom)) return;
    run.start(event, view, { kind: 'move', offsetX: drafts.x, offsetY: drafts.y }, drag === 'move');
    return;
  }
  if (!onPick && shown.choices.some((choice) => choice.layerId === hit.layerId && choice.shapeId === hit.shape.id)) stage.pickSampledStageUnit(hit.layerId, hit.shape.id);
  else if (!onPick && groups) stage.pickSampledStageUnit(hit.layerId, hit.shape.id);
}
