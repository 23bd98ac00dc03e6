// The live route controls of the editor: at most one `LiveCurveSession`
// open over a frozen copy of the document, checked against the editor
// context it was opened in, and `publish`, which turns one handle edit of
// the open mode into exactly one labelled undo step. Panels, captures and
// candidate builders belong to the handle families; this module opens the
// controls, runs the checks around a publication and sets the editor's
// state after the commit.
import { batch, signal, type Signal } from '@preact/signals';
import type { ComponentType } from 'preact';
import { adoptFrozenSnapshot, assertLiveData, assertPlainData, cloneJson, contentStamp, freezeSnapshot, isThenable } from '../base/plainData';
import { publishPreparedRecord } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import type { UndoHistory } from '../document/undoHistory';
import { validateProject } from '../document/validateProject';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { liveCurveModeRow, type LiveCurveModeRow } from './liveCurveModes';
import type { LiveHandlePanelProps } from './liveHandlePanelModel';
import type {
  DocumentPoint,
  HandleAdmissionOptions,
  HandleControlRequest,
  HandleCoupling,
  HandlePick,
  LiveCurveMode,
  LiveCurveSession,
  LiveHandle,
  LiveHandleCapture,
  LiveHandleSourceReader,
} from './liveHandleTypes';

/** What a publication reads of a family's resolved handle beyond the shared fields. */
interface PublishedHandle extends LiveHandle {
  readonly groupShapeIds?: readonly string[];
  readonly groupId?: string;
  readonly role?: string;
}

/** The properties the main component gives the panel of the open mode; the group panel in mode "independentGroup" also gets `independent`. */
export type LiveCurvePanelProps = LiveHandlePanelProps & { independent?: boolean };

/** A handle family: its capture, candidate builder(s) and panel. */
export interface LiveCurveFamily {
  capture(read: LiveHandleSourceReader): LiveHandleCapture<LiveHandle, unknown>;
  prepare(requests: HandleControlRequest[], options: HandleAdmissionOptions): Project;
  /** The aligned variant of the tangent families. */
  prepareAligned?(requests: HandleControlRequest[], options: HandleAdmissionOptions): Project;
  panel: ComponentType<LiveCurvePanelProps>;
}

export interface IndependentRouteNotice {
  project: Project;
  revision: number;
  frame: number;
  layerId: string;
  groupId: string;
  role: string;
  members: number;
}

/** What the controls read and set of the editor around them. */
export interface LiveCurveEditor {
  store(): EditorStore;
  /** Another operation holds the editor (the open controls themselves not counted). */
  busy(): boolean;
  /** The active command (an open dialog command), or null. */
  commandMode(): string | null;
  tool(): string;
  chooseSelectTool(): void;
  closeMenu(): void;
  clearFrameRange(): void;
  family(mode: LiveCurveMode): LiveCurveFamily | undefined;
  /** The content stamp of a document's movie clock topology. */
  clockTopology(project: Project): string;
  /** Shows a refusal in the editor's error line. */
  showError(error: unknown): void;
  clearError(): void;
}

export const LIVE_CURVE_MESSAGES = {
  context: 'Original live curve source or editor context changed. Reopen the controls.',
  snapshot: 'Original live curve snapshot changed.',
  closed: 'Live curve controls closed or changed.',
  reenter: 'Live curve publication cannot reenter.',
  coupling: 'Choose supported original waypoint handle coupling.',
  reentered: 'Live waypoint publication was reentered.',
  synchronous: 'Live curve admission must be synchronous.',
  inputs: 'Live curve publication inputs changed.',
  finalSynchronous: 'Live curve final admission must be synchronous.',
  historySnapshot: 'Waypoint handle history snapshot changed.',
  recovery: 'Waypoint handle recovery data changed.',
  data: 'Live curve publication data changed.',
  nestedFinal: 'Nested movie curve final publication changed.',
  waypointFinal: 'Live waypoint final publication data changed.',
  topology: 'Nested waypoint publication clock topology changed.',
  nestedWaypointFinal: 'Nested waypoint final publication changed.',
  handleFinal: 'Waypoint handle final data changed.',
} as const;

