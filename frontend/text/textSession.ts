// Text editing sessions of one editor window: opening a session on a new or
// an existing text shape, the check that the document and the editing
// context are still those the session opened on, and the publication of the
// edited shape as one undo step ("Create text" or "Edit text"). Nothing
// reaches the document before the session finishes; meanwhile the stage
// shows the working shape as a draft.
import { batch, signal, type Signal } from '@preact/signals';
import { assertPlainData, cloneJson, contentStamp } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { Point, Project, Shape, TextSettings } from '../document/records';
import type { UndoHistory } from '../document/undoHistory';
import { validateProject } from '../document/validateProject';
import type { TextDraft } from '../stage/editingStage';

export const TEXT_CONTEXT_CHANGED = 'The original text source or editing context changed. Copy unfinished text before cancelling and reopening.';
export const TEXT_EDITOR_CLOSED = 'Text editor closed.';
export const TEXT_HISTORY_CHANGED = 'Text input or history changed during preparation.';
export const TEXT_OWNER_GONE = 'Original text object disappeared.';
export const PREPARED_TEXT_CHANGED = 'Prepared text changed before publication.';
export const MOTION_REFRESH_FAILED = 'Endpoint edit kept; automatic motion refresh failed: ';

/** One open text editing session. */
export interface TextSession {
  source: Project;
  revision: number;
  /** The document's content stamp when the session opened. */
  signature: string;
  at: number;
  layer: string;
  /** The JSON text of the group scope. */
  scope: string;
  /** The edited shape's identifier; absent for a new text. */
  owner?: string;
  shape: Shape;
  folder: string | null;
  manifest: string | null;
  refresh: boolean;
  point?: Point;
  /** The history of the document when the session opened. */
  history: UndoHistory;
  /** The session's editor opened on the shape: its key differs per session. */
  serial: number;
}

/** What the window tells the sessions. */
export interface TextSessionHost {
  store(): EditorStore;
  /** An operation, a stage gesture, a preview or a live sampled view runs (text editing itself not counted). */
  busy(): boolean;
  fill(): string;
  stroke(): string;
  /** The tab's automatic refresh of remembered motion. */
  autoRefresh(): boolean;
  /** A session opened or closed. */
  editing(open: boolean): void;
  /** The text panel's content-field selection is forgotten. */
  clearContentSelection?(): void;
  /** The stage takes the keyboard focus. */
  focusStage?(): void;
}

export interface TextSessions {
  readonly session: Signal<TextSession | null>;
  /** The working shape shown on the stage. */
  readonly draft: Signal<TextDraft | null>;
  /** The text settings of the next new text. */
  readonly defaults: Signal<TextSettings>;
  openTextSession(existing?: Shape, point?: Point, wrapWidth?: number, measure?: (shape: Shape) => Shape): TextSession | null;
  checkTextSession(session: TextSession): void;
  applyTextSession(shape: Shape, check: () => void): string | undefined;
  /** The editor published a new working shape. */
  preview(shape: Shape): void;
  cancelTextSession(): void;
}

export const INITIAL_TEXT_SETTINGS: TextSettings = { content: '', font: 'Arial', size: 32, bold: false, italic: false, align: 'left' };

function currentLayer(store: EditorStore) {
  const state = store.state;
  return state.document.value.layers.find((layer) => layer.id === state.activeLayerId.value);
}

/** Where a new text goes in a key: above the last shape of the group scope, or on top when the scope is empty or has none. */
export function newTextIndex(shapes: readonly Shape[], scope: readonly string[]): number {
  if (scope.length === 0) return shapes.length;
  for (let index = shapes.length - 1; index >= 0; index -= 1) {
    const groups = shapes[index].groups ?? [];
    if (scope.every((group, at) => groups[at] === group)) return index + 1;
  }
  return shapes.length;
}

/**
 * The document after a session: the owner replaced by the shape (removed when
 * the shape is empty), or a new text with content inserted into the key.
 */
export function documentAfterSession(document: Project, session: Pick<TextSession, 'layer' | 'at' | 'owner' | 'scope'>, shape: Shape): Project {
  const after = cloneJson(document);
  const layer = after.layers.find((candidate) => candidate.id === session.layer);
  if (!layer) throw new Error(TEXT_OWNER_GONE);
  const key = keyAtFrame(layer, session.at);
  const empty = (shape.text?.content ?? '') === '';
  if (session.owner !== undefined) {
    const index = key.shapes.findIndex((candidate) => candidate.id === session.owner);
    if (index < 0) throw new Error(TEXT_OWNER_GONE);
    if (empty) key.shapes.splice(index, 1);
    else key.shapes[index] = cloneJson(shape);
  } else if (!empty) {
    key.shapes.splice(newTextIndex(key.shapes, JSON.parse(session.scope) as string[]), 0, cloneJson(shape));
  }
  return after;
}

