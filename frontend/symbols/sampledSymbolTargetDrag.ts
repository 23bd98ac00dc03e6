// Canvas drags of the sampled symbol stage's target editors. Markers of the
// picked unit's points show while an editor's drag option is on; a press on
// the chosen target's marker starts a drag (on another marker it only chooses
// that target). The pointer's travel in document units moves the editor's
// drafts from the original point (Shift keeps the larger component), a
// preview is prepared at most once per animation frame, and the release either
// authors one local edit (the author option) or keeps an unapplied proposal.
// Every step re-checks the stage, options, counters, pick, target, drafts,
// canvas box and pointer capture it started under; any failure ends the drag
// and restores the state from before it.
//
// The kinds differ only by a row of `TARGET_DRAG_ROWS`: the option labels,
// the noun of the foreground refusal, the statuses and the row's own
// messages, which two draft fields the pointer moves (`axes`; a cubic control
// row picks its start or end pair by role), where the drafts show on the
// canvas (`at`; a waypoint row adds its offsets to the leader's start), which
// markers it offers, and `ownsCanvas` for route and group pivot editors that
// take every press while their target is chosen.
import type { Point } from '../document/records';
import { sampledRingPoints } from '../motion/sampledPointRings';
import { nearestHandle, pointerTravel, type PlacedHandle } from '../motion/sampledHandleGeometry';
import { currentPivot } from '../motion/sharedEndpointCurves';
import { createFrameTask } from '../base/frameTask';
import type { SampledSymbolCapture } from './sampledSymbol';
import { ROUTE_DRAG_ROWS } from './sampledSymbolRoutes';
import {
  TARGET_ROWS,
  pickedUnit,
  sampledShape,
  type SampledTargetEditors,
  type StageProposal,
} from './sampledSymbolTargets';
import type { ChosenTarget, PickedUnit, TargetDrafts, TargetDragRow, TargetKind, TargetMarker, TargetOptions, TargetRef } from './sampledSymbolTargetRows';
import { documentPointAt, type StageView } from '../motion/sampledStageView';
import { canvasPointOf } from '../motion/selectionSetHandles';

/** How near, in element pixels, a press must be to a marker to take it. */
export const MARKER_RADIUS = 8;

const POINT_AXES = ['x', 'y'] as const;
const pointAxes = () => POINT_AXES;
const pointAt = (_target: ChosenTarget, drafts: TargetDrafts): Point => ({ x: drafts.x, y: drafts.y });

/** Every anchor (or every existing handle) of the pick's Bezier path or compound polygon. */
function ringMarkers(kind: TargetKind, compound: boolean, handles: boolean) {
  return (capture: SampledSymbolCapture, pick: PickedUnit): TargetMarker[] =>
    sampledRingPoints(sampledShape(capture, pick), compound, handles).map(({ contour, node, part, point, anchor }) => ({
      kind,
      ref: { ...(compound ? { contour } : {}), node, ...(part ? { part } : {}) },
      point,
      ...(anchor ? { anchor } : {}),
    }));
}

