// The convert dialog's apply: the selected artwork of the current key becomes
// a graphic symbol or a movie clip, on its own layer or in place, with a
// library link, as one undo step. It works only on the selection the dialog
// opened with.
import { cloneJson } from '../base/plainData';
import { applyValidatedEdit, capturePreparedSource, commitPreparedEdit, errorText, mutatedDocument } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { holdEditor, setActiveLayer, setSelection, setStatus } from '../document/editorView';
import { requestPaintCut } from '../geometry/geometryRequests';
import { activePaintRegion } from '../selection/selectionTransform';
import { paintRegionOf, sameSelectionContext, selectionContextOf, type PaintRegion } from '../selection/selectionState';
import { setLibraryLink, uniqueLibraryLinkName } from '../document/library';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { convertSelectionToSymbol, SELECT_COMPLETE_GROUPS } from './symbolModel';
import { adoptNestedSymbol } from './symbolScene';
import { scopeChainCheck } from './symbolScopeEdits';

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
  /** The paint region selected on the layer, whose pieces become the symbol's artwork. */
  region: PaintRegion | null;
}

export const CONVERSION_SETTINGS = 'Enter a symbol name, type and layer placement.';
export const SELECTION_CHANGED = 'The original selection changed. Reopen symbol conversion.';
export const SELECTED_ARTWORK_CHANGED = 'The selected artwork changed.';
export const NO_VECTOR_PAINT = 'No vector paint in this selection.';
export const SELECT_REGION_AGAIN = 'Select the paint region again.';
export const CONVERSION_RUNNING = 'Symbol conversion is already running.';
export const SETTINGS_CHANGED = 'Conversion settings changed. Convert the current selection again.';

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
  source: Pick<ConversionSource, 'layerId' | 'frame' | 'selectedIds'>,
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
    state.selection.peek().join('\n') === source.selectedIds.join('\n') &&
    paintRegionOf(store).peek() === source.region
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
    region: activePaintRegion(store),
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
  const chainCheck = scopeChainCheck(store);
  const before = applyValidatedEdit(store, conversionLabel(settings.type), (document) => {
    if (!chainCheck) {
      placed = convertWithSettings(document, source, settings);
      return undefined;
    }
    // Inside an in-place scope the new symbol belongs to the scene, and the whole scope chain must accept it.
    const candidate = mutatedDocument(source.document, (draft) => {
      placed = convertWithSettings(draft, source, settings);
      adoptNestedSymbol(source.document, draft, placed.instance.symbolId!);
    });
    chainCheck(candidate);
    return candidate;
  });
  if (before === undefined || placed === undefined) return store.state.notice.peek().replace(/^Error: /, '') || SELECTION_CHANGED;
  setActiveLayer(store, placed.layerId);
  setSelection(store, [placed.instance.id]);
  setStatus(store, conversionStatus(settings.type));
  return '';
}

/**
 * Converts the selected paint region: the geometry worker cuts the key
 * along it, the pieces inside become the symbol's artwork (on top of the
 * rest, or on the new layer) and the conversion is recorded as one step
 * once the editor still shows what the dialog opened with. Answers an
 * error sentence, or the empty text on success.
 */
export async function applyRegionConversion(store: EditorStore, source: ConversionSource, settings: ConversionSettings, signal?: AbortSignal): Promise<string> {
  const region = source.region;
  try {
    checkConversionSettings(settings);
  } catch (error) {
    return (error as Error).message;
  }
  if (!region || !sourceUnchanged(store, source)) return SELECTION_CHANGED;
  if (!sameSelectionContext(region.context, selectionContextOf(store))) return SELECT_REGION_AGAIN;
  const layer = source.document.layers.find((candidate) => candidate.id === source.layerId);
  if (!layer) return SELECTION_CHANGED;
  const shapes = keyAtFrame(layer, source.frame).shapes as Shape[];
  const prepared = capturePreparedSource(store);
  let release: () => void;
  try {
    release = holdEditor(store, 'symbol conversion');
  } catch (error) {
    return (error as Error).message;
  }
  let split: { inside: Shape[]; outside: Shape[] };
  try {
    split = await requestPaintCut(shapes, region.mask, region.cutCandidates, newId, signal);
  } catch (error) {
    return (error as Error).message;
  } finally {
    release();
  }
  if (!sourceUnchanged(store, source)) return SELECTION_CHANGED;
  const { inside, outside } = split;
  if (inside.length === 0) return NO_VECTOR_PAINT;
  const candidate = cloneJson(source.document) as Project;
  const target = candidate.layers.find((candidate) => candidate.id === source.layerId)!;
  keyAtFrame(target, source.frame).shapes = cloneJson([...outside, ...inside]);
  let placed: { instance: Shape; layerId: string };
  try {
    placed = convertWithSettings(candidate, { layerId: source.layerId, frame: source.frame, selectedIds: inside.map((shape) => shape.id) }, settings);
    const chainCheck = scopeChainCheck(store);
    if (chainCheck) adoptNestedSymbol(source.document, candidate, placed.instance.symbolId!);
    const refresh = store.services.refreshChangedRememberedMotion;
    if (refresh) {
      try {
        refresh(source.document, candidate, true);
      } catch (error) {
        setStatus(store, `Endpoint edit kept; automatic motion refresh failed: ${errorText(error)}`);
      }
    }
    chainCheck?.(candidate);
    commitPreparedEdit(store, prepared, candidate, conversionLabel(settings.type), SELECTION_CHANGED);
  } catch (error) {
    return (error as Error).message;
  }
  paintRegionOf(store).value = null;
  setActiveLayer(store, placed.layerId);
  setSelection(store, [placed.instance.id]);
  setStatus(store, conversionStatus(settings.type));
  return '';
}
