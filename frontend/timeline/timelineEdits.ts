// The timeline's operations as edits of the open document: each is one undo
// step with its label; a refused operation changes nothing and shows its
// sentence on the notice line. The timeline panel, the menus and the context
// menus call these.
import { LIVE_VIEW_READ_ONLY, applyDirectEdit, applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setCurrentFrame, setSelection, setStatus, showNotice } from '../document/editorView';
import type { Project } from '../document/records';
import { distributeToLayers } from './distributeLayers';
import {
  applyFrameRangeOperation,
  copyFrameRange,
  cutFrameRange,
  duplicateFrameRange,
  insertFrameClip,
  moveFrameRange,
  pasteFrameRange,
  transferFrames,
  transferLabel,
  type TrackMapping,
  type TransferMode,
} from './frameClips';
import { clearFrameRange, deleteFrames, insertFrame, keyEveryFrameOn, retimeFrames, reverseFrames } from './frameRanges';
import {
  createFolder,
  moveFolderAmongSiblings,
  moveLayerToFolder,
  removeFolder,
  setFolderLayers,
  stackFolderLayers,
  updateFolder,
  type FolderLayerAction,
} from './folders';
import { applyLayerProperties, type LayerPropertyValues } from './layerProperties';
import {
  LIVE_RANGE_REFUSED,
  deleteLayer,
  duplicateLayer,
  hasLiveSpans,
  moveLayer,
  moveLayerOneStep,
  moveLayerToEdge,
  renameLayer,
  setLayerVisibilityMode,
  toggleLayerFlag,
  type LayerEdge,
  type LayerFlag,
  type LayerVisibilityMode,
} from './layerOperations';
import { setGuideLayer, setLayerMaskType } from './layerRoles';
import { KEYFRAME_LABELS, insertKeyframe, removeKeyframes, type KeyframeKind, type KeyframeSymbolSession } from './keyframes';
import { animatedFramesClipboard, framesClipboard, selectedFrames, selectFrames, timelineView, type FrameSelection } from './timelineState';
import { COPY_FRAME_BLOCK, MOVE_FRAME_BLOCK, PASTE_ANIMATED_BLOCK, copyFrameBlock, moveTimelineFrames, pasteFrameBlock, type FrameBlockMapping } from './frameBlocks';
import { timelineRows } from './folders';
import { annotationStale, changeFrameAnnotation, type AnnotationKind } from './frameAnnotations';

/** Runs an operation on the open document through the edit pipeline; answers whether it was applied. */
function pipelineEdit(store: EditorStore, label: string, operation: (project: Project) => Project): boolean {
  let failed = false;
  const applied = applyEdit(
    store,
    label,
    () => {
      try {
        return operation(store.state.document.value);
      } catch (error) {
        failed = true;
        throw error;
      }
    },
    true,
  );
  return applied !== undefined && !failed;
}

export const TIMELINE_ALREADY_PREPARING = 'Timeline movement is already preparing.';
export const KEYFRAME_ALREADY_PREPARING = 'Keyframe command is already preparing.';
export const TIMELINE_CONTEXT_CHANGED = 'The original timeline edit source or context changed. Try again.';
export const MOVEMENT_SNAPSHOT_CHANGED = 'Timeline movement snapshot changed.';
export const PREPARED_MOVEMENT_CHANGED = 'Prepared timeline movement changed before publication.';
export const DELETION_SNAPSHOT_CHANGED = 'The frame deletion snapshot changed.';
export const DELETION_SELECTION_CHANGED = 'The selected frames changed. Try deleting them again.';

/** Which sentences a timeline edit answers when what it was prepared on changed before it is published. */
export type TimelineEditKind = 'edit' | 'movement' | 'deletion' | 'keyframe';

/** Set while a timeline edit prepares its result; only one prepares at a time. */
let preparing = false;

/** What an edit was prepared on: the document, its history and revision, the selections and the frame. */
function editContext(store: EditorStore) {
  const state = store.state;
  return {
    document: state.document.value,
    history: state.history.value,
    historyRevision: state.historyRevision.value,
    revision: state.revision.value,
    selection: state.selection.value,
    frames: timelineView(store).selection.value,
    frame: state.frame.value,
    layer: state.activeLayerId.value,
  };
}