export const TARGET_DRAG_ROWS: Record<TargetKind, TargetDragRow> = {
  node: {
    kind: 'node',
    option: 'Drag sampled symbol Bezier nodes',
    author: 'Author sampled symbol node on release',
    noun: 'node',
    dragging: { authoring: 'Dragging an unapplied node. Valid release authors one local edit.', explicit: 'Dragging an unapplied node. Release sets position; commit is explicit.' },
    released: 'Unapplied node position. Release did not change history.',
    messages: {
      press: 'Pick the original node again before dragging.',
      view: 'The node view changed.',
      lost: 'Sampled symbol node drag changed or lost its view.',
      owner: 'The original sampled node changed.',
      preview: 'Invalid isolated anchor preview request.',
      pointer: 'Invalid node pointer position.',
      authoring: 'Node release authoring changed.',
    },
    axes: pointAxes,
    at: pointAt,
    markers: ringMarkers('node', false, false),
  },
  tangent: {
    kind: 'tangent',
    option: 'Drag sampled symbol Bezier tangents',
    author: 'Author sampled symbol tangent on release',
    pairedAuthor: 'Author paired sampled symbol tangent on release',
    noun: 'tangent',
    dragging: { authoring: 'Dragging an unapplied tangent. Valid release authors one local edit.', explicit: 'Dragging an unapplied tangent. Release sets position; commit is explicit.' },
    released: 'Unapplied tangent position. Release did not change history.',
    messages: {
      press: 'Pick the original tangent again before dragging.',
      view: 'The tangent view changed.',
      lost: 'Sampled symbol tangent drag changed or lost its view.',
      owner: 'The original sampled tangent changed.',
      preview: 'Invalid isolated tangent preview request.',
      pointer: 'Invalid tangent pointer position.',
      authoring: 'Tangent release authoring changed.',
    },
    axes: pointAxes,
    at: pointAt,
    markers: ringMarkers('tangent', false, true),
  },
  'compound-anchor': {
    kind: 'compound-anchor',
    option: 'Drag sampled symbol compound anchors',
    author: 'Author sampled symbol compound anchor on release',
    noun: 'compound anchor',
    dragging: {
      authoring: 'Dragging an unapplied compound anchor. Valid release authors one local edit.',
      explicit: 'Dragging an unapplied compound anchor. Release sets position; commit is explicit.',
    },
    released: 'Unapplied compound anchor position. Release did not change history.',
    messages: {
      press: 'Pick the original compound anchor again before dragging.',
      view: 'The compound anchor view changed.',
      lost: 'Sampled symbol compound anchor drag changed or lost its view.',
      owner: 'The original sampled compound anchor changed.',
      preview: 'Invalid isolated compound anchor preview request.',
      pointer: 'Invalid compound anchor pointer position.',
      authoring: 'Compound anchor release authoring changed.',
    },
    axes: pointAxes,
    at: pointAt,
    markers: ringMarkers('compound-anchor', true, false),
  },
  'compound-tangent': {
    kind: 'compound-tangent',
    option: 'Drag sampled symbol compound tangents',
    author: 'Author sampled symbol compound tangent on release',
    noun: 'compound tangent',
    dragging: {
      authoring: 'Dragging an unapplied compound tangent. Valid release authors one local edit.',
      explicit: 'Dragging an unapplied compound tangent. Release sets position; commit is explicit.',
    },
    released: 'Unapplied compound tangent position. Release did not change history.',
    messages: {
      press: 'Pick the original compound tangent again before dragging.',
      view: 'The compound tangent view changed.',
      lost: 'Sampled symbol compound tangent drag changed or lost its view.',
      owner: 'The original sampled compound tangent changed.',
      preview: 'Invalid isolated compound tangent preview request.',
      pointer: 'Invalid compound tangent pointer position.',
      authoring: 'Compound tangent release authoring changed.',
    },
    axes: pointAxes,
    at: pointAt,
    markers: ringMarkers('compound-tangent', true, true),
  },
  pivot: {
    kind: 'pivot',
    option: 'Drag sampled symbol pivots',
    author: 'Author sampled symbol pivot on release',
    noun: 'pivot',
    dragging: { authoring: 'Dragging an unapplied pivot. Artwork stays fixed.', explicit: 'Dragging an unapplied pivot. Artwork stays fixed.' },
    released: 'Unapplied pivot position. Release did not change history.',
    messages: {
      press: 'The sampled symbol pivot capture changed.',
      view: 'The sampled pivot view changed.',
      lost: 'Sampled symbol pivot drag changed or lost its view.',
      owner: 'The original sampled pivot owner changed.',
      preview: 'Invalid isolated pivot preview request.',
      pointer: 'Invalid pivot pointer coordinates.',
      authoring: 'Pivot release authoring changed.',
    },
    axes: pointAxes,
    at: pointAt,
    markers(capture, pick) {
      const shape = sampledShape(capture, pick);
      return shape ? [{ kind: 'pivot', ref: {}, point: currentPivot(shape) }] : [];
    },
  },
  ...ROUTE_DRAG_ROWS,
};

/** Marker kinds in the order a press tries them at equal distance. */
export const MARKER_ORDER: readonly TargetKind[] = ['compound-anchor', 'compound-tangent', 'tangent', 'node'];

/** Whether a release of this editor authors an edit: the paired author option while coupling is on, where the row has one. */
export function authorsRelease(row: TargetDragRow, options: TargetOptions): boolean {
  return row.pairedAuthor !== undefined && options.coupled ? options.paired : options.author;
}

const sameRef = (a: TargetRef, b: TargetRef) => a.contour === b.contour && a.node === b.node && a.part === b.part && a.index === b.index;

