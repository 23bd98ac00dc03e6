// Writes of the editor state that are not document edits: the view (active
// layer, frame, selections, group scope), the busy state and the status and
// notice lines. Other subsystems call these instead of writing signals.
import { batch } from '@preact/signals';
import { errorText } from './editPipeline';
import { editorWrites, type CanvasResizeState, type EditorStore, type NodeSelection } from './editorStore';

export function setActiveLayer(store: EditorStore, layerId: string): void {
  if (store.state.document.value.layers.some((layer) => layer.id === layerId)) editorWrites(store).activeLayerId.value = layerId;
}

/** Moves to a frame, limited to the document's frames. */
export function setCurrentFrame(store: EditorStore, frame: number): void {
  const last = store.state.document.value.duration - 1;
  editorWrites(store).frame.value = Math.min(Math.max(0, Math.floor(frame)), last);
}

export function setSelection(store: EditorStore, ids: readonly string[], nodes: NodeSelection | null = null): void {
  const state = editorWrites(store);
  batch(() => {
    state.selection.value = ids;
    state.nodeSelection.value = nodes;
  });
}

/** Starts, moves or ends the canvas resize of Document settings. */
export function setCanvasResize(store: EditorStore, resize: CanvasResizeState | null): void {
  editorWrites(store).canvasResize.value = resize;
}

export function setGroupScope(store: EditorStore, groups: readonly string[]): void {
  editorWrites(store).groupScope.value = groups;
}

export function setLiveMotionView(store: EditorStore, shown: boolean): void {
  editorWrites(store).liveMotionView.value = shown;
}

/** A pointer gesture starts or ends; edits are ignored meanwhile. */
export function setGesture(store: EditorStore, active: boolean): void {
  editorWrites(store).gesture.value = active;
}

/** An operation holds the document (save, open, export…); edits are ignored until it is released. */
export function holdEditor(store: EditorStore, operation: string): () => void {
  const busy = editorWrites(store).busy;
  if (busy.value !== '') throw new Error(`The editor is busy with ${busy.value}.`);
  busy.value = operation;
  return () => {
    if (busy.value === operation) busy.value = '';
  };
}

export function setStatus(store: EditorStore, text: string): void {
  editorWrites(store).status.value = text;
}

/** Adds a sentence after what the status line shows (a step's label): "Merge drawing. Brush stroke kept separately. …". */
export function addStatusSentence(store: EditorStore, sentence: string): void {
  const shown = store.state.status.value;
  setStatus(store, shown ? `${/[.!?…]$/.test(shown) ? shown : `${shown}.`} ${sentence}` : sentence);
}

/** Shows a warning as it is, or an error in its "Error: " form. */
export function showNotice(store: EditorStore, notice: string | Error): void {
  editorWrites(store).notice.value = notice instanceof Error ? errorText(notice) : notice;
}

export function clearNotice(store: EditorStore): void {
  editorWrites(store).notice.value = '';
}
