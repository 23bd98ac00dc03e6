// The timeline's view state of one document tab (the selected frame range,
// the folder a folder menu acts on, collapsed folders) and the frames
// clipboard of this editor window. The timeline panel writes it; the
// timeline's commands read it.
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { AnimatedFrameBlock } from './frameBlocks';
import type { MultiLayerFrames } from './frameClips';
import type { TweenDialogRequest } from './tweenCommands';

/** A run of frames [start, end] on one or more layers. */
export interface FrameSelection {
  layerIds: readonly string[];
  start: number;
  end: number;
}

export interface TimelineView {
  /** The selected frame range; none means the current frame of the current layer. */
  selection: Signal<FrameSelection | null>;
  /** The folder whose row menu or properties are open. */
  folderId: Signal<string | null>;
  /** Folders whose rows are collapsed. */
  collapsed: Signal<ReadonlySet<string>>;
  /** The frame whose label or comment editor is open. */
  annotation: Signal<{ kind: 'label' | 'comment'; frame: number } | null>;
  /** The tween settings dialog's request while it is open. */
  tweenDialog: Signal<TweenDialogRequest | null>;
  /** The cell whose shape tween the shape hints editor edits while it is open. */
  shapeHints: Signal<{ layerId: string; frame: number } | null>;
  /** A cell at or beyond the duration, remembered with the document, revision, playhead and layer it was chosen on. */
  futureCell: Signal<FutureCell | null>;
}

export interface FutureCell {
  frame: number;
  layerId: string;
  document: unknown;
  revision: number;
  playhead: number;
}

declare module '../document/editorStore' {
  interface EditorStageView {
    timeline?: TimelineView;
  }
}

export function timelineView(store: EditorStore): TimelineView {
  return (store.editor.stageView.timeline ??= {
    selection: signal(null),
    folderId: signal(null),
    collapsed: signal(new Set()),
    annotation: signal(null),
    futureCell: signal(null),
    tweenDialog: signal(null),
    shapeHints: signal(null),
  });
}

/** The frames clipboard of this editor window. */
export const framesClipboard: Signal<MultiLayerFrames | null> = signal(null);

/** The animated frame block of this editor window (keys copied together with their tweens). */
export const animatedFramesClipboard: Signal<AnimatedFrameBlock | null> = signal(null);

/** The frames the range commands act on: the selection while its layers exist, else the current frame of the current layer. */
export function selectedFrames(store: EditorStore): FrameSelection {
  const state = store.state;
  const selection = timelineView(store).selection.value;
  const layers = state.document.value.layers;
  if (
    selection &&
    selection.layerIds.length > 0 &&
    selection.layerIds.every((id) => layers.some((layer) => layer.id === id)) &&
    selection.end < state.document.value.duration
  ) {
    return selection;
  }
  return { layerIds: [state.activeLayerId.value], start: state.frame.value, end: state.frame.value };
}

/** Selects a frame range (or none). */
export function selectFrames(store: EditorStore, selection: FrameSelection | null): void {
  timelineView(store).selection.value = selection;
}

/** Collapses or expands a folder's rows. */
export function toggleFolderRows(store: EditorStore, folderId: string): void {
  const collapsed = new Set(timelineView(store).collapsed.value);
  if (collapsed.has(folderId)) collapsed.delete(folderId);
  else collapsed.add(folderId);
  timelineView(store).collapsed.value = collapsed;
}

/** The future cell while the document, revision, playhead and layer it was chosen on still hold; else none. */
export function liveFutureCell(store: EditorStore): FutureCell | null {
  const cell = timelineView(store).futureCell.value;
  const state = store.state;
  if (
    !cell ||
    cell.document !== state.document.value ||
    cell.revision !== state.revision.value ||
    cell.playhead !== state.frame.value ||
    cell.layerId !== state.activeLayerId.value
  ) {
    return null;
  }
  return cell;
}