const DOCUMENT_CONTEXT = new Set(['document', 'history', 'historyRevision', 'revision']);

/** The sentence for a change of what an edit was prepared on. */
function contextChanged(kind: TimelineEditKind, changed: readonly string[]): string {
  const documentChanged = changed.some((key) => DOCUMENT_CONTEXT.has(key));
  if (kind === 'deletion') return documentChanged ? DELETION_SNAPSHOT_CHANGED : DELETION_SELECTION_CHANGED;
  if (kind === 'movement') return documentChanged ? MOVEMENT_SNAPSHOT_CHANGED : PREPARED_MOVEMENT_CHANGED;
  return TIMELINE_CONTEXT_CHANGED;
}

/**
 * Prepares a timeline edit on the document the editor shows, then checks,
 * before the result is published, that nothing it was prepared on changed
 * meanwhile: the document, its history and revision, the artwork and frame
 * selections, the frame and the current layer. Only one timeline edit
 * prepares at a time.
 */
export function preparedTimelineEdit(store: EditorStore, kind: TimelineEditKind, operation: (project: Project) => Project): (project: Project) => Project {
  return (project) => {
    if (preparing) throw new Error(kind === 'keyframe' ? KEYFRAME_ALREADY_PREPARING : TIMELINE_ALREADY_PREPARING);
    const before = editContext(store);
    let candidate: Project;
    preparing = true;
    try {
      candidate = operation(project);
    } finally {
      preparing = false;
    }
    const after = editContext(store);
    const changed = (Object.keys(before) as (keyof typeof before)[]).filter((key) => before[key] !== after[key]);
    if (changed.length > 0) throw new Error(contextChanged(kind, changed));
    return candidate;
  };
}

/**
 * Runs an operation on the open document as an edit that records directly
 * (also while live sampled artwork is shown); answers the new document, or
 * nothing when it was refused or changed nothing.
 */
function recordedEdit(store: EditorStore, label: string, operation: (project: Project) => Project, kind: TimelineEditKind = 'edit'): Project | undefined {
  const revision = store.state.revision.value;
  let failed = false;
  const prepared = preparedTimelineEdit(store, kind, operation);
  applyDirectEdit(store, label, () => {
    try {
      return prepared(store.state.document.value);
    } catch (error) {
      failed = true;
      throw error;
    }
  });
  return failed || store.state.revision.value === revision ? undefined : store.state.document.value;
}

const layerById = (store: EditorStore, id: string) => store.state.document.value.layers.find((layer) => layer.id === id);
const topLayerId = (project: Project) => project.layers[project.layers.length - 1].id;

// ------------------------------------------------------------------ layers

export function deleteLayerEdit(store: EditorStore, layerId: string): void {
  const next = recordedEdit(store, 'Delete layer', (project) => deleteLayer(project, layerId));
  if (!next) return;
  setSelection(store, []);
  setActiveLayer(store, topLayerId(next));
}

export function duplicateLayerEdit(store: EditorStore, layerId: string): void {
  let id = '';
  const next = recordedEdit(store, 'Layer duplicate', (project) => {
    const result = duplicateLayer(project, layerId);
    id = result.id;
    return result.project;
  });
  if (!next) return;
  setSelection(store, []);
  setActiveLayer(store, id);
}

export function distributeLayerEdit(store: EditorStore, layerId: string): void {
  const next = recordedEdit(store, 'Layer distribute', (project) => distributeToLayers(project, layerId).project);
  if (next) setSelection(store, []);
}

export function moveLayerToEdgeEdit(store: EditorStore, layerId: string, edge: 'top' | 'bottom'): void {
  pipelineEdit(store, `Layer ${edge}`, (project) => moveLayerToEdge(project, layerId, edge));
}

export function layerVisibilityModeEdit(store: EditorStore, layerId: string, mode: LayerVisibilityMode): void {
  pipelineEdit(store, `Layer ${mode}`, (project) => setLayerVisibilityMode(project, layerId, mode));
}

