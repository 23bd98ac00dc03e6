// The record of a sampled stage drag and what it is checked against: the
// pointer fields, the host and stage the drags run on, the route and point
// rows with their sentences, the kind-specific parts of a gesture, and the
// hit and signature helpers every row shares.
import type { ReadonlySignal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import type { SampledStageSample } from '../motion/sampledCapture';
import type { SampledGroupOwner, SampledOwner } from '../motion/sampledUnits';
import type { Box, Point, ScaleHandleId, SkewHandleId } from '../motion/sampledHandleGeometry';
import type { SampledPointTwin } from './sampledNodes';
import type { SampledPointCommands, SampledPointDrag } from './sampledPointCommands';
import type { CubicControl, RouteEdit, RouteGesture, RouteProposal, SampledRouteCommands } from './sampledRouteCommands';
import type { SampledStageBasis } from './sampledStage';
import type { SampledPoseCommands, SampledPoseDraft, SampledPoseDrafts, SampledPoseKind, SampledPosePick, SampledPoseProposal } from './sampledPoseCommands';
import type { StageView } from './liveHandleTypes';

/** The drag options of one unit: at most one pose option, and for complete groups whether a release authors. */
export interface SampledDragOptions {
  drag: SampledPoseKind | null;
  authorGroup: boolean;
}

/** The route and pivot handles a press can drag: one row per edit and unit, with the sentences of each. */
export type RouteRow = 'rootWaypoint' | 'rootCurve' | 'waypoint' | 'groupCurve' | 'groupPivot' | 'pivot';

interface RouteRowSays {
  edit: RouteEdit;
  groups: boolean;
  foreground: string;
  capture: string;
  source: string;
  pointer: string;
  preview: string;
}

export const ROUTE_ROWS: Record<RouteRow, RouteRowSays> = {
  rootWaypoint: {
    edit: 'waypoint',
    groups: false,
    foreground: 'Foreground artwork owns this waypoint position.',
    capture: 'The original waypoint capture changed.',
    source: 'The original waypoint source changed.',
    pointer: 'Invalid waypoint pointer coordinates.',
    preview: 'Invalid waypoint preview request.',
  },
  rootCurve: {
    edit: 'trajectory',
    groups: false,
    foreground: 'Foreground artwork owns this cubic control position.',
    capture: 'The original cubic control capture changed.',
    source: 'The original cubic control source changed.',
    pointer: 'Invalid cubic control pointer.',
    preview: 'Invalid cubic preview request.',
  },
  waypoint: {
    edit: 'waypoint',
    groups: true,
    foreground: 'Foreground artwork owns this waypoint position.',
    capture: 'The original waypoint capture changed.',
    source: 'The original waypoint source changed.',
    pointer: 'Invalid waypoint pointer coordinates.',
    preview: 'Invalid waypoint preview request.',
  },
  groupCurve: {
    edit: 'trajectory',
    groups: true,
    foreground: 'Foreground artwork owns this cubic control position.',
    capture: 'The original cubic control capture changed.',
    source: 'The original cubic control source changed.',
    pointer: 'Invalid cubic control pointer.',
    preview: 'Invalid cubic preview request.',
  },
  groupPivot: {
    edit: 'pivot',
    groups: true,
    foreground: 'Foreground artwork owns this group pivot position.',
    capture: 'The original group pivot capture changed.',
    source: 'The original group pivot capture changed.',
    pointer: 'Invalid group pivot pointer coordinates.',
    preview: 'Invalid pivot preview request.',
  },
  pivot: {
    edit: 'pivot',
    groups: false,
    foreground: 'Foreground artwork owns this pivot position.',
    capture: 'The original pivot capture changed.',
    source: 'The original pivot gesture changed.',
    pointer: 'Invalid pivot pointer coordinates.',
    preview: 'Invalid pivot preview request.',
  },
};

/** The pointer fields a press, move or release carries; mouse and pen read the same. */
export interface SampledPointer {
  pointerId: number;
  pointerType: string;
  isPrimary: boolean;
  button: number;
  clientX: number;
  clientY: number;
  shiftKey: boolean;
  preventDefault(): void;
  /** The samples the browser coalesced into this event, oldest first. */
  getCoalescedEvents?(): SampledPointer[];
}

/**
 * A stage drag of "Select multiple units" (a whole-track control circle, or the selection set's move, rotation,
 * scale or skew drag): a row of the press table that keeps its own drag record and checks it before every step.
 */
export interface SampledSetRow {
  /** Answers whether the row took the press. */
  down(event: SampledPointer): boolean | void;
  move(event: SampledPointer): void;
  up(event: SampledPointer): void;
  /** Cancels a running drag, restoring what it wrote; answers whether one ran. */
  cancel(): boolean;
  /** Cancels with the row's sentence when the view moved since the press. */
  checkView?(): void;
}

/** The canvas the drags capture the pointer on. */
export interface SampledCanvas {
  focus(options?: FocusOptions): void;
  setPointerCapture(pointerId: number): void;
  releasePointerCapture(pointerId: number): void;
  hasPointerCapture(pointerId: number): boolean;
}

export interface SampledHandleStage {
  readonly shown: ReadonlySignal<boolean>;
  readonly options: ReadonlySignal<{ multiple: boolean; groups: boolean }>;
  readonly pick: ReadonlySignal<SampledPosePick | null>;
  readonly presentation: ReadonlySignal<(SampledStageSample & { stamp: string }) | null>;
  readonly policy: ReadonlySignal<number>;
  openHandleSession(cancel: () => void): { close(): void };
  pickSampledStageUnit(layerId: string, shapeId: string): void;
  clearPick(): void;
}

export interface SampledHandleHost {
  store(): EditorStore;
  stage: SampledHandleStage;
  commands: SampledPoseCommands;
  /** The route and pivot edits whose markers the stage drags. */
  routes?: SampledRouteCommands;
  /** The anchor and handle edits of a picked path or compound polygon. */
  points?: SampledPointCommands;
  /** The rows a press tries, in order, while "Select multiple units" is on. */
  setRows?(): readonly SampledSetRow[];
  canvas(): SampledCanvas | null;
  /** The stage view with the canvas box on screen. */
  view(): StageView | null;
  /** Something holds the editor: playback, an operation, a tool gesture, scrubbing, a pen path or queued work. */
  blocked(): boolean;
  /** The rotation snap preference in degrees (0 snaps to 15°). */
  rotationSnap(): number;
  /** The layer draws in merge mode. */
  mergeLayer(layerId: string): boolean;
  /** The stage of a project at a frame; a basis the project differs from in one layer only spares sampling the others again. */
  sample(project: EditorStore['state']['document']['value'], frame: number, groups: boolean, basis?: SampledStageBasis): SampledStageSample;
  showError(error: unknown): void;
  clearError(): void;
  repaint(): void;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

/** The picked unit's artwork as the stage shows it: its members, their joint box and the pivot edits turn about. */
export interface SampledUnitFrame {
  members: Shape[];
  box: Box;
  pivot: Point;
}

/** A drag of a route or pivot marker: the saved value it moves from, the press point and the drafts it found. */
export interface RoutePart {
  kind: 'route';
  row: RouteRow;
  edit: RouteEdit;
  control: CubicControl | null;
  route: RouteGesture;
  /** The selection object of the press. */
  selection: object;
  /** The saved value the drag offsets: a waypoint offset, the chosen control's path offsets or the document pivot. */
  saved: Point;
  press: Point;
  value: Point;
  typing: number;
  before: Record<string, number>;
  written: Record<string, number>;
  proposal: RouteProposal | null;
}

/** The point rows a press tries, in order, after the pivot marker. */
export const POINT_ROWS: SampledPointTwin[] = ['compound-anchor', 'compound', 'tangent', 'node'];

/** A drag of a chosen anchor or handle: the twin's drag record, the saved point it moves from and the press point. */
export interface PointPart {
  kind: 'point';
  twin: SampledPointTwin;
  drag: SampledPointDrag;
  coupled: boolean;
  saved: Point;
  press: Point;
  value: Point;
}

/** The kind-specific part of a gesture. */
export type GesturePart =
  | RoutePart
  | PointPart
  | { kind: 'move'; offsetX: number; offsetY: number }
  | { kind: 'rotation'; pivot: Point; last: number; total: number; degrees: number }
  | { kind: 'scale'; handle: ScaleHandleId; pivot: Point; press: Point; factors: Point }
  | { kind: 'skew'; edge: SkewHandleId; axis: 'x' | 'y'; pivot: Point; press: Point; angle: number };

/** One running drag: everything it relies on, recorded at the press. */
export interface SampledGesture {
  pointer: number;
  pick: SampledPosePick;
  source: object;
  signature: string;
  view: string;
  rect: string;
  stageView: StageView;
  x: number;
  y: number;
  scale: number;
  frame: number;
  revision: number;
  groups: boolean;
  policy: number;
  options: SampledDragOptions;
  optionsRevision: number;
  before: SampledPoseDrafts;
  beforeRevisions: Record<SampledPoseDraft, number>;
  proposal: SampledPoseProposal | null;
  written: Partial<SampledPoseDrafts>;
  owner: SampledOwner | SampledGroupOwner;
  /** Whether the drag previews and ends in a proposal or a publication (a plain root move only fills drafts). */
  previews: boolean;
  pose: SampledStageSample | null;
  part: GesturePart;
}

/** The topmost visible, not fully transparent shape of the sampled scene under a document point (exact hit). */
export function topmostSampledShape(sample: SampledStageSample, point: Point): { layerId: string; shape: Shape } | null {
  for (let l = sample.scene.length - 1; l >= 0; l -= 1) {
    const item = sample.scene[l];
    const shapes = item.key.shapes;
    for (let s = shapes.length - 1; s >= 0; s -= 1) {
      const shape = shapes[s];
      if ((shape.opacity ?? 1) === 0) continue;
      if (hitTestShape(shape, point, 0)) return { layerId: item.layerId, shape };
    }
  }
  return null;
}

/** A document point in canvas-box pixels of a view. */
export function canvasPointOf(view: StageView, point: Point): Point {
  return { x: ((point.x * view.zoom + view.origin.x) * view.cssWidth) / view.width, y: ((point.y * view.zoom + view.origin.y) * view.cssHeight) / view.height };
}

export const viewSignature = (view: StageView) => JSON.stringify([view.zoom, view.origin.x, view.origin.y, view.width, view.height]);
export const rectSignature = (view: StageView) => JSON.stringify([view.left, view.top, view.cssWidth, view.cssHeight]);
export const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
