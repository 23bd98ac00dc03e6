// The shapes a live handle panel is built from: what the main component and
// one handle family give it, the state its view reads, and the session its
// actions share while it is mounted.
import type { Project } from '../document/records';
import type { FrameTask } from '../base/frameTask';
import type { DraftPreview } from './handleDraftPreview';
import type { ControllerMember, HandleController } from './handleControllerTypes';
import type { HandleCanvas } from '../motion/sampledStageView';
import type {
  DocumentPoint,
  HandleCoupling,
  HandleDraft,
  HandlePick,
  LiveHandle,
  LiveHandleCapture,
  LiveHandleContext,
  LiveHandleStageHooks,
  StageViewBase,
} from './liveHandleTypes';
import type { LiveStage } from './liveStage';

/** What the main component gives a live handle panel. */
export interface LiveHandlePanelProps<P = HandlePick> {
  snapshot: Project;
  at: number;
  validate: () => void;
  /** The open controls' publish; waypoint handle panels also pass the coupling. */
  publish: (pick: P, target: DocumentPoint, check: () => void, coupling?: HandleCoupling) => unknown;
  canvas: (HandleCanvas & { width?: number; height?: number }) | null;
  view: () => StageViewBase;
  close: () => void;
  connect: (hooks: LiveHandleStageHooks | undefined) => void;
  invalidate: () => void;
  /**
   * Called as a drag's release publishes its edit: when the commit closes
   * the controls, the main component opens them again over the new document
   * with the panel's settings, so that the edited route stays in view.
   */
  reopen?: (kept: HandlePanelResume) => void;
  /** The settings of the panel a drag's commit closed, taken up on mount. */
  resume?: HandlePanelResume;
}

/** What a panel reopened after a drag takes over: the chosen handle (by identity) and the settings around it. */
export interface HandlePanelResume {
  /** The chosen owner's identity (see `choiceIdentity`). */
  choice: string;
  number: number;
  role: string;
  coupling: HandleCoupling;
  drag: boolean;
  authoring: boolean;
  alignedDrag: boolean;
  alignedAuthoring: boolean;
  remembered: boolean;
}

/** The sentences of a panel that differ between families. */
export interface HandlePanelTexts {
  preparing: string;
  none: string;
  badChoice: string;
  selected: string;
  targetChanged: string;
  inputsMissing: string;
  inputsChanged: string;
  previewChanged: string;
  renderChanged: string;
  /** Shown while a draft's preview is prepared (none: the status stays). */
  rendering?: string;
  ready: string;
  discarded: string;
  draftChanged: string;
  /** A choice overtaken by another input change while it resolved (else `inputsChanged`). */
  selectionOvertaken?: string;
  /** A coupling change overtaken by another input change (else `inputsChanged`). */
  couplingOvertaken?: string;
  /** A Preview overtaken by a discard (else `inputsChanged`). */
  previewSuperseded?: string;
}

/**
 * The handle role and coupling choices of the waypoint handle panels: a
 * handle is one role of a waypoint, and aligned coupling also turns the
 * opposite role's control (the controller member names that role and reads
 * its new point from a candidate).
 */
export interface HandleCouplingForm {
  /** A coupling other than the two. */
  unknown: string;
  /** Preview or Commit with a coupling other than the two, or aligned coupling without the opposite handle. */
  unsupported: string;
  changed: string;
  /** Aligned coupling has its own drag opt-in, and the controller is given the coupling fields only under aligned coupling. */
  separateAlignedDrag: boolean;
  /** The handle's starting circle is drawn again over every shown draft (else only with drag on or aligned coupling). */
  alwaysRedrawStart: boolean;
}

