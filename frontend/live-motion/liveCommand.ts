// The life of a live command: one dialog command at a time per editor
// window, opened on a structured clone of the document with the editor
// context it was opened in, checked against that context whenever the
// document, the frame or the revision moves, and published as exactly one
// labelled undo step through the edit pipeline.
import { batch, effect, signal, untracked, type Signal } from '@preact/signals';
import { contentStamp } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { clearNotice, setActiveLayer, setCurrentFrame, setGroupScope, setSelection, showNotice } from '../document/editorView';
import type { Project } from '../document/records';
import type { UndoHistory } from '../document/undoHistory';
import { selectFrames } from '../timeline/timelineState';

export type LiveCommandMode = 'liveCreate' | 'liveRemove' | 'liveEdit' | 'livePreview' | 'liveMovie' | 'liveSplit';

/** What a live command needs of the editor window it runs in. */
export interface LiveCommandHost {
  /** The window's live command slot: one live command at a time per window. */
  readonly commands: LiveCommandSlot;
  store(): EditorStore;
  /** The active command mode (any open dialog of the window counts), or null. */
  mode(): string | null;
  /** Sets the command mode: the command's dialog opens. */
  open(mode: LiveCommandMode): void;
  /** Clears the command mode; the focus returns to where the command was opened from, or to the stage. */
  close(toStage: boolean): void;
  tool(): string;
  /** Makes the selection tool current. */
  chooseSelectTool(): void;
  /** A save or other project operation, a drawing or stage edit, playback, Test Movie, the sampled stage or a symbol edit holds the editor. */
  blocked(): boolean;
  closeMenu(): void;
}

/** The editor context a live command was opened in; everything here is compared again before it publishes. */
export interface EditorContext {
  counter: number;
  document: Project;
  stamp: string;
  history: UndoHistory;
  revision: number;
  frame: number;
  layer: string;
  tool: string;
  scope: string;
  selection: string;
  folder: string | null;
  manifest: string | null;
  manifestStamp: string;
}

export interface LiveCommandRecord {
  id: number;
  mode: LiveCommandMode;
  /** The split kind of "liveSplit". */
  subMode?: string;
  snapshot: Project;
  at: number;
  track: string;
  context: EditorContext;
  /** Throws when the command may no longer act. */
  validate(): void;
  /** Ends the command if it is still the active one; the focus returns to the opener, or with `toStage` to the stage. */
  close(toStage?: boolean): void;
}

/** The open live command of a window and the count of commands opened in it. */
export interface LiveCommandSlot {
  record: Signal<LiveCommandRecord | null>;
  counter: number;
}

export function createLiveCommandSlot(): LiveCommandSlot {
  return { record: signal(null), counter: 0 };
}

/** The open live command of the window, or null. */
export function liveCommandRecord(host: LiveCommandHost): Signal<LiveCommandRecord | null> {
  return host.commands.record;
}

export function captureEditorContext(host: LiveCommandHost): EditorContext {
  const state = host.store().state;
  const document = state.document.peek();
  const manifest = state.manifest.peek();
  return {
    counter: host.commands.counter,
    document,
    stamp: contentStamp(document),
    history: state.history.peek(),
    revision: state.revision.peek(),
    frame: state.frame.peek(),
    layer: state.activeLayerId.peek(),
    tool: host.tool(),
    scope: JSON.stringify(state.groupScope.peek()),
    selection: contentStamp(state.selection.peek()),
    folder: state.folder.peek(),
    manifest,
    manifestStamp: contentStamp(manifest),
  };
}

/** True while the live editor still shows exactly the captured context and nothing holds it. */
export function sameEditorContext(host: LiveCommandHost, context: EditorContext): boolean {
  const state = host.store().state;
  const manifest = state.manifest.peek();
  return (
    host.commands.counter === context.counter &&
    state.document.peek() === context.document &&
    state.history.peek() === context.history &&
    state.revision.peek() === context.revision &&
    state.frame.peek() === context.frame &&
    state.activeLayerId.peek() === context.layer &&
    host.tool() === context.tool &&
    JSON.stringify(state.groupScope.peek()) === context.scope &&
    contentStamp(state.selection.peek()) === context.selection &&
    state.folder.peek() === context.folder &&
    manifest === context.manifest &&
    contentStamp(manifest) === context.manifestStamp &&
    !host.blocked() &&
    contentStamp(context.document) === context.stamp
  );
}

/** How a live command opens. */
export interface LiveCommandOpening {
  mode: LiveCommandMode;
  subMode?: string;
  /** The command is offered only when this holds for the document. */
  available(project: Project): boolean;
  /** The data check of the document (`assertLiveMotionData` or `assertPlainData`), with `validateProject` after it. */
  check(project: Project): void;
  contextMessage: string;
  snapshotMessage: string;
  closedMessage: string;
  /** `validate` compares the snapshot's stamp as well. */
  compareSnapshot: boolean;
  /** Also close when the tool, the selected layer, the selected shapes, the group scope or the project folder changes. */
  watchView?: boolean;
  /** Whether creating is refused while a symbol is edited in place. */
  refused?: () => boolean;
}

