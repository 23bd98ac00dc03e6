// "Copy Tavrin Frame JSON" and "Insert Tavrin Frame JSON" of the timeline:
// the selected frames of the visible rows written to the system clipboard as
// text, and such text inserted at the chosen cell into the current row and
// the rows below it as one edit.
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setStatus, showNotice } from '../document/editorView';
import type { Project } from '../document/records';
import { encodeFramesClipboard, pasteFramesClipboard } from './framesClipboard';
import { timelineRows } from './folders';
import { selectedFrames, timelineView } from './timelineState';

export const FRAME_JSON_MESSAGES = {
  noWrite: 'This browser does not support writing Tavrin Frame JSON.',
  noRows: 'Select visible timeline rows before copying frames.',
  copyChanged: 'The original frame selection changed. Copy the frames again.',
  noRead: 'This browser does not support reading Tavrin Frame JSON.',
  noCell: 'Choose an existing timeline cell to insert Tavrin Frame JSON.',
  destinationChanged: 'The frame paste destination changed. Paste again in the current timeline.',
  timelineChanged: 'The original clipboard timeline changed.',
  preparedChanged: 'Prepared frames changed before publication.',
} as const;

export const INSERT_FRAME_JSON = 'Insert Tavrin Frame JSON';

/** The parts of the system clipboard these commands use; either may be missing. */
export interface TextClipboard {
  writeText?: (text: string) => Promise<void>;
  readText?: () => Promise<string>;
}

const failed = (store: EditorStore, message: string) => showNotice(store, new Error(message));

/** The selected layers that are rows of the timeline as shown, top first. */
function visibleSelectedRows(store: EditorStore): string[] {
  const selection = selectedFrames(store);
  const rows = timelineRows(store.state.document.value, timelineView(store).collapsed.value);
  return rows.filter((row) => row.layerId !== undefined && selection.layerIds.includes(row.layerId)).map((row) => row.layerId!);
}

/** Writes the selected frames of the visible rows to the clipboard; the status reads "Copied Tavrin Frame JSON". */
export async function copyFrameJson(store: EditorStore, clipboard: TextClipboard | undefined): Promise<void> {
  if (!clipboard?.writeText) return failed(store, FRAME_JSON_MESSAGES.noWrite);
  const layerIds = visibleSelectedRows(store);
  if (layerIds.length === 0) return failed(store, FRAME_JSON_MESSAGES.noRows);
  const { start, end } = selectedFrames(store);
  const project = store.state.document.value;
  let text: string;
  try {
    text = encodeFramesClipboard(project, layerIds, start, end);
  } catch (error) {
    return showNotice(store, error as Error);
  }
  try {
    await clipboard.writeText(text);
  } catch {
    return failed(store, FRAME_JSON_MESSAGES.noWrite);
  }
  if (store.state.document.value !== project) return failed(store, FRAME_JSON_MESSAGES.copyChanged);
  setStatus(store, 'Copied Tavrin Frame JSON');
}

/** The current layer and the layer rows below it, top first. */
function destinationRows(store: EditorStore, project: Project): string[] {
  const layerRows = timelineRows(project, timelineView(store).collapsed.value).filter((row) => row.layerId !== undefined);
  const from = layerRows.findIndex((row) => row.layerId === store.state.activeLayerId.value);
  return from < 0 ? [] : layerRows.slice(from).map((row) => row.layerId!);
}

/**
 * Reads Tavrin Frame JSON from the clipboard and inserts it at the current
 * cell into the current row and the rows below, as one edit.
 */
export async function insertFrameJson(store: EditorStore, clipboard: TextClipboard | undefined): Promise<void> {
  if (!clipboard?.readText) return failed(store, FRAME_JSON_MESSAGES.noRead);
  const state = store.state;
  const project = state.document.value;
  const frame = state.frame.value;
  const layerId = state.activeLayerId.value;
  if (frame < 0 || frame >= project.duration || !project.layers.some((layer) => layer.id === layerId)) return failed(store, FRAME_JSON_MESSAGES.noCell);
  let text: string;
  try {
    text = await clipboard.readText();
  } catch {
    return failed(store, FRAME_JSON_MESSAGES.noRead);
  }
  if (state.frame.value !== frame || state.activeLayerId.value !== layerId) return failed(store, FRAME_JSON_MESSAGES.destinationChanged);
  if (state.document.value !== project) return failed(store, FRAME_JSON_MESSAGES.timelineChanged);
  let prepared: Project;
  try {
    prepared = pasteFramesClipboard(project, frame, destinationRows(store, project), text);
  } catch (error) {
    return showNotice(store, error as Error);
  }
  const applied = applyEdit(store, INSERT_FRAME_JSON, () => {
    if (state.document.value !== project) throw new Error(FRAME_JSON_MESSAGES.preparedChanged);
    return prepared;
  });
  if (applied !== undefined) setStatus(store, 'Inserted Tavrin Frame JSON');
}