/** What one family gives the shared panel. */
export interface HandlePanelMember<C, P = HandlePick> {
  controller: ControllerMember;
  texts: HandlePanelTexts;
  /** The panel has a "Waypoint number" (1-based) beside the chosen owner. */
  waypointNumber: boolean;
  /** The handle role and coupling choices (waypoint handles). */
  coupling?: HandleCouplingForm;
  /** The resolve arguments of a choice (and waypoint number and role). */
  resolveArgs(choice: C, number: number, role: string): unknown[];
  /** The frozen pick of a resolved handle. */
  pickOf(handle: LiveHandle): P;
  /** The foot of the line drawn to the handle (curve controls); none draws the handle alone. */
  foot?(snapshot: Project, pick: P, handle: LiveHandle): DocumentPoint | undefined;
  /** Toggling "Evaluate remembered child timelines" keeps the draft and prepares its preview again (else it discards it). */
  rememberedKeepsDraft: boolean;
  /** Escape without a running drag discards the draft with the discard sentence. */
  escapeDiscards: boolean;
  /** Escape when the controller had no drag to cancel discards the draft and shows this status. */
  escapeAfterCancel?: string;
  /** The stage press's default action is prevented after the controller saw it. */
  preventPressDefault: boolean;
  /** The foreground test looks through symbol instances to the tween root that drew the artwork (nested movie routes). */
  foregroundThroughSymbols?: boolean;
  /** The foreground test accepts only the members of the handle's group rather than every start-key item. */
  foregroundGroupMembers?: boolean;
  /** The overlay draws the handles alone, without the tween's route under them (waypoint positions). */
  handlesOnly?: boolean;
}

export interface HandlePanelState<C> {
  choices: C[];
  index: number;
  /** The 1-based waypoint number (waypoint families). */
  number: number;
  /** The handle role and coupling (waypoint handles). */
  role: string;
  coupling: HandleCoupling;
  x: number;
  y: number;
  drag: boolean;
  authoring: boolean;
  /** The aligned coupling's drag opt-in (where it has its own) and release opt-in. */
  alignedDrag: boolean;
  alignedAuthoring: boolean;
  remembered: boolean;
  dragging: boolean;
  status: string;
  draft: HandleDraft | null;
  /** The chosen handle, or null. */
  handle: LiveHandle | null;
}

export interface HandlePanelDependencies {
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  /** The frame's plain document with remembered child timelines evaluated. */
  present?: (project: Project, at: number, signal: AbortSignal, check: () => void) => Promise<Project>;
}

export interface HandlePanelModel<C> {
  readonly state: Readonly<HandlePanelState<C>>;
  mount(): void;
  unmount(): void;
  /** Chooses the owner at the list index (the waypoint number goes back to 1). */
  choose(value: string): void;
  /** Chooses the waypoint number of the chosen owner. */
  chooseNumber(value: number): void;
  /** Chooses the handle role of the chosen waypoint. */
  chooseRole(role: string): void;
  setCoupling(value: string): void;
  setTarget(axis: 'x' | 'y', value: number): void;
  setDrag(on: boolean): void;
  setAuthoring(on: boolean): void;
  setAlignedDrag(on: boolean): void;
  setAlignedAuthoring(on: boolean): void;
  setRemembered(on: boolean): void;
  preview(): void;
  useDraftTarget(): void;
  commit(): void;
  discard(): void;
  close(): void;
  readonly hooks: LiveHandleStageHooks;
}

/** The opt-ins whose toggles end a drag started under the old setting. */
export type OptIn = 'drag' | 'authoring' | 'alignedDrag' | 'alignedAuthoring';

/**
 * What a mounted panel's actions share: the panel's givens, the state its
 * view reads and the working state behind it (revisions, the resolved handle
 * and its captures, the foreground stage and the draft machinery).
 */
export interface HandlePanelSession<C, P> {
  readonly member: HandlePanelMember<C, P>;
  readonly props: LiveHandlePanelProps<P>;
  readonly state: HandlePanelState<C>;
  /** Tells the view the state changed. */
  readonly changed: () => void;
  /** The controls' source reader and check, handed to captures and the controller. */
  readonly context: LiveHandleContext;
  alive: boolean;
  /** Advanced by every change of the chosen handle or target. */
  revision: number;
  couplingRevision: number;
  /** One counter per opt-in, advanced by every toggle. */
  readonly counters: Record<OptIn, number>;
  /** Advanced by every discard, so that a Preview can tell it was overtaken. */
  discards: number;
  pick: P | null;
  handle: LiveHandle | null;
  /** The same waypoint's opposite handle, resolved under aligned coupling. */
  opposite: LiveHandle | null;
  /** The capture kept for the chosen handle. */
  held: LiveHandleCapture | undefined;
  /** The capture behind the latest Preview. */
  previewCapture: LiveHandleCapture | undefined;
  target: { x: number; y: number };
  foregroundStage: LiveStage | undefined;
  foregroundReady: boolean;
  controller: HandleController | undefined;
  renderTask: FrameTask<HandleDraft> | undefined;
  previews: DraftPreview | undefined;
  /** The view the overlay was last drawn in. */
  shownView: string | undefined;
}

