// Dropping onto the stage: library items placed as instances, bitmaps and
// audio clips, and image files imported into the library and placed, each
// centred on the drop point with the n-th item shifted by 16·n.
import { batch } from '@preact/signals';
import { applyValidatedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection } from '../document/editorView';
import { newId } from '../document/project';
import type { AudioClip, Point, Project, Shape } from '../document/records';
import { setAudioClips } from '../document/audioClipEdits';
import {
  appendPlacedArtwork,
  centredSymbolInstance,
  droppableLayer,
  EDITABLE_DROP_TARGET,
  placedBitmapShape,
  type PlacementTarget,
} from './artworkPlacement';
import { activeLibraryDrag, endLibraryDrag, LIBRARY_DRAG_TYPE, libraryDragFor } from './libraryDrag';
import { addLibraryItems, importImageFile, type ImportedItem } from './libraryImport';
import { libraryItems } from './libraryModel';

export const LIBRARY_ITEMS_CHANGED = 'The dragged Library items changed.';
export const DROPPED_BITMAP_UNAVAILABLE = 'The dropped bitmap is unavailable.';
export const ITEM_NOT_PLACEABLE = 'This Library item cannot be placed in the current workspace.';
export const DROP_DESTINATION_CHANGED = 'The canvas drop destination changed. Drop the artwork again.';
const STEP = 16;

/** What the editor shell tells the drop. */
export interface StageDropEnvironment {
  /** A gesture, queued drawing, Pen path, dialog, symbol or text editing, Test Movie, playback, live or sampled or multi-frame editing holds the stage. */
  blocked: boolean;
  /** An editor operation runs (save, open, an import…); file drops may still start. */
  working: boolean;
  /** The library's current folder, empty for the root. */
  libraryFolder: string;
  /** Makes Selection the current tool. */
  selectTool(): void;
  /** Reads a dropped file as a library item (the platform's decoders by default). */
  readFile?: (file: File) => Promise<ImportedItem>;
}

interface DropData {
  types: readonly string[];
  files: readonly File[];
  libraryToken: string;
}

function dropData(transfer: DataTransfer | null): DropData {
  if (!transfer) return { types: [], files: [], libraryToken: '' };
  const types = Array.from(transfer.types);
  return {
    types,
    files: Array.from(transfer.files ?? []),
    libraryToken: types.includes(LIBRARY_DRAG_TYPE) ? transfer.getData(LIBRARY_DRAG_TYPE) : '',
  };
}

function currentTarget(store: EditorStore): PlacementTarget {
  const state = store.state;
  return { layerId: state.activeLayerId.value, frame: state.frame.value, scope: state.groupScope.value };
}

/** The stage can take a drop now (a library drop also needs the editor idle). */
export function stageTakesDrop(store: EditorStore, environment: StageDropEnvironment, library: boolean): boolean {
  const state = store.state;
  if (environment.blocked || state.gesture.value || state.groupScope.value.length > 0 || state.liveMotionView.value) return false;
  if (library && (environment.working || state.busy.value !== '')) return false;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  return droppableLayer(layer, state.frame.value);
}

/** The stage's dragover handler: "copy" for files or library items it can take, else "none". */
export function dragOverStage(event: DragEvent, store: EditorStore, environment: StageDropEnvironment): void {
  const transfer = event.dataTransfer;
  if (!transfer) return;
  const types = Array.from(transfer.types);
  const library = types.includes(LIBRARY_DRAG_TYPE);
  if (!library && !types.includes('Files')) return;
  event.preventDefault();
  const drag = activeLibraryDrag();
  const foreign = library && (!drag || drag.document !== store.state.document.value.id);
  transfer.dropEffect = !foreign && stageTakesDrop(store, environment, library) ? 'copy' : 'none';
}

const offset = (point: Point, index: number): Point => ({ x: point.x + STEP * index, y: point.y + STEP * index });

/** Places the shapes (and clips), selects them on the layer that took them, and makes Selection current. */
function placeAndSelect(store: EditorStore, label: string, target: PlacementTarget, environment: StageDropEnvironment, build: (document: Project) => { shapes: Shape[]; clips: AudioClip[] }): boolean {
  let layerId = target.layerId;
  let placed: string[] = [];
  const before = applyValidatedEdit(store, label, (document) => {
    const { shapes, clips } = build(document);
    placed = shapes.map((shape) => shape.id);
    if (shapes.length > 0) layerId = appendPlacedArtwork(document, target, shapes, 'Placed artwork');
    if (clips.length > 0) setAudioClips(document, [...(document.audioClips ?? []), ...clips]);
  });
  if (before === undefined) return false;
  batch(() => {
    if (layerId !== store.state.activeLayerId.value) setActiveLayer(store, layerId);
    if (placed.length > 0) setSelection(store, placed);
  });
  environment.selectTool();
  return true;
}