export function moveLayerStepEdit(store: EditorStore, layerId: string, direction: 'up' | 'down', baseLayerAtBottom = false): void {
  pipelineEdit(store, 'Reorder layer', (project) => moveLayerOneStep(project, layerId, direction, baseLayerAtBottom));
}

export function renameLayerEdit(store: EditorStore, layerId: string, name: string): void {
  pipelineEdit(store, 'Rename layer', (project) => renameLayer(project, layerId, name));
}

const toggleLabels: Record<LayerFlag, string> = {
  visible: 'Toggle layer visibility',
  locked: 'Toggle layer lock',
  outline: 'Toggle layer outline',
};

/** Flips a layer flag; changing visibility or lock clears the artwork selection. */
export function toggleLayerEdit(store: EditorStore, layerId: string, flag: LayerFlag): void {
  if (pipelineEdit(store, toggleLabels[flag], (project) => toggleLayerFlag(project, layerId, flag)) && flag !== 'outline') setSelection(store, []);
}

/** A layer row dropped above or below another row; the dragged layer becomes current. */
export function reorderLayersEdit(store: EditorStore, sourceId: string, targetId: string, edge: LayerEdge): void {
  if (pipelineEdit(store, 'Reorder layers', (project) => moveLayer(project, sourceId, targetId, edge))) setActiveLayer(store, sourceId);
}

// ------------------------------------------------------ masks and guides

/** Converts a layer to a mask layer or a normal one; not while live sampled artwork shows, when layers are only added, renamed or toggled. */
export function setLayerMaskTypeEdit(store: EditorStore, layerId: string, isMask: boolean): void {
  if (store.state.liveMotionView.value) {
    showNotice(store, LIVE_VIEW_READ_ONLY);
    return;
  }
  pipelineEdit(store, 'Edit layer properties', (project) => setLayerMaskType(project, layerId, isMask));
}

export function toggleGuideLayerEdit(store: EditorStore, layerId: string): void {
  const guide = layerById(store, layerId)?.guideLayer === true;
  pipelineEdit(store, 'Change guide layer', (project) => setGuideLayer(project, layerId, !guide));
}

/** Applies the Layer properties dialog: one "Edit layer properties" edit, or nothing when no value differs. Answers the refusal, or ''. */
export function applyLayerPropertiesEdit(store: EditorStore, layerId: string, values: LayerPropertyValues): string {
  let message = '';
  pipelineEdit(store, 'Edit layer properties', (project) => {
    try {
      return applyLayerProperties(project, layerId, values);
    } catch (error) {
      message = error instanceof Error ? error.message : String(error);
      throw error;
    }
  });
  return message;
}

// ----------------------------------------------------------------- folders

/** Creates a folder ("New folder" unless named); answers its id. */
export function createFolderEdit(store: EditorStore, name: string, parentId?: string): string | undefined {
  let id: string | undefined;
  const applied = pipelineEdit(store, 'Folder create', (project) => {
    const result = createFolder(project, name, parentId);
    id = result.id;
    return result.project;
  });
  return applied ? id : undefined;
}

export function updateFolderEdit(store: EditorStore, id: string, name: string, parentId?: string): void {
  pipelineEdit(store, 'Folder update', (project) => updateFolder(project, id, name, parentId));
}

/** "Remove folder, keep layers". */
export function removeFolderEdit(store: EditorStore, id: string): void {
  pipelineEdit(store, 'Folder remove', (project) => removeFolder(project, id));
}

/** Sets or clears a layer's folder ("Assign layer folder"); a drop on a folder row is the layer drag's "Move into folder". */
export function moveLayerToFolderEdit(store: EditorStore, layerId: string, folderId: string | undefined): void {
  pipelineEdit(store, 'Assign layer folder', (project) => moveLayerToFolder(project, layerId, folderId));
}

export function folderLayersEdit(store: EditorStore, id: string, action: FolderLayerAction): void {
  if (pipelineEdit(store, `Folder ${action}`, (project) => setFolderLayers(project, id, action))) setSelection(store, []);
}