/** The marker a press (element pixels) takes: the nearest within the radius; ties by kind order, contour, node and part. */
export function markerAt(markers: readonly TargetMarker[], view: StageView, press: Point): TargetMarker | null {
  const rank = (marker: TargetMarker) => [MARKER_ORDER.indexOf(marker.kind), marker.ref.contour ?? -1, marker.ref.node ?? -1, marker.ref.part === 'out' ? 1 : 0];
  const before = (a: PlacedHandle, b: PlacedHandle) => {
    const [ra, rb] = [rank(markers[Number(a.id)]), rank(markers[Number(b.id)])];
    const at = ra.findIndex((value, i) => value !== rb[i]);
    return at < 0 ? 0 : ra[at] - rb[at];
  };
  const placed = markers.map((marker, index) => ({ id: String(index), point: canvasPointOf(view, marker.point) }));
  const hit = nearestHandle(placed, press, before, MARKER_RADIUS);
  return hit === null ? null : markers[Number(hit.id)];
}

/** The markers of every editor whose drag option is on, for the pick. */
export function shownMarkers(editors: SampledTargetEditors, capture: SampledSymbolCapture, pick: string): TargetMarker[] {
  if (!pick) return [];
  const unit = pickedUnit(pick);
  const state = editors.state.peek();
  return (Object.keys(TARGET_DRAG_ROWS) as TargetKind[]).filter((kind) => state[kind].options.drag).flatMap((kind) => TARGET_DRAG_ROWS[kind].markers(capture, unit, state[kind]));
}

/** What a press does in the target editors' turn: start a drag, only choose a target, swallow the press, or pass it on. */
export type TargetPress = { kind: TargetKind; ref: TargetRef; start: boolean } | { swallow: true } | null;

/**
 * The target editors' part of the canvas press order: an editor that owns the canvas takes every press; then the
 * unit pivot (while its dragging is on and a proposal exists, other presses are swallowed); then the nearest
 * marker of a kind whose dragging is on — the chosen target's starts a drag, another's only chooses it.
 */
export function targetPress(editors: SampledTargetEditors, capture: SampledSymbolCapture, pick: string, view: StageView, press: Point, proposal: boolean): TargetPress {
  if (!pick) return null;
  const unit = pickedUnit(pick);
  const state = editors.state.peek();
  const near = (kind: TargetKind) => markerAt(TARGET_DRAG_ROWS[kind].markers(capture, unit, state[kind]), view, press);
  for (const kind of Object.keys(TARGET_DRAG_ROWS) as TargetKind[]) {
    const row = TARGET_DRAG_ROWS[kind];
    const { target, options } = state[kind];
    if (!row.ownsCanvas || !target) continue;
    const marker = options.drag ? near(kind) : null;
    return marker && sameRef(marker.ref, target.ref) ? { kind, ref: target.ref, start: true } : { swallow: true };
  }
  if (state.pivot.options.drag) {
    if (near('pivot')) return { kind: 'pivot', ref: {}, start: true };
    if (proposal) return { swallow: true };
  }
  const marker = markerAt(
    MARKER_ORDER.filter((kind) => state[kind].options.drag).flatMap((kind) => TARGET_DRAG_ROWS[kind].markers(capture, unit, state[kind])),
    view,
    press,
  );
  if (!marker) return null;
  const target = state[marker.kind].target;
  return { kind: marker.kind, ref: marker.ref, start: target !== null && target.pick === pick && sameRef(target.ref, marker.ref) };
}

/** The canvas's bounding box in client pixels. */
export interface CanvasBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface TargetPointer {
  pointerId: number;
  clientX: number;
  clientY: number;
  shiftKey: boolean;
}