/**
 * Opens a live command: captures the editor context, clones the document and
 * stores the record with the command mode set. Answers the record, or null
 * when the command cannot open (an error is then shown in the error line).
 */
export function openLiveCommand(host: LiveCommandHost, opening: LiveCommandOpening): LiveCommandRecord | null {
  if (host.mode() !== null || host.blocked() || opening.refused?.()) return null;
  const store = host.store();
  if (!opening.available(store.state.document.peek())) return null;
  host.closeMenu();
  const slot = host.commands;
  try {
    slot.counter += 1;
    const id = slot.counter;
    const context = captureEditorContext(host);
    const check = () => {
      if (!sameEditorContext(host, context) || store !== host.store()) throw new Error(opening.contextMessage);
    };
    opening.check(context.document);
    check();
    const snapshot = structuredClone(context.document) as Project;
    check();
    if (contentStamp(snapshot) !== context.stamp) throw new Error(opening.snapshotMessage);
    check();
    const record: LiveCommandRecord = {
      id,
      mode: opening.mode,
      subMode: opening.subMode,
      snapshot,
      at: context.frame,
      track: context.layer,
      context,
      validate() {
        check();
        const open = slot.record.peek();
        if (
          host.mode() !== opening.mode ||
          open?.id !== id ||
          open.subMode !== opening.subMode ||
          (opening.compareSnapshot && contentStamp(snapshot) !== context.stamp)
        ) {
          throw new Error(opening.closedMessage);
        }
      },
      close(toStage = false) {
        if (slot.record.peek() !== record) return;
        slot.record.value = null;
        if (host.mode() === opening.mode) host.close(toStage);
      },
    };
    batch(() => {
      slot.record.value = record;
      host.open(opening.mode);
    });
    watchLiveCommand(host, record, opening.watchView === true);
    return record;
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return null;
  }
}

/** Calls the record's `validate` whenever what it depends on changes; a failure closes the command and shows the error. */
function watchLiveCommand(host: LiveCommandHost, record: LiveCommandRecord, view: boolean): void {
  const store = host.store();
  const slot = host.commands;
  let first = true;
  const stop = effect(() => {
    const state = store.state;
    void state.document.value;
    void state.frame.value;
    void state.revision.value;
    if (view) {
      void state.activeLayerId.value;
      void state.selection.value;
      void state.groupScope.value;
      void state.folder.value;
      host.tool();
    }
    void slot.record.value;
    if (first) {
      first = false;
      return;
    }
    untracked(() => {
      if (slot.record.peek() !== record || host.mode() !== record.mode) {
        // Closed some other way (the window closed its dialogs): nothing to report.
        if (slot.record.peek() === record) slot.record.value = null;
        queueMicrotask(() => stop());
        return;
      }
      try {
        record.validate();
      } catch (error) {
        record.close();
        showNotice(store, error instanceof Error ? error : new Error(String(error)));
      }
    });
  });
}

/** The shapes of a layer's key at exactly this frame. */
export function keyShapeIds(project: Project, layerId: string, frame: number): string[] {
  const layer = project.layers.find((entry) => entry.id === layerId);
  return layer?.keys.find((key) => key.frame === frame)?.shapes.map((shape) => shape.id) ?? [];
}

/** How a live command's candidate is published. */
export interface LivePublication {
  record: LiveCommandRecord;
  candidate: Project;
  label: string;
  frame: number;
  layer: string;
  selection: readonly string[];
  /** Run after the undo step is prepared and before anything changes; throws to refuse. */
  lastCheck(): void;
}

/**
 * Publishes a candidate as one undo step: the document becomes the
 * candidate, the editor shows the frame on the layer with the selection, the
 * frame range, group scope and node selection are cleared, the selection
 * tool is current and the command mode ends. The status shows the label (or
 * the recovery cache's full notice), the error line is cleared and the focus
 * goes to the stage.
 */
export function publishLiveCandidate(host: LiveCommandHost, publication: LivePublication): void {
  const { record, candidate, label, frame, layer, selection } = publication;
  const store = host.store();
  const context = record.context;
  const source = capturePreparedSource(store);
  if (source.document !== context.document || source.history !== context.history || source.revision !== context.revision) {
    throw new Error('Live command source changed before publication.');
  }
  publication.lastCheck();
  batch(() => {
    commitPreparedEdit(store, source, candidate, label, 'Live command source changed before publication.');
    setCurrentFrame(store, frame);
    setActiveLayer(store, layer);
    selectFrames(store, null);
    setGroupScope(store, []);
    setSelection(store, selection, null);
    host.chooseSelectTool();
    record.close(true);
    clearNotice(store);
  });
}
