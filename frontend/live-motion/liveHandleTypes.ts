// The records every on-stage live handle shares: the source a capture reads,
// the frozen public handle a capture resolves, the control request a
// preparation takes, the unapplied draft a drag or Preview shows, the open
// live curve controls of the main component and the stage hooks a panel
// connects to the stage.
import type { Project } from '../document/records';
import type { DocumentPoint, HandlePointerEvent } from '../motion/sampledStageView';

export type { DocumentPoint, HandlePointerEvent, StageView, StageViewBase } from '../motion/sampledStageView';

/** The open live curve controls' mode: which handle family the panel edits. */
export type LiveCurveMode =
  | 'root'
  | 'group'
  | 'independentGroup'
  | 'tree'
  | 'waypoint'
  | 'groupWaypoint'
  | 'treeWaypoint'
  | 'waypointTangent'
  | 'groupWaypointTangent';

export type HandleCoupling = 'independent' | 'aligned';

/** What a source reader answers: a document, its revision and the frame the controls look at. */
export interface LiveHandleSource {
  project: Project;
  revision: number;
  frame: number;
}

export type LiveHandleSourceReader = () => LiveHandleSource;

/** The source reader and the synchronous check that the open controls are still valid. */
export interface LiveHandleContext {
  readSource: LiveHandleSourceReader;
  validate: () => void;
}

/**
 * A resolved handle: frozen, handed out by a capture, and the only key to the
 * capture's private record of it. Every family carries its pick keys (layerId,
 * spanId and shapeId or groupId, and role or waypointIndex), `frame`,
 * `revision`, `shapeIds` (the tween's roots) and the document `point`.
 */
export interface LiveHandle {
  readonly layerId: string;
  readonly spanId: string;
  readonly frame: number;
  readonly revision: number;
  readonly shapeIds: readonly string[];
  readonly point: DocumentPoint;
  readonly [key: string]: unknown;
}

/** One document snapshot captured for one handle family. Its owner disposes it. */
export interface LiveHandleCapture<H extends LiveHandle = LiveHandle, C = unknown> {
  /** A fresh list of plain hints, one per eligible handle. */
  readonly choices: C[];
  resolve(...pick: unknown[]): H;
  /** Throws unless the capture is live and its source unchanged. */
  assertCurrent(): void;
  dispose(): void;
}

/** One requested move of a handle to a document point. */
export interface HandleControlRequest<H extends LiveHandle = LiveHandle> {
  owner: H;
  target: { x: number; y: number };
}

export interface HandleAdmissionOptions {
  validate?: () => void;
  coupling?: 'aligned';
}

/** An unapplied preview of a handle edit. `validate` throws once it was discarded or anything behind it changed. */
export interface HandleDraft<H extends LiveHandle = LiveHandle> {
  readonly project: Project;
  readonly owner: H;
  readonly target: DocumentPoint;
  readonly opposite?: DocumentPoint;
  readonly validate: () => void;
}

/** A chosen handle's identity as the panel, the controller and the publication carry it. */
export type HandlePick = Readonly<Record<string, string | number>>;

/** The start or end cubic control of a plain live root route. */
export type CurvePick = {
  readonly layerId: string;
  readonly spanId: string;
  readonly shapeId: string;
  readonly role: 'start' | 'end';
};

/** The main component's open live curve controls; at most one at a time. */
export interface LiveCurveSession {
  readonly id: number;
  readonly mode: LiveCurveMode;
  readonly snapshot: Project;
  readonly at: number;
  validate(): void;
  publish(pick: HandlePick, target: DocumentPoint, validate: () => void, coupling?: HandleCoupling): void;
}

/** What a panel connects to the stage while the controls are open. */
export interface LiveHandleStageHooks {
  down(event: HandlePointerEvent): boolean;
  move(event: HandlePointerEvent): void;
  up(event: HandlePointerEvent): void;
  cancel(): void;
  /** Draws the handle overlay in CSS pixels of the canvas box. */
  handles(context: CanvasRenderingContext2D): void;
  /** Draws the draft's preview instead of the stage artwork; true when it did. */
  scene(context: CanvasRenderingContext2D, scale: number): boolean;
}