export interface LiveCurveControls {
  /** The open controls, or null. */
  readonly session: Signal<LiveCurveSession | null>;
  readonly notice: Signal<IndependentRouteNotice | null>;
  /** The controls counter: an opening takes its next value; frame moves, tool changes and sampled-stage switches advance it. */
  readonly counter: Signal<number>;
  publishLiveCurve(mode?: LiveCurveMode): void;
  advance(): void;
  close(): void;
  /** Runs the open session's check (a failure closes the controls and shows its message) and drops a stale notice. */
  revalidate(): void;
  /** The independent route line while its notice still matches the editor, else null. */
  noticeLine(): string | null;
}

interface EditorContext {
  document: Project;
  stamp: string;
  history: UndoHistory;
  revision: number;
  frame: number;
  layerId: string;
  tool: string;
  groupScope: readonly string[];
  groupStamp: string;
  selection: readonly string[];
  selectionStamp: string;
  folder: string | null;
  manifest: string | null;
  manifestStamp: string;
  id: number;
}

function captureContext(editor: LiveCurveEditor, id: number): EditorContext {
  const state = editor.store().state;
  const document = state.document.peek();
  adoptFrozenSnapshot(document);
  const groupScope = state.groupScope.peek();
  const selection = state.selection.peek();
  const manifest = state.manifest.peek();
  return {
    document,
    stamp: contentStamp(document),
    history: state.history.peek(),
    revision: state.revision.peek(),
    frame: state.frame.peek(),
    layerId: state.activeLayerId.peek(),
    tool: editor.tool(),
    groupScope,
    groupStamp: contentStamp(groupScope),
    selection,
    selectionStamp: contentStamp(selection),
    folder: state.folder.peek(),
    manifest,
    manifestStamp: contentStamp(manifest),
    id,
  };
}

function findSpan(project: Project, layerId: string, spanId: string) {
  return project.layers.find((layer) => layer.id === layerId)?.liveMotionSpans?.find((span) => span.id === spanId);
}