function dropLibraryItems(store: EditorStore, token: string, point: Point, environment: StageDropEnvironment): boolean {
  const state = store.state;
  const project = state.document.value;
  const drag = libraryDragFor(token, project.id, state.revision.value);
  endLibraryDrag();
  const items = libraryItems(project);
  const dragged = drag ? drag.keys.map((key) => items.find((item) => item.key === key)).filter((item) => item !== undefined) : [];
  if (!drag || dragged.length !== drag.keys.length) throw new Error(LIBRARY_ITEMS_CHANGED);
  const frame = state.frame.value;
  return placeAndSelect(store, 'Place Library items', currentTarget(store), environment, (document) => {
    const shapes: Shape[] = [];
    const clips: AudioClip[] = [];
    dragged.forEach((item, index) => {
      const at = offset(point, index);
      if (item.kind === 'symbol') {
        const symbol = (document.symbols ?? []).find((candidate) => candidate.id === item.id);
        if (!symbol) throw new Error(LIBRARY_ITEMS_CHANGED);
        shapes.push(centredSymbolInstance(symbol, at));
      } else if (item.kind === 'bitmap') {
        const bitmap = document.assets.find((asset) => asset.id === item.id)?.bitmap;
        if (!bitmap?.dataUrl) throw new Error(DROPPED_BITMAP_UNAVAILABLE);
        shapes.push(placedBitmapShape(item.id, bitmap.width, bitmap.height, at));
      } else if (item.kind === 'audio') {
        clips.push({ id: newId(), assetId: item.id, startFrame: frame, offsetSamples: 0, gain: 1 });
      } else {
        throw new Error(ITEM_NOT_PLACEABLE);
      }
    });
    return { shapes, clips };
  });
}

/** Everything a file drop must find unchanged after reading the files. */
function dropContext(store: EditorStore, libraryFolder: string): string[] {
  const state = store.state;
  return [state.document.value.id, String(state.historyRevision.value), String(state.revision.value), String(state.frame.value), state.activeLayerId.value, state.folder.value ?? '', libraryFolder];
}

async function dropFiles(store: EditorStore, files: readonly File[], point: Point, environment: StageDropEnvironment, currentFolder: () => string): Promise<boolean> {
  const document = store.state.document.value;
  const context = dropContext(store, environment.libraryFolder).join('\n');
  const items: ImportedItem[] = [];
  for (const file of files) items.push(await (environment.readFile ?? importImageFile)(file));
  if (store.state.document.value !== document || dropContext(store, currentFolder()).join('\n') !== context || store.state.busy.value !== '') {
    throw new Error(DROP_DESTINATION_CHANGED);
  }
  return placeAndSelect(store, 'Import and place images', currentTarget(store), environment, (draft) => {
    addLibraryItems(draft, items, environment.libraryFolder);
    const shapes = items.map((item, index) => {
      const at = offset(point, index);
      if (item.kind === 'symbol') return centredSymbolInstance(item.symbol, at);
      const bitmap = item.asset.bitmap!;
      return placedBitmapShape(item.asset.id, bitmap.width, bitmap.height, at);
    });
    return { shapes, clips: [] };
  });
}

/**
 * The stage's drop handler. `point` is the document point under the
 * pointer; `currentFolder` reads the library's folder again after the file
 * reads. Refusals are thrown as the sentences the user reads.
 */
export async function dropOnStage(
  event: DragEvent,
  store: EditorStore,
  point: Point,
  environment: StageDropEnvironment,
  currentFolder: () => string = () => environment.libraryFolder,
): Promise<boolean> {
  const data = dropData(event.dataTransfer);
  const library = data.libraryToken !== '';
  if (!library && data.files.length === 0) return false;
  event.preventDefault();
  if (!stageTakesDrop(store, environment, library)) throw new Error(EDITABLE_DROP_TARGET);
  if (library) return dropLibraryItems(store, data.libraryToken, point, environment);
  return dropFiles(store, data.files, point, environment, currentFolder);
}

/** File > Import to stage: the files imported into the library and placed at the stage centre. */
export async function importFilesToStage(store: EditorStore, files: readonly File[], environment: StageDropEnvironment, currentFolder: () => string = () => environment.libraryFolder): Promise<boolean> {
  if (files.length === 0) return false;
  if (!stageTakesDrop(store, environment, false)) throw new Error(EDITABLE_DROP_TARGET);
  const project = store.state.document.value;
  return dropFiles(store, files, { x: project.width / 2, y: project.height / 2 }, environment, currentFolder);
}

/** Files that arrived by another road than a drop event (the desktop host's drop target), placed at a document point. */
export async function dropFilesOnStage(store: EditorStore, files: readonly File[], point: Point, environment: StageDropEnvironment, currentFolder: () => string = () => environment.libraryFolder): Promise<boolean> {
  if (files.length === 0) return false;
  if (!stageTakesDrop(store, environment, false)) throw new Error(EDITABLE_DROP_TARGET);
  return dropFiles(store, files, point, environment, currentFolder);
}