export interface TargetDragHost {
  editors: SampledTargetEditors;
  /** The canvas box now, or null without a canvas. */
  box(): CanvasBox | null;
  viewOf(box: CanvasBox): StageView;
  capturePointer(pointerId: number): void;
  releasePointer(pointerId: number): void;
  hasPointer(pointerId: number): boolean;
  /** The topmost artwork at the document point is the picked unit (a member of the picked group), or nothing. */
  ownsPoint(point: Point): boolean;
  /** A canvas gesture starts or ends. */
  gesture(active: boolean): void;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

interface Dragging {
  kind: TargetKind;
  row: TargetDragRow;
  pointerId: number;
  box: string;
  view: StageView;
  /** The press, element pixels and document units. */
  press: Point;
  start: Point;
  capture: SampledSymbolCapture;
  mode: number;
  pick: string;
  groups: boolean;
  target: ChosenTarget;
  inputs: number;
  policy: number;
  options: string;
  authoring: boolean;
  /** The drafts as the drag last set them. */
  drafts: TargetDrafts;
  before: { drafts: TargetDrafts; proposal: StageProposal | null; status: string; alert: string };
}

export interface TargetDrag {
  readonly active: boolean;
  /** Starts a drag of the editor's chosen target; false when nothing started (the refusal is shown). */
  start(kind: TargetKind, pointer: TargetPointer, box: CanvasBox): boolean;
  move(pointer: TargetPointer): boolean;
  release(pointer: TargetPointer): boolean;
  /** Escape, a lost pointer, a blur or a changed canvas box: the state from before the drag returns. */
  cancel(): boolean;
  dispose(): void;
}

const boxText = (box: CanvasBox) => JSON.stringify([box.left, box.top, box.width, box.height]);
const sameDrafts = (a: TargetDrafts, b: TargetDrafts) => JSON.stringify(a) === JSON.stringify(b);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const usableBox = (box: CanvasBox | null): box is CanvasBox =>
  box !== null && [box.left, box.top, box.width, box.height].every(Number.isFinite) && box.width > 0 && box.height > 0;

export const foregroundOwns = (noun: string) => `Foreground artwork owns this ${noun} position.`;

export function createTargetDrag(host: TargetDragHost): TargetDrag {
  const { editors } = host;
  const stage = editors.host;
  let current: Dragging | null = null;

  const previews = createFrameTask<{ record: Dragging; drafts: TargetDrafts }>({
    admit: ({ record, drafts }) => {
      if (record !== current || !sameDrafts(drafts, record.drafts)) throw new Error(record.row.messages.preview);
    },
    run: ({ record, drafts }, isCurrent) => {
      if (record !== current) return;
      check(record);
      const proposal = editors.candidate(record.kind, drafts);
      if (isCurrent() && record === current) stage.setProposal(proposal);
    },
    onError: (error, { record }) => {
      if (record === current) fail(record, error);
    },
    requestFrame: (callback) => host.requestFrame(callback),
    cancelFrame: (handle) => host.cancelFrame(handle),
  });

  /** Every step: the drag's settings as recorded, then its target still resolving to the same owner. */
  const check = (record: Dragging) => {
    const editor = editors.editor(record.kind);
    const box = host.box();
    const capture = stage.capture();
    if (
      capture !== record.capture ||
      capture.disposed ||
      stage.multiple() ||
      stage.mode() !== record.mode ||
      stage.pick() !== record.pick ||
      stage.groups() !== record.groups ||
      editor.target !== record.target ||
      editor.inputs !== record.inputs ||
      editor.policy !== record.policy ||
      JSON.stringify(editor.options) !== record.options ||
      !sameDrafts(editor.drafts, record.drafts) ||
      box === null ||
      boxText(box) !== record.box ||
      !host.hasPointer(record.pointerId)
    ) {
      throw new Error(record.row.messages.lost);
    }
    const again = TARGET_ROWS[record.kind].resolve(capture, pickedUnit(record.pick), record.target.ref);
    if (JSON.stringify([again.owner, again.original]) !== JSON.stringify([record.target.owner, record.target.original])) throw new Error(record.row.messages.owner);
  };

  /** The drafts for a pointer: the original point plus the travel in document units, Shift keeping the larger component. */
  const dragged = (record: Dragging, pointer: TargetPointer): { drafts: TargetDrafts; travelled: boolean } => {
    const box = JSON.parse(record.box) as number[];
    const at = documentPointAt(record.view, pointer.clientX - box[0], pointer.clientY - box[1]);
    const [fx, fy] = record.row.axes(editors.editor(record.kind).options);
    const { d, value } = pointerTravel(record.start, at, { x: record.target.original[fx], y: record.target.original[fy] }, pointer.shiftKey);
    if (![value.x, value.y, d.x, d.y].every(Number.isFinite)) throw new Error(record.row.messages.pointer);
    return { drafts: { ...record.drafts, [fx]: value.x, [fy]: value.y }, travelled: d.x !== 0 || d.y !== 0 };
  };

  const finish = (record: Dragging) => {
    if (current !== record) return;
    current = null;
    previews.cancel();
    host.releasePointer(record.pointerId);
    host.gesture(false);
  };

  /** The state from before the drag: drafts typed meanwhile stay (and the old proposal goes), else everything returns. */
  const restore = (record: Dragging) => {
    const typed = editors.editor(record.kind).inputs !== record.inputs;
    if (!typed) editors.setDrafts(record.kind, record.before.drafts);
    stage.setProposal(typed ? null : record.before.proposal);
    stage.setStatus(record.before.status);
    stage.setAlert(record.before.alert);
  };

  const fail = (record: Dragging, error: unknown) => {
    finish(record);
    restore(record);
    stage.setAlert(errorText(error));
  };

  /**
   * Hands the drag's drafts at `pointer` to `then` when the pointer is the drag's own; answers whether it was. A
   * failure ends the drag with the drafts it started from and shows the message.
   */
  const step = (pointer: TargetPointer, then: (record: Dragging, at: { drafts: TargetDrafts; travelled: boolean }) => void): boolean => {
    const record = current;
    if (!record || pointer.pointerId !== record.pointerId) return false;
    try {
      check(record);
      then(record, dragged(record, pointer));
    } catch (error) {
      fail(record, error);
    }
    return true;
  };

  return {
    get active() {
      return current !== null;
    },
    start(kind, pointer, pressBox) {
      if (current !== null) return false;
      const row = TARGET_DRAG_ROWS[kind];
      const editor = editors.editor(kind);
      const { target } = editor;
      const capture = stage.capture();
      const pick = stage.pick();
      if (!capture || capture.disposed || !target || target.pick !== pick || target.groups !== stage.groups() || stage.multiple()) {
        stage.setAlert(row.messages.press);
        return false;
      }
      const box = host.box();
      if (!usableBox(box) || !usableBox(pressBox) || boxText(box) !== boxText(pressBox)) {
        stage.setAlert(row.messages.view);
        return false;
      }
      if (!host.ownsPoint(row.at(target, target.original, editor.options))) {
        stage.setStatus(foregroundOwns(row.noun));
        return false;
      }
      const view = host.viewOf(box);
      const press = { x: pointer.clientX - box.left, y: pointer.clientY - box.top };
      const start = documentPointAt(view, press.x, press.y);
      if (!Number.isFinite(start.x) || !Number.isFinite(start.y)) {
        stage.setAlert(row.messages.pointer);
        return false;
      }
      host.capturePointer(pointer.pointerId);
      current = {
        kind,
        row,
        pointerId: pointer.pointerId,
        box: boxText(box),
        view,
        press,
        start,
        capture,
        mode: stage.mode(),
        pick,
        groups: stage.groups(),
        target,
        inputs: editor.inputs,
        policy: editor.policy,
        options: JSON.stringify(editor.options),
        authoring: authorsRelease(row, editor.options),
        drafts: editor.drafts,
        before: { drafts: editor.drafts, proposal: stage.proposal(), status: stage.status(), alert: stage.alert() },
      };
      host.gesture(true);
      return true;
    },
    move(pointer) {
      return step(pointer, (record, { drafts, travelled }) => {
        if (!travelled) {
          previews.cancel();
          editors.setDrafts(record.kind, record.before.drafts);
          record.drafts = record.before.drafts;
          stage.setProposal(record.before.proposal);
          stage.setStatus(record.before.status);
          stage.setAlert(record.before.alert);
          return;
        }
        editors.setDrafts(record.kind, drafts);
        record.drafts = drafts;
        stage.setStatus(record.authoring ? record.row.dragging.authoring : record.row.dragging.explicit);
        previews.request({ record, drafts });
      });
    },
    release(pointer) {
      return step(pointer, (record, { drafts, travelled }) => {
        if (!travelled) {
          finish(record);
          restore(record);
          return;
        }
        editors.setDrafts(record.kind, drafts);
        record.drafts = drafts;
        finish(record);
        if (record.authoring) {
          const row = record.row;
          editors.admit(record.kind, drafts, () => {
            if (!authorsRelease(row, editors.editor(record.kind).options)) throw new Error(row.messages.authoring);
          });
          return;
        }
        const proposal = editors.candidate(record.kind, drafts);
        stage.setProposal(proposal);
        stage.setStatus(record.row.released);
        stage.setAlert('');
      });
    },
    cancel() {
      const record = current;
      if (!record) return false;
      finish(record);
      restore(record);
      return true;
    },
    dispose() {
      const record = current;
      if (record) finish(record);
      previews.dispose();
    },
  };
}