export function createLiveCurveControls(editor: LiveCurveEditor): LiveCurveControls {
  const session = signal<LiveCurveSession | null>(null);
  const notice = signal<IndependentRouteNotice | null>(null);
  const counter = signal(0);
  /** The publication running now: a second one is refused and, in waypoint-like modes, marks it re-entered. */
  let running: { reentered: boolean } | null = null;

  function contextHolds(context: EditorContext): boolean {
    const state = editor.store().state;
    const document = state.document.peek();
    return (
      editor.commandMode() === null &&
      counter.peek() === context.id &&
      !editor.busy() &&
      document === context.document &&
      contentStamp(document) === context.stamp &&
      state.history.peek() === context.history &&
      state.revision.peek() === context.revision &&
      state.frame.peek() === context.frame &&
      state.activeLayerId.peek() === context.layerId &&
      editor.tool() === context.tool &&
      state.groupScope.peek() === context.groupScope &&
      contentStamp(context.groupScope) === context.groupStamp &&
      state.selection.peek() === context.selection &&
      contentStamp(context.selection) === context.selectionStamp &&
      state.folder.peek() === context.folder &&
      state.manifest.peek() === context.manifest &&
      contentStamp(context.manifest) === context.manifestStamp
    );
  }

  function checkContext(context: EditorContext): void {
    if (!contextHolds(context)) throw new Error(LIVE_CURVE_MESSAGES.context);
  }

  function publishLiveCurve(mode: LiveCurveMode = 'root'): void {
    const row = liveCurveModeRow(mode);
    const family = editor.family(mode);
    const store = editor.store();
    if (session.peek() !== null || editor.commandMode() !== null || editor.busy() || !family) return;
    if (!hasLiveMotionSpans(store.state.document.peek())) return;
    editor.closeMenu();
    notice.value = null;
    counter.value = counter.peek() + 1;
    try {
      const context = captureContext(editor, counter.peek());
      assertLiveData(context.document);
      if (row.guarded) assertPlainData(context.document);
      validateProject(context.document);
      checkContext(context);
      const snapshot = freezeSnapshot(cloneJson(context.document));
      checkContext(context);
      if (row.guarded) assertPlainData(snapshot);
      const snapshotStamp = contentStamp(snapshot);
      if (snapshotStamp !== context.stamp) throw new Error(LIVE_CURVE_MESSAGES.snapshot);
      const opened: LiveCurveSession = {
        id: context.id,
        mode,
        snapshot,
        at: context.frame,
        validate: () => {
          checkContext(context);
          const current = session.peek();
          if (current?.id !== context.id || current.mode !== mode || contentStamp(snapshot) !== snapshotStamp) throw new Error(LIVE_CURVE_MESSAGES.closed);
        },
        publish: (pick, target, active, coupling = 'independent') => publication(opened, row, family, context, pick, target, active, coupling),
      };
      session.value = opened;
      editor.clearError();
    } catch (error) {
      editor.showError(error);
    }
  }

  function publication(
    opened: LiveCurveSession,
    row: LiveCurveModeRow,
    family: LiveCurveFamily,
    context: EditorContext,
    pick: HandlePick,
    target: DocumentPoint,
    active: () => unknown,
    coupling: HandleCoupling,
  ): void {
    if (running) {
      if (row.waypointLike) running.reentered = true;
      throw new Error(LIVE_CURVE_MESSAGES.reenter);
    }
    const marks = { reentered: false };
    running = marks;
    let capture: LiveHandleCapture<LiveHandle, unknown> | undefined;
    try {
      const tangentMode = row.mode === 'waypointTangent' || row.mode === 'groupWaypointTangent';
      const request: Record<string, unknown> = { pick, target };
      if (row.mode === 'waypointTangent' || (row.mode === 'groupWaypointTangent' && coupling === 'aligned')) request.coupling = coupling;
      assertLiveData(request);
      if (row.mode === 'treeWaypoint' || row.guarded) assertPlainData(request);
      if ((coupling !== 'independent' && coupling !== 'aligned') || (coupling === 'aligned' && !tangentMode)) throw new Error(LIVE_CURVE_MESSAGES.coupling);
      const requestStamp = contentStamp(request);
      const copy = cloneJson(request);
      const state = editor.store().state;

      const check = () => {
        if (row.waypointLike && marks.reentered) throw new Error(LIVE_CURVE_MESSAGES.reentered);
        if (isThenable(active())) throw new Error(LIVE_CURVE_MESSAGES.synchronous);
        opened.validate();
        if (row.family.strict) {
          assertPlainData(state.document.peek());
          assertPlainData(opened.snapshot);
          assertPlainData(request);
          assertPlainData(copy);
        }
        if (contentStamp(request) !== requestStamp || contentStamp(copy) !== requestStamp) throw new Error(LIVE_CURVE_MESSAGES.inputs);
        opened.validate();
        if (isThenable(active())) throw new Error(LIVE_CURVE_MESSAGES.finalSynchronous);
      };

      check();
      const topology = row.clockTopology ? editor.clockTopology(opened.snapshot) : '';
      check();
      capture = family.capture(() => {
        check();
        return { project: opened.snapshot, revision: 0, frame: opened.at };
      });
      check();
      const owner = capture.resolve(...row.family.pickKeys.map((key) => pick[key])) as PublishedHandle;
      check();

      const requests: HandleControlRequest[] = [{ owner, target: { x: target.x, y: target.y } }];
      const candidate =
        coupling === 'aligned' && family.prepareAligned
          ? family.prepareAligned(requests, { validate: check, coupling: 'aligned' })
          : family.prepare(requests, { validate: check });
      check();
      if (row.guarded) assertPlainData(candidate);
      const candidateStamp = contentStamp(candidate);
      const candidateText = JSON.stringify(candidate);
      validateProject(candidate);
      check();

      const span = findSpan(opened.snapshot, String(pick.layerId), String(pick.spanId));
      if (!span) throw new Error(LIVE_CURVE_MESSAGES.data);
      const members = [...((row.mode === 'independentGroup' ? owner.groupShapeIds : owner.shapeIds) ?? [])];
      const membersStamp = contentStamp(members);
      const frame = row.mode === 'independentGroup' ? opened.at : span.start;
      const before = cloneJson(opened.snapshot);
      const beforeStamp = contentStamp(before);
      if (row.guarded && beforeStamp !== contentStamp(opened.snapshot)) throw new Error(LIVE_CURVE_MESSAGES.historySnapshot);
      check();

      const record = context.history.prepareRecord(before, row.family.undoLabel);
      const unchanged = () =>
        contentStamp(candidate) === candidateStamp &&
        JSON.stringify(candidate) === candidateText &&
        contentStamp(before) === beforeStamp &&
        contentStamp(members) === membersStamp;
      const compare = (message: string) => {
        if (!unchanged()) throw new Error(message);
      };
      if (row.guarded) {
        assertPlainData(candidate);
        assertPlainData(before);
        assertPlainData(members);
        compare(LIVE_CURVE_MESSAGES.recovery);
      }
      const recoveryText = JSON.stringify({ project: candidate, folder: context.folder, manifest: context.manifest });

      check();
      capture.assertCurrent();
      compare(LIVE_CURVE_MESSAGES.data);
      check();
      if (row.family.strict) {
        assertPlainData(candidate);
        assertPlainData(before);
        assertPlainData(members);
        compare(LIVE_CURVE_MESSAGES.nestedFinal);
        check();
      }
      if (row.waypointLike) {
        assertLiveData(candidate);
        assertLiveData(before);
        assertLiveData(members);
        compare(LIVE_CURVE_MESSAGES.waypointFinal);
        check();
      }
      if (row.clockTopology) {
        if (editor.clockTopology(candidate) !== topology) throw new Error(LIVE_CURVE_MESSAGES.topology);
        check();
        compare(LIVE_CURVE_MESSAGES.nestedWaypointFinal);
        check();
      }
      if (row.mode === 'root' || row.mode === 'group' || row.mode === 'independentGroup') check();
      if (row.guarded) {
        if (!unchanged() || contentStamp(state.document.peek()) !== contentStamp(opened.snapshot)) throw new Error(LIVE_CURVE_MESSAGES.handleFinal);
        check();
      }
      if (JSON.stringify({ project: candidate, folder: context.folder, manifest: context.manifest }) !== recoveryText) throw new Error(LIVE_CURVE_MESSAGES.data);

      // Commit: nothing below refuses. The controls close in the same batch,
      // so the editor's watchers see the new frame and tool with no controls open.
      batch(() => {
        publishPreparedRecord(editor.store(), record, context.history, candidate, row.family.undoLabel, { frame, layerId: String(pick.layerId), selection: members });
        editor.clearFrameRange();
        editor.chooseSelectTool();
        session.value = null;
        notice.value =
          row.mode === 'independentGroup'
            ? {
                project: state.document.peek(),
                revision: state.revision.peek(),
                frame,
                layerId: String(pick.layerId),
                groupId: owner.groupId ?? String(pick.groupId),
                role: owner.role ?? String(pick.role),
                members: members.length,
              }
            : null;
      });
      editor.clearError();
    } finally {
      capture?.dispose();
      if (running === marks) running = null;
    }
  }

  function noticeLine(): string | null {
    const line = notice.value;
    if (!line) return null;
    const state = editor.store().state;
    if (
      state.document.value !== line.project ||
      state.revision.value !== line.revision ||
      state.frame.value !== line.frame ||
      state.activeLayerId.value !== line.layerId
    ) {
      return null;
    }
    return `Independent route ${line.groupId} / ${line.role} · ${line.members} artwork members`;
  }

  function close(): void {
    session.value = null;
  }

  function revalidate(): void {
    if (notice.peek() && noticeLine() === null) notice.value = null;
    const open = session.peek();
    if (!open) return;
    try {
      open.validate();
    } catch (error) {
      close();
      editor.showError(error);
    }
  }

  return {
    session,
    notice,
    counter,
    publishLiveCurve,
    advance: () => void (counter.value = counter.peek() + 1),
    close,
    revalidate,
    noticeLine,
  };
}