export function moveFolderEdit(store: EditorStore, id: string, direction: -1 | 1): void {
  pipelineEdit(store, `Arrange folder ${direction < 0 ? 'up' : 'down'}`, (project) => moveFolderAmongSiblings(project, id, direction));
}

export function stackFolderEdit(store: EditorStore, id: string, edge: 'top' | 'bottom'): void {
  pipelineEdit(store, `Arrange folder ${edge}`, (project) => stackFolderLayers(project, id, edge));
}

// ------------------------------------------------------------ frame ranges

const countLabel = (single: string, several: string, count: number) => (count > 1 ? several.replace('{count}', String(count)) : single);

/** A range edit from the editor: no layer with live motion spans, then one recorded step; the current frame stays inside the timeline. */
function rangeEdit(store: EditorStore, label: string, layerIds: readonly string[], operation: (project: Project) => Project, kind: TimelineEditKind = 'edit'): Project | undefined {
  const next = recordedEdit(store, label, (project) => {
    for (const id of layerIds) {
      const layer = project.layers.find((candidate) => candidate.id === id);
      if (layer && hasLiveSpans(layer)) throw new Error(LIVE_RANGE_REFUSED);
    }
    return operation(project);
  }, kind);
  if (next) setCurrentFrame(store, store.state.frame.value);
  return next;
}

/** "Insert frame" on the current layer at the current frame. */
export function insertFrameEdit(store: EditorStore, layerId = store.state.activeLayerId.value, frame = store.state.frame.value): void {
  rangeEdit(store, 'Insert frame', [layerId], (project) => insertFrame(project, layerId, frame));
}

export function deleteFramesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  const label = countLabel('Delete frames', 'Remove frames on {count} layers', layerIds.length);
  const symbol = symbolTimelineOf(store);
  if (rangeEdit(store, label, layerIds, (project) => deleteFrames(project, layerIds, start, end, symbol ? { symbolId: symbol.symbolId } : {}), 'deletion')) selectFrames(store, null);
}

export function reverseFramesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  rangeEdit(store, countLabel('Reverse frame range', 'Reverse frames on {count} layers', layerIds.length), layerIds, (project) => reverseFrames(project, layerIds, start, end));
}

export function retimeFramesEdit(store: EditorStore, newLength: number, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  rangeEdit(store, 'Retime frame range', layerIds, (project) => retimeFrames(project, layerIds, start, end, newLength));
}

export function clearFramesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  rangeEdit(store, `Clear frames on ${layerIds.length} layers`, layerIds, (project) => clearFrameRange(project, layerIds, start, end));
}

export function duplicateFramesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  rangeEdit(store, countLabel('Duplicate frame range', 'Duplicate frames on {count} layers', layerIds.length), layerIds, (project) => duplicateFrameRange(project, layerIds, start, end));
}

export function moveFramesEdit(store: EditorStore, destination: number, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  rangeEdit(store, 'Move multi-layer frames', layerIds, (project) => moveFrameRange(project, layerIds, start, end, destination), 'movement');
}

export function keyEveryFrameEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  rangeEdit(store, 'Key every frame', layerIds, (project) => keyEveryFrameOn(project, layerIds, start, end));
}

export function transferFramesEdit(store: EditorStore, mappings: readonly TrackMapping[], destination: number, mode: TransferMode, range: FrameSelection = selectedFrames(store)): void {
  const { start, end } = range;
  const ids = [...mappings.map((mapping) => mapping.source), ...mappings.map((mapping) => mapping.destination)];
  rangeEdit(store, transferLabel(mode, mappings.length), ids, (project) => transferFrames(project, mappings, start, end, destination, mode), 'movement');
}

/** Whether a selected layer has tweens, so that copying its frames takes the animated block path. */
function animatedSelection(store: EditorStore, layerIds: readonly string[]): boolean {
  return layerIds.some((id) => {
    const layer = layerById(store, id);
    return (layer?.liveMotionSpans?.length ?? 0) > 0 || (layer?.motionSpans?.length ?? 0) > 0;
  });
}

