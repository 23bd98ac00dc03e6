// The convert dialog's apply: the selected artwork of the current key becomes
// a graphic symbol or a movie clip, on its own layer or in place, with a
// library link, as one undo step. It works only on the selection the dialog
// opened with.
import { applyValidatedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection, setStatus } from '../document/editorView';
import { setLibraryLink, uniqueLibraryLinkName } from '../document/library';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { convertSelectionToSymbol, SELECT_COMPLETE_GROUPS } from './symbolModel';

export type SymbolType = 'graphic' | 'movie';

export interface ConversionSettings {
  name: string;
  type: SymbolType;
  newLayer: boolean;
}

/** What the dialog captured when it opened. */
export interface ConversionSource {
  document: Project;
  revision: number;
  layerId: string;
  frame: number;
  selectedIds: readonly string[];
}

export const CONVERSION_SETTINGS = 'Enter a symbol name, type and layer placement.';
export const SELECTION_CHANGED = 'The original selection changed. Reopen symbol conversion.';
export const SELECTED_ARTWORK_CHANGED = 'The selected artwork changed.';
export const NO_VECTOR_PAINT = 'No vector paint in this selection.';

export function conversionLabel(type: SymbolType): string {
  return type === 'movie' ? 'Convert selection to movie clip' : 'Convert selection to symbol';
}

export function conversionStatus(type: SymbolType): string {
  return type === 'movie' ? 'Converted selection to movie clip' : 'Converted selection to symbol';
}

export function checkConversionSettings(settings: ConversionSettings): string {
  const name = typeof settings.name === 'string' ? settings.name.trim() : '';
  if (name.length < 1 || name.length > 200 || (settings.type !== 'graphic' && settings.type !== 'movie') || typeof settings.newLayer !== 'boolean') {
    throw new Error(CONVERSION_SETTINGS);
  }
  return name;
}

/** Moves the selected shapes of the key onto a new object layer right after the source layer; answers its id. */
function moveToNewLayer(document: Project, layer: Layer, frame: number, selected: ReadonlySet<string>, type: SymbolType): string {
  const keyIndex = layer.keys.indexOf(keyAtFrame(layer, frame));
  const key = layer.keys[keyIndex];
  const inside = key.shapes.filter((shape) => selected.has(shape.id));
  const groups = new Set(inside.flatMap((shape) => shape.groups ?? []));
  if (key.shapes.some((shape) => !selected.has(shape.id) && (shape.groups ?? []).some((group) => groups.has(group)))) {
    throw new Error(SELECT_COMPLETE_GROUPS);
  }
  const keys: Layer['keys'] = key.frame === 0 ? [{ frame: 0, shapes: inside }] : [{ frame: 0, shapes: [] }, { frame: key.frame, shapes: inside }];
  const next = layer.keys[keyIndex + 1];
  if (next) keys.push({ frame: next.frame, shapes: [] });
  const target: Layer = { id: newId(), name: type === 'movie' ? 'Movie clips' : 'Symbols', visible: true, locked: false, keys, drawingMode: 'object' };
  if (layer.folderId !== undefined) target.folderId = layer.folderId;
  key.shapes = key.shapes.filter((shape) => !selected.has(shape.id));
  document.layers.splice(document.layers.indexOf(layer) + 1, 0, target);
  return target.id;
}

/** Gathers the selected shapes of a merge key at the paint position of the topmost one and makes the layer an object layer. */
function gatherOnObjectLayer(layer: Layer, frame: number, selected: ReadonlySet<string>): void {
  const key = keyAtFrame(layer, frame);
  const inside: Shape[] = [];
  const stack: Shape[] = [];
  for (const shape of key.shapes) {
    if (selected.has(shape.id)) inside.push(shape);
    else stack.push(shape);
    if (inside.length === selected.size && selected.has(shape.id)) stack.push(...inside);
  }
  key.shapes = stack;
  layer.drawingMode = 'object';
}

/**
 * Converts the source's selection with the dialog's settings, in place on
 * the document; answers the new instance and the layer that holds it.
 */
export function convertWithSettings(
  document: Project,
  source: Omit<ConversionSource, 'document' | 'revision'>,
  settings: ConversionSettings,
): { instance: Shape; layerId: string } {
  const name = checkConversionSettings(settings);
  const layer = document.layers.find((candidate) => candidate.id === source.layerId);
  const selected = new Set(source.selectedIds);
  let layerId = source.layerId;
  if (layer && (settings.newLayer || layer.drawingMode === 'merge')) {
    const key = keyAtFrame(layer, source.frame);
    const present = key.shapes.filter((shape) => selected.has(shape.id)).length;
    if (selected.size === 0) throw new Error(NO_VECTOR_PAINT);
    if (present !== selected.size) throw new Error(SELECTED_ARTWORK_CHANGED);
    if (settings.newLayer) layerId = moveToNewLayer(document, layer, source.frame, selected, settings.type);
    else gatherOnObjectLayer(layer, source.frame, selected);
  }
  const instance = convertSelectionToSymbol(document, layerId, source.frame, source.selectedIds, name);
  const definition = document.symbols!.find((symbol) => symbol.id === instance.symbolId)!;
  if (settings.type === 'movie') {
    definition.defaultPlayback = 'movie';
    const placed = document.layers.find((candidate) => candidate.id === layerId)!;
    const shape = keyAtFrame(placed, source.frame).shapes.find((candidate) => candidate.id === instance.id)!;
    shape.symbolPlayback = { mode: 'movie', firstFrame: 0 };
    instance.symbolPlayback = { mode: 'movie', firstFrame: 0 };
  }
  setLibraryLink(document, 'symbol', definition.id, uniqueLibraryLinkName(document, definition.name));
  return { instance, layerId };
}

/** The editor still shows what the dialog opened with. */
export function sourceUnchanged(store: EditorStore, source: ConversionSource): boolean {
  const state = store.state;
  return (
    state.document.peek() === source.document &&
    state.revision.peek() === source.revision &&
    state.activeLayerId.peek() === source.layerId &&
    state.frame.peek() === source.frame &&
    state.selection.peek().join('\n') === source.selectedIds.join('\n')
  );
}

export function captureConversionSource(store: EditorStore): ConversionSource {
  const state = store.state;
  return {
    document: state.document.peek(),
    revision: state.revision.peek(),
    layerId: state.activeLayerId.peek(),
    frame: state.frame.peek(),
    selectedIds: [...state.selection.peek()],
  };
}

/**
 * Runs the conversion as one labelled step; the instance becomes the
 * selection. Answers an error sentence, or the empty text on success.
 */
export function applySymbolConversion(store: EditorStore, source: ConversionSource, settings: ConversionSettings): string {
  try {
    checkConversionSettings(settings);
  } catch (error) {
    return (error as Error).message;
  }
  if (!sourceUnchanged(store, source)) return SELECTION_CHANGED;
  let placed: { instance: Shape; layerId: string } | undefined;
  const before = applyValidatedEdit(store, conversionLabel(settings.type), (document) => {
    placed = convertWithSettings(document, source, settings);
  });
  if (before === undefined || placed === undefined) return store.state.notice.peek().replace(/^Error: /, '') || SELECTION_CHANGED;
  setActiveLayer(store, placed.layerId);
  setSelection(store, [placed.instance.id]);
  setStatus(store, conversionStatus(settings.type));
  return '';
}
