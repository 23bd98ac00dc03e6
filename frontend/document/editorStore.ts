// The editor of one document tab: its state, built on signals, its undo
// history and the per-tab parts the editing subsystems keep. Components read
// the state through `store.state`; only the edit pipeline (and the commands
// built on it) writes, through `editorWrites`. Every part is reached from the
// store through `store.editor`.
import { computed, signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { freezeDocument } from './documentValues';
import { createEditorDocument } from './project';
import type { Project, Shape } from './records';
import { DEFAULT_HISTORY_BYTES, UndoHistory } from './undoHistory';

export const INITIAL_STATUS = 'Ready · Draw your first shape';

/** A node selection: one shape, its selected point indices and the picked point. */
export interface NodeSelection {
  shapeId: string;
  indices: number[];
  picked?: { index: number; part: 'anchor' | 'in' | 'out' };
  /** The picked point indices of further shapes, when anchors of several shapes are picked. */
  more?: { shapeId: string; indices: number[] }[];
}

/** Proposed bounds of a canvas resize, in stage units. */
export interface CanvasBounds {
  width: number;
  height: number;
  left: number;
  top: number;
}

export interface CanvasResizeState {
  document: Project;
  revision: number;
  bounds: CanvasBounds;
}

export interface WritableState {
  document: Signal<Project>;
  history: Signal<UndoHistory>;
  /** Follows every change of the history, so that labels and notices re-render. */
  historyRevision: Signal<number>;
  revision: Signal<number>;
  dirty: Signal<boolean>;
  status: Signal<string>;
  notice: Signal<string>;
  /** Name of the operation that holds the document, or empty. */
  busy: Signal<string>;
  /** A pointer gesture is in progress. */
  gesture: Signal<boolean>;
  activeLayerId: Signal<string>;
  frame: Signal<number>;
  selection: Signal<readonly string[]>;
  nodeSelection: Signal<NodeSelection | null>;
  groupScope: Signal<readonly string[]>;
  liveMotionView: Signal<boolean>;
  folder: Signal<string | null>;
  manifest: Signal<string | null>;
  canvasResize: Signal<CanvasResizeState | null>;
}

export type EditorReadState = { readonly [K in keyof WritableState]: ReadonlySignal<WritableState[K]['value']> } & {
  undoLabel: ReadonlySignal<string | undefined>;
  redoLabel: ReadonlySignal<string | undefined>;
  historyNotice: ReadonlySignal<string>;
};

/** Normalisation of a "merge" key by the geometry worker. */
export interface MergeRequest {
  shapes: Shape[];
  selectedIds?: readonly string[];
  /** Some Bezier shape of the key has its fill switched off. */
  preserveStrokeCurves: boolean;
  /**
   * What the edit changed in the key: the indices of the shapes it added or changed, and the shapes
   * it removed or changed as they were before it; the key is normalised around them.
   */
  edit?: KeyChange;
}

export interface KeyChange {
  edited: number[];
  vacated: Shape[];
}

/** Services of other subsystems that the pipeline calls; each is optional until that subsystem exists. */
export interface EditServices {
  normalizeMergeKey?: (request: MergeRequest) => Promise<{ artwork: Shape[]; selected?: string[] }>;
  captureNodeSelection?: (shape: Shape, selection: NodeSelection) => unknown;
  mapNodeSelection?: (captured: unknown, artwork: Shape[]) => NodeSelection | null;
  refreshChangedRememberedMotion?: (before: Project, after: Project, onlyAutomatic: boolean) => void;
  /** Writes the recovery cache; false or a throw means the cache is full. */
  recordRecoveryCache?: (json: string, folder: string | null, manifest: string | null) => boolean | void;
  /**
   * Takes over the recovery cache write after an edit, undo or redo: the
   * shell writes the store's document when the editor is idle. When set,
   * `recordRecoveryCache` is not called after edits.
   */
  scheduleRecoveryCache?: (store: EditorStore) => void;
  cancelStageGesture?: () => void;
  /** "Automatically refresh remembered endpoints this session". */
  autoRefreshRememberedEndpoints?: () => boolean;
  /** Runs before a scene action, undo or redo replaces the document with another active scene. */
  beforeSceneSwitch?: (store: EditorStore, previous: string, next: string) => void;
}

export interface EditorStore {
  readonly state: EditorReadState;
  readonly services: EditServices;
  /** The editor of this tab. */
  readonly editor: Editor;
}

/**
 * Background work of one tab, at most one job of each kind. The editing
 * subsystems add the kinds they run (each a field declared beside the code that
 * runs it), so that a new job of a kind can cancel or follow the running one.
 */
export interface EditorWork {
  /** The merge completion of queued drawing work, for callers that wait for it. */
  documentMerge?: Promise<void>;
}

/** Per-tab selection helpers; the selection subsystem declares its fields. */
export interface EditorSelection {}

/** Per-tab sessions (multi-frame editing, symbol scopes, scripts); their subsystems declare the fields. */
export interface EditorSessions {}

/** Per-tab clipboards; a new or opened document starts with them empty. The selection subsystem declares the fields. */
export interface EditorClipboard {}

/** Per-tab view state of the stage, the timeline and the panels; their subsystems declare the fields. */
export interface EditorStageView {}

/** Per-tab file state beside the saved folder and manifest; the shell declares its fields. */
export interface EditorFiles {}

/**
 * The editor of one document tab. It owns the tab's store and undo history;
 * the managers start empty and each subsystem fills its own field on first use.
 * What the window is doing (its mode, tools and playback) is the shell's and
 * carries over a tab switch.
 */
export interface Editor {
  readonly store: EditorStore;
  /** The tab's undo history (the store reads it as `state.history`). */
  readonly history: Signal<UndoHistory>;
  /** The writable signals of the store. */
  readonly writes: WritableState;
  readonly work: EditorWork;
  readonly selection: EditorSelection;
  readonly sessions: EditorSessions;
  readonly clipboard: EditorClipboard;
  readonly stageView: EditorStageView;
  readonly files: EditorFiles;
}

/** The editor of a new document tab. */
export function createEditor(
  document: Project = createEditorDocument(),
  services: EditServices = {},
  historyBytes = DEFAULT_HISTORY_BYTES,
): Editor {
  freezeDocument(document);
  const history = signal(new UndoHistory(historyBytes));
  const historyRevision = signal(0);
  const state: WritableState = {
    document: signal(document),
    history,
    historyRevision,
    revision: signal(0),
    dirty: signal(false),
    status: signal(INITIAL_STATUS),
    notice: signal(''),
    busy: signal(''),
    gesture: signal(false),
    activeLayerId: signal(document.layers[0].id),
    frame: signal(0),
    selection: signal([]),
    nodeSelection: signal(null),
    groupScope: signal([]),
    liveMotionView: signal(false),
    folder: signal(null),
    manifest: signal(null),
    canvasResize: signal(null),
  };
  const read = (pick: (h: UndoHistory) => string | undefined) =>
    computed(() => {
      void historyRevision.value;
      return pick(history.value);
    });
  const editor: Editor = {
    store: {
      state: {
        ...state,
        undoLabel: read((h) => h.undoLabel),
        redoLabel: read((h) => h.redoLabel),
        historyNotice: read((h) => h.notice) as ReadonlySignal<string>,
      },
      services,
      get editor() {
        return editor;
      },
    },
    history,
    writes: state,
    work: {},
    selection: {},
    sessions: {},
    clipboard: {},
    stageView: {},
    files: {},
  };
  return editor;
}

/** The store of a new document tab (the state its editor owns). */
export function createEditorStore(
  document: Project = createEditorDocument(),
  services: EditServices = {},
  historyBytes = DEFAULT_HISTORY_BYTES,
): EditorStore {
  return createEditor(document, services, historyBytes).store;
}

/** The writable signals. Only the edit pipeline and the commands built on it call this. */
export function editorWrites(store: EditorStore): WritableState {
  return store.editor.writes;
}