export function createTextSessions(host: TextSessionHost): TextSessions {
  const session = signal<TextSession | null>(null);
  const draft = signal<TextDraft | null>(null);
  const defaults = signal<TextSettings>({ ...INITIAL_TEXT_SETTINGS });
  let serial = 0;

  const close = () => {
    batch(() => {
      session.value = null;
      draft.value = null;
    });
    host.editing(false);
  };

  function openTextSession(existing?: Shape, point?: Point, wrapWidth?: number, measure?: (shape: Shape) => Shape): TextSession | null {
    const store = host.store();
    const state = store.state;
    const layer = currentLayer(store);
    if (session.value || !layer || layer.locked || !layer.visible || host.busy() || state.liveMotionView.value) return null;
    const document = state.document.value;
    try {
      assertPlainData(document);
    } catch (failure) {
      setStatus(store, failure instanceof Error ? failure.message : String(failure));
      return null;
    }
    let shape: Shape;
    if (existing) {
      shape = cloneJson(existing);
    } else {
      const size = defaults.value.size;
      const created: Shape = {
        id: newId(),
        kind: 'text',
        x: point?.x ?? 0,
        y: point?.y ?? 0,
        width: 1,
        height: 1.2 * size,
        rotation: 0,
        fill: host.fill(),
        stroke: host.stroke(),
        strokeWidth: 0,
        points: [],
        text: { ...defaults.value, content: '', wrapWidth: wrapWidth ?? 0, scaleX: 1, scaleY: 1 },
      };
      delete created.text!.runs;
      if (state.groupScope.value.length > 0) created.groups = [...state.groupScope.value];
      try {
        shape = measure ? measure(created) : created;
      } catch (failure) {
        setStatus(store, failure instanceof Error ? failure.message : String(failure));
        return null;
      }
    }
    serial += 1;
    const opened: TextSession = {
      source: document,
      revision: state.revision.value,
      signature: contentStamp(document),
      at: state.frame.value,
      layer: layer.id,
      scope: JSON.stringify(state.groupScope.value),
      owner: existing?.id,
      shape,
      folder: state.folder.value,
      manifest: state.manifest.value,
      refresh: host.autoRefresh(),
      point,
      history: state.history.value,
      serial,
    };
    batch(() => {
      session.value = opened;
      draft.value = { document, frame: opened.at, layerId: opened.layer, ownerId: opened.owner, shape };
      setSelection(store, [shape.id]);
      host.clearContentSelection?.();
    });
    host.editing(true);
    return opened;
  }

  function checkTextSession(checked: TextSession): void {
    const store = host.store();
    const state = store.state;
    const layer = currentLayer(store);
    const selection = state.selection.value;
    const holds =
      session.value === checked &&
      state.folder.value === checked.folder &&
      state.manifest.value === checked.manifest &&
      host.autoRefresh() === checked.refresh &&
      selection.length === 1 &&
      selection[0] === checked.shape.id &&
      state.document.value === checked.source &&
      state.revision.value === checked.revision &&
      state.frame.value === checked.at &&
      state.activeLayerId.value === checked.layer &&
      JSON.stringify(state.groupScope.value) === checked.scope &&
      !host.busy() &&
      layer !== undefined &&
      !layer.locked &&
      layer.visible &&
      contentStamp(state.document.value) === checked.signature;
    if (!holds) throw new Error(TEXT_CONTEXT_CHANGED);
  }

  function applyTextSession(shape: Shape, editorCheck: () => void): string | undefined {
    const open = session.value;
    if (!open) return TEXT_EDITOR_CLOSED;
    const store = host.store();
    const state = store.state;
    try {
      assertPlainData(shape);
      const history = state.history.value;
      const historyRevision = history.revision;
      const stamp = contentStamp(shape);
      const check = () => {
        editorCheck();
        checkTextSession(open);
        assertPlainData(shape);
        if (state.history.value !== history || history.revision !== historyRevision || contentStamp(shape) !== stamp) throw new Error(TEXT_HISTORY_CHANGED);
      };
      check();
      const source = capturePreparedSource(store);
      const before = cloneJson(state.document.value);
      let after = documentAfterSession(state.document.value, open, shape);
      let refreshFailure: string | undefined;
      check();
      if (open.refresh && store.services.refreshChangedRememberedMotion) {
        const refreshed = cloneJson(after);
        try {
          store.services.refreshChangedRememberedMotion(before, refreshed, false);
          after = refreshed;
        } catch (failure) {
          refreshFailure = `${MOTION_REFRESH_FAILED}Error: ${failure instanceof Error ? failure.message : String(failure)}`;
        }
      }
      const gated = validateProject(after);
      const gatedStamp = contentStamp(gated);
      const changed = gatedStamp !== contentStamp(before);
      check();
      if (contentStamp(gated) !== gatedStamp) throw new Error(PREPARED_TEXT_CHANGED);
      if (changed) commitPreparedEdit(store, source, gated, open.owner === undefined ? 'Create text' : 'Edit text', PREPARED_TEXT_CHANGED);
      if (refreshFailure) setStatus(store, refreshFailure);
    } catch (failure) {
      return failure instanceof Error ? failure.message : String(failure);
    }
    const kept: TextSettings = { ...shape.text!, content: '' };
    delete kept.runs;
    batch(() => {
      defaults.value = kept;
      setSelection(store, shape.text!.content !== '' ? [shape.id] : []);
    });
    close();
    return undefined;
  }

  function cancelTextSession(): void {
    const open = session.value;
    if (!open) return;
    const store = host.store();
    close();
    setSelection(store, open.owner !== undefined ? [open.owner] : []);
    host.focusStage?.();
  }

  function preview(shape: Shape): void {
    const current = draft.value;
    if (!current || !session.value) return;
    draft.value = { ...current, shape };
  }

  return { session, draft, defaults, openTextSession, checkTextSession, applyTextSession, preview, cancelTextSession };
}