/** Copies the selected frames to the frames clipboard: "Copied frames" or "Copied frames from {count} layers". */
export function copyFramesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  try {
    if (animatedSelection(store, layerIds)) {
      animatedFramesClipboard.value = copyFrameBlock(store.state.document.value, layerIds, start, end, false).clipboard;
      framesClipboard.value = null;
      setStatus(store, countLabel('Copied frames', 'Copied frames from {count} layers', layerIds.length));
      return;
    }
    framesClipboard.value = copyFrameRange(store.state.document.value, layerIds, start, end);
    animatedFramesClipboard.value = null;
    setStatus(store, countLabel('Copied frames', 'Copied frames from {count} layers', layerIds.length));
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
  }
}

export function cutFramesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  if (animatedSelection(store, layerIds)) {
    let block = animatedFramesClipboard.value;
    const cut = recordedEdit(store, 'Cut frames', (project) => {
      const result = copyFrameBlock(project, layerIds, start, end, true);
      block = result.clipboard;
      return result.project;
    });
    if (!cut) return;
    animatedFramesClipboard.value = block;
    framesClipboard.value = null;
    setSelection(store, []);
    return;
  }
  let frames = framesClipboard.value;
  const next = rangeEdit(store, countLabel('Cut frames', 'Cut multi-layer frames', layerIds.length), layerIds, (project) => {
    const result = cutFrameRange(project, layerIds, start, end);
    frames = result.frames;
    return result.project;
  });
  if (!next) return;
  framesClipboard.value = frames;
  animatedFramesClipboard.value = null;
}

/**
 * Pastes the animated frame block at the current frame onto the rows from the
 * current layer downwards in display order (folder rows skipped); the pasted
 * range is then selected.
 */
function pasteAnimatedEdit(store: EditorStore): void {
  const block = animatedFramesClipboard.value;
  if (!block) return;
  const project = store.state.document.value;
  const rows = timelineRows(project, timelineView(store).collapsed.value).filter((row) => row.layerId !== undefined);
  const first = rows.findIndex((row) => row.layerId === store.state.activeLayerId.value);
  const targets = (first < 0 ? [] : rows.slice(first, first + block.tracks.length)).map((row) => row.layerId as string);
  if (targets.length < block.tracks.length) {
    showNotice(store, new Error('Choose enough destination layers for the copied frame block.'));
    return;
  }
  const at = store.state.frame.value;
  if (recordedEdit(store, PASTE_ANIMATED_BLOCK, (current) => pasteFrameBlock(current, at, targets, block))) {
    selectFrames(store, { layerIds: targets, start: at, end: at + block.duration - 1 });
  }
}

/**
 * Inserts the frames clipboard at the selection's first frame: a one-layer
 * clip goes into the current layer ("Insert copied frames"), a multi-layer
 * clip into its own layers ("Insert multi-layer frames").
 */
export function pasteFramesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  if (animatedFramesClipboard.value) {
    pasteAnimatedEdit(store);
    return;
  }
  const frames = framesClipboard.value;
  if (!frames) return;
  const at = range.start;
  if (frames.tracks.length === 1) {
    const layerId = range.layerIds[0];
    rangeEdit(store, 'Insert copied frames', [layerId], (project) => {
      if (frames.projectId !== project.id) throw new Error('Invalid multi-layer clipboard for this project.');
      return insertFrameClip(project, layerId, at, frames.tracks[0].clip);
    });
    return;
  }
  rangeEdit(store, 'Insert multi-layer frames', frames.tracks.map((track) => track.layerId), (project) => pasteFrameRange(project, at, frames));
}

/** The dispatch of a named range operation from the timeline panel. */
export function frameRangeOperationEdit(store: EditorStore, operation: 'duplicate' | 'remove' | 'reverse' | 'clear' | 'keys', range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  const count = layerIds.length;
  const labels = {
    duplicate: countLabel('Duplicate frame range', 'Duplicate frames on {count} layers', count),
    remove: countLabel('Remove layer frame range', 'Remove frames on {count} layers', count),
    reverse: countLabel('Reverse frame range', 'Reverse frames on {count} layers', count),
    clear: `Clear frames on ${count} layers`,
    keys: 'Key every frame',
  };
  rangeEdit(store, labels[operation], layerIds, (project) => applyFrameRangeOperation(project, layerIds, start, end, operation), operation === 'remove' ? 'deletion' : 'edit');
}

