// The shapes of the shared live handle pointer controller: what a family and
// the panel give it, the inputs it reads at every check, and the gestures it
// runs.
import type { Project } from '../document/records';
import type { HandleFamily } from './handleFamily';
import type {
  DocumentPoint,
  HandleCoupling,
  HandleDraft,
  HandlePick,
  HandlePointerEvent,
  LiveHandle,
  LiveHandleCapture,
  LiveHandleContext,
  LiveHandleSource,
  StageView,
  StageViewBase,
} from './liveHandleTypes';
import type { HandleCanvas } from '../motion/sampledStageView';

/** What one family gives the shared controller. */
export interface ControllerMember {
  readonly family: HandleFamily;
  capture(reader: () => LiveHandleSource): LiveHandleCapture;
  prepare(requests: { owner: LiveHandle; target: DocumentPoint }[], options: { validate: () => void; coupling?: 'aligned' }, aligned: boolean): Project;
  /** Aligned coupling: the opposite control's new point in a candidate. */
  opposite?(candidate: Project, opposite: LiveHandle): DocumentPoint;
  /** The role of the same waypoint's opposite control (aligned coupling). */
  oppositeRole?(role: string): string;
  /** A cancelled gesture shows its earlier draft again only in the view of its press. */
  readonly restoreNeedsPressView?: boolean;
}

export type HandlePublisher = (pick: HandlePick, target: DocumentPoint, check: () => void) => unknown;

export interface HandleControllerOptions {
  canvas: HandleCanvas;
  state: () => unknown;
  view: () => StageViewBase;
  foreground: (handle: LiveHandle, point: DocumentPoint) => unknown;
  preview: (draft: HandleDraft | null, live: boolean) => void;
  active: (running: boolean) => void;
  error: (error: unknown) => void;
  publish?: HandlePublisher;
  publishAligned?: HandlePublisher;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
}

export interface HandleController {
  down(event: HandlePointerEvent): boolean;
  move(event: HandlePointerEvent): void;
  up(event: HandlePointerEvent): void;
  /** Cancels the running or released drag; answers whether there was one. */
  cancel(): boolean;
  changed(): void;
  dispose(): void;
}

/** The panel's inputs as the controller reads them at every check. */
export interface HandleInputs {
  context: LiveHandleContext;
  pick: HandlePick;
  target: { x: number; y: number };
  revision: number;
  enabled: boolean;
  policy: number;
  authoring: boolean;
  authoringPolicy: number;
  alignedAuthoring: boolean;
  alignedAuthoringPolicy: number;
  coupling: HandleCoupling;
  couplingRevision: number;
  preview: HandleDraft | null;
}

/** The inputs and view of a press, kept to tell later whether they changed. */
export interface GestureBase {
  inputs: HandleInputs;
  readSource: unknown;
  validate: unknown;
  pickStamp: string;
  viewText: string;
}

/** One press-drag-release of a handle: running until released, then kept while its draft is shown. */
export interface HandleGesture {
  epoch: number;
  base: GestureBase;
  view: StageView;
  pointer: number;
  start: DocumentPoint;
  scope: LiveHandleCapture;
  owner: LiveHandle;
  oppositeOwner?: LiveHandle;
  target: DocumentPoint;
  prior: HandleDraft | null;
  preview: HandleDraft | null;
  observer?: { disconnect(): void };
  released: boolean;
}


/** The sentences of a controller that name its family's controls. */
export interface ControllerTexts {
  /** The family's phrase, lower case, and as a sentence starts with it. */
  phrase: string;
  Phrase: string;
  changedInputs: string;
  changedCapture: string;
  synchronous: string;
}

/** What a controller's steps share: its givens and the gestures it runs. */
export interface ControllerRun {
  readonly member: ControllerMember;
  readonly options: HandleControllerOptions;
  readonly texts: ControllerTexts;
  /** Advanced by every press and cancel, so that a press can tell it was overtaken. */
  epoch: number;
  /** The gesture whose pointer is down. */
  live: HandleGesture | undefined;
  /** The released gesture whose unapplied draft is shown. */
  released: HandleGesture | undefined;
  /** A press is being handled. */
  pressing: boolean;
  /** Nesting depth of draft publications; cancelled gestures wait for the outermost to end before they restore. */
  settling: number;
  deferred: HandleGesture[];
  disposed: boolean;
  /** The capture behind a released gesture's draft that a later press started from. */
  retained: { scope: LiveHandleCapture; draft: HandleDraft | null } | undefined;
  /** Marks a draft discarded. */
  readonly discards: WeakMap<HandleDraft, () => void>;
}