// --------------------------------------------------------------- keyframes

/**
 * A dragged block of keys dropped at `destination` ("Move frame block" or
 * "Copy frame block"); the first target becomes current, the dropped block is
 * selected and the current frame moves to it. A drop that changes nothing
 * records nothing.
 */
export function moveFrameBlockEdit(store: EditorStore, mappings: readonly FrameBlockMapping[], start: number, end: number, destination: number, copying = false): boolean {
  const next = recordedEdit(store, copying ? COPY_FRAME_BLOCK : MOVE_FRAME_BLOCK, (project) => moveTimelineFrames(project, mappings, start, end, destination, undefined, copying), 'movement');
  if (!next) return false;
  setActiveLayer(store, mappings[0].targetId);
  selectFrames(store, { layerIds: mappings.map((mapping) => mapping.targetId), start: destination, end: destination + end - start });
  setCurrentFrame(store, destination);
  setSelection(store, []);
  return true;
}

declare module '../document/editorStore' {
  interface EditorSessions {
    /** The symbol whose timeline the tab's document presents while the symbol is edited in the main editor. */
    symbolTimeline?: () => KeyframeSymbolSession | undefined;
  }
}

/**
 * Lends the store the symbol whose timeline its document presents while a
 * symbol is edited in the main editor: keyframe and frame edits then follow
 * the rules of a symbol timeline (keys generated inside automatically
 * refreshed remembered spans stay with their span).
 */
export function provideSymbolTimeline(store: EditorStore, symbol: () => KeyframeSymbolSession | undefined): void {
  store.editor.sessions.symbolTimeline = symbol;
}

/** The symbol whose timeline the store's document presents, or nothing on a scene's own timeline. */
export function symbolTimelineOf(store: EditorStore): KeyframeSymbolSession | undefined {
  return store.editor.sessions.symbolTimeline?.();
}

/** A keyframe command at a cell; afterwards the cell's frame is current and the new key's shapes are selected. */
export function keyframeEdit(store: EditorStore, kind: KeyframeKind, layerId = store.state.activeLayerId.value, frame = store.state.frame.value): void {
  const symbol = symbolTimelineOf(store);
  const next = recordedEdit(store, KEYFRAME_LABELS[kind], (project) => insertKeyframe(project, layerId, frame, kind, undefined, symbol), 'keyframe');
  if (!next || kind === 'frame' || kind === 'remove-motion' || kind === 'remove-shape') return;
  setCurrentFrame(store, frame);
  const key = next.layers.find((layer) => layer.id === layerId)?.keys.find((candidate) => candidate.frame === frame);
  setSelection(store, key ? key.shapes.map((shape) => shape.id) : []);
}

/** "Remove keyframes" over the selected frames. */
export function removeKeyframesEdit(store: EditorStore, range: FrameSelection = selectedFrames(store)): void {
  const { layerIds, start, end } = range;
  const symbol = symbolTimelineOf(store);
  if (recordedEdit(store, 'Remove keyframes', (project) => removeKeyframes(project, layerIds, start, end, symbol), 'keyframe')) setSelection(store, []);
}

// ------------------------------------------------------- labels and comments

/**
 * Saves a frame label or comment (null removes it) as one edit; answers the
 * refusal, or '' when it was saved or nothing changed. `opened` is the
 * document the editor was opened on.
 */
export function frameAnnotationEdit(store: EditorStore, opened: Project, kind: AnnotationKind, frame: number, text: string | null): string {
  const project = store.state.document.value;
  const before = (source: Project) => JSON.stringify(kind === 'label' ? source.frameLabels ?? [] : source.frameComments ?? []);
  if (project.duration !== opened.duration || before(project) !== before(opened)) return annotationStale(kind);
  let change: ReturnType<typeof changeFrameAnnotation>;
  try {
    change = changeFrameAnnotation(project, kind, frame, text);
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  if (!change) return '';
  const result = change;
  return pipelineEdit(store, result.label, () => result.project) ? '' : annotationStale(kind);
}
