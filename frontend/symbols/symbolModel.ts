// Symbols and their instances as document operations: converting selected
// artwork into a library symbol, copying, dissolving and rewriting
// definitions. Every operation checks its whole result on a copy first, so a
// refusal leaves the document as it was.
import { cloneJson } from '../base/plainData';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, Matrix, Project, Shape, SymbolDefinition } from '../document/records';
import { documentTimelines } from '../document/scenes';
import { symbolDuration, symbolLayers, symbolShapeLists } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { transformArtwork } from '../geometry/artworkTransforms';
import { stageBounds } from '../geometry/shapeBounds';
import { multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { expandSymbolArtwork, playbackOf } from '../motion/symbolPlayback';
import { placeSymbolInstance } from '../selection/artworkPlacement';

export const OBJECT_LAYER_REQUIRED = 'Choose a visible unlocked object layer.';
export const SYMBOL_NAME_OR_LIMIT = 'Enter a symbol name (up to 200 characters); library limit is 128.';
export const SELECT_LAYER_ARTWORK = 'Select artwork on this layer and frame.';
export const SELECT_COMPLETE_GROUPS = 'Select complete groups before creating a symbol.';
export const SELECT_CONSECUTIVE = 'Select consecutive artwork in the paint stack.';
export const SYMBOL_BUDGET_EXCEEDED = 'Symbol artwork budget exceeded.';
export const MISSING_DEFINITION = 'Missing symbol definition.';
export const DUPLICATE_DEFINITION_EDIT = 'Duplicate symbol definition edit.';
export const SELECT_INSTANCE = 'Select a symbol instance.';
export const ANIMATED_ARTWORK = 'Edit animated artwork through the symbol timeline.';
export const NESTED_REPLACEMENT = 'Replace nested symbols through the symbol artwork editor.';
export const EMPTY_REPLACEMENT = 'Replacement artwork and symbol must have nonzero width and height.';

const DEFINITION_LIMIT = 128;
const SYMBOL_SHAPE_BUDGET = 100_000;
const TIMELINE_LIMIT = 10_000;

/** The instance's placement: its own affine transform times the scale from definition to instance size. */
export function instanceMatrix(instance: Shape, definition: Pick<SymbolDefinition, 'width' | 'height'>): Matrix {
  const scaleX = definition.width === 0 ? 1 : instance.width / definition.width;
  const scaleY = definition.height === 0 ? 1 : instance.height / definition.height;
  return multiplyMatrix(shapeMatrix(instance), [scaleX, 0, 0, scaleY, 0, 0]);
}

export function definitionOf(document: Project, symbolId: string | undefined): SymbolDefinition {
  const definition = symbolId === undefined ? undefined : document.symbols?.find((symbol) => symbol.id === symbolId);
  if (!definition) throw new Error(MISSING_DEFINITION);
  return definition;
}

/** A root layer that may take instances: present, visible, unlocked and not a merge layer. */
function objectLayer(document: Project, layerId: string): Layer {
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  if (!layer || !layer.visible || layer.locked || layer.drawingMode === 'merge' || layer.keys.length === 0) {
    throw new Error(OBJECT_LAYER_REQUIRED);
  }
  return layer;
}

/** Replaces the document's fields by those of a checked copy, in place. */
export function adopt(document: Project, copy: Project): void {
  validateProject(copy);
  const target = document as unknown as Record<string, unknown>;
  for (const key of Object.keys(target)) if (!(key in copy)) delete target[key];
  Object.assign(target, copy);
}

function symbolShapeCount(document: Project): number {
  let count = 0;
  for (const symbol of document.symbols ?? []) for (const shapes of symbolShapeLists(symbol)) count += shapes.length;
  return count;
}

/** Frames a nested instance needs of the new symbol: graphic instances that follow the parent clock. */
function nestedDuration(document: Project, shapes: readonly Shape[]): number {
  let need = 1;
  for (const shape of shapes) {
    if (shape.kind !== 'symbol') continue;
    const definition = definitionOf(document, shape.symbolId);
    const mode = playbackOf(shape).mode;
    if (definition.buttonStates !== undefined || mode === 'single' || mode === 'movie') continue;
    need = Math.max(need, symbolDuration(definition));
  }
  return need;
}

/**
 * Turns the selected shapes of the layer's key at the frame into a new
 * symbol and puts one instance of it where the first of them stood; the
 * document changes in place. Answers the new instance.
 */
export function convertSelectionToSymbol(document: Project, layerId: string, frame: number, selectedIds: readonly string[], name: string): Shape {
  const source = objectLayer(document, layerId);
  const trimmed = typeof name === 'string' ? name.trim() : '';
  if (trimmed.length < 1 || trimmed.length > 200 || (document.symbols?.length ?? 0) >= DEFINITION_LIMIT) {
    throw new Error(SYMBOL_NAME_OR_LIMIT);
  }
  const keyIndex = source.keys.indexOf(keyAtFrame(source, frame));
  const sourceKey = source.keys[keyIndex];
  const wanted = new Set(selectedIds);
  const indices = sourceKey.frame <= frame ? sourceKey.shapes.flatMap((shape, index) => (wanted.has(shape.id) ? [index] : [])) : [];
  if (wanted.size === 0 || indices.length !== wanted.size) throw new Error(SELECT_LAYER_ARTWORK);
  const selectedGroups = new Set(indices.flatMap((index) => sourceKey.shapes[index].groups ?? []));
  if (sourceKey.shapes.some((shape) => !wanted.has(shape.id) && (shape.groups ?? []).some((group) => selectedGroups.has(group)))) {
    throw new Error(SELECT_COMPLETE_GROUPS);
  }
  const first = indices[0];
  if (indices[indices.length - 1] - first + 1 !== indices.length) throw new Error(SELECT_CONSECUTIVE);
  if (symbolShapeCount(document) + indices.length > SYMBOL_SHAPE_BUDGET) throw new Error(SYMBOL_BUDGET_EXCEEDED);

  const copy = cloneJson(document);
  const layer = objectLayer(copy, layerId);
  const key = layer.keys[keyIndex];
  const selected = indices.map((index) => key.shapes[index]);

  const boxes = selected.map(stageBounds);
  const left = Math.min(...boxes.map((box) => box.left));
  const top = Math.min(...boxes.map((box) => box.top));
  const right = Math.max(...boxes.map((box) => box.right));
  const bottom = Math.max(...boxes.map((box) => box.bottom));
  const definition: SymbolDefinition = {
    id: newId(),
    name: trimmed,
    width: right - left,
    height: bottom - top,
    shapes: selected.map((shape) => ({ ...shape, x: shape.x - left, y: shape.y - top })),
  };
  const need = nestedDuration(copy, selected);
  if (need > 1) {
    const next = layer.keys[keyIndex + 1];
    const exposure = (next ? next.frame : copy.duration) - key.frame;
    definition.timeline = { duration: Math.min(TIMELINE_LIMIT, Math.max(need, exposure)), keys: [] };
  }
  const instance = placeSymbolInstance(definition, left, top);
  instance.symbolPlayback = { mode: 'loop', firstFrame: 0 };
  copy.symbols = [...(copy.symbols ?? []), definition];
  key.shapes = [...key.shapes.slice(0, first), instance, ...key.shapes.slice(first + indices.length)];
  adopt(document, copy);
  return instance;
}

/** Some layer of some scene or of some definition shows an instance of the symbol. */
export function isSymbolUsed(document: Project, symbolId: string): boolean {
  const layerLists = [
    ...documentTimelines(document).map((timeline) => timeline.layers ?? []),
    ...(document.symbols ?? []).map(symbolLayers),
  ];
  return layerLists.some((layers) =>
    layers.some((layer) => layer.keys.some((key) => key.shapes.some((shape) => shape.kind === 'symbol' && shape.symbolId === symbolId))),
  );
}

function copiedDefinition(original: SymbolDefinition): SymbolDefinition {
  return { ...cloneJson(original), id: newId(), name: `${original.name.slice(0, 195)} copy` };
}

/** Appends a copy of the definition under a new id named "<name> copy", in place; answers the copy. */
export function duplicateSymbolDefinition(document: Project, symbolId: string): SymbolDefinition {
  const copy = copiedDefinition(definitionOf(document, symbolId));
  const candidate = cloneJson(document);
  candidate.symbols = [...(candidate.symbols ?? []), copy];
  adopt(document, candidate);
  return copy;
}

/** Points the instance at a fresh copy of its definition, in place. */
export function makeSymbolInstanceUnique(document: Project, layerId: string, frame: number, instanceId: string): void {
  const candidate = cloneJson(document);
  const layer = objectLayer(candidate, layerId);
  const key = keyAtFrame(layer, frame);
  const instance = key.shapes.find((shape) => shape.id === instanceId);
  if (!instance || instance.kind !== 'symbol') throw new Error(SELECT_INSTANCE);
  const copy = copiedDefinition(definitionOf(candidate, instance.symbolId));
  candidate.symbols = [...candidate.symbols!, copy];
  instance.symbolId = copy.id;
  adopt(document, candidate);
}

/**
 * The instance's artwork at the elapsed frames as plain shapes with new ids;
 * each group id of the artwork becomes one new id wherever it occurs.
 */
export function breakApartInstance(document: Project, instance: Shape, elapsed: number): Shape[] {
  if (instance.kind !== 'symbol') throw new Error(SELECT_INSTANCE);
  const expanded = expandSymbolArtwork(document, [instance], elapsed);
  const groups = new Map<string, string>();
  const renamed = (group: string) => {
    let id = groups.get(group);
    if (id === undefined) groups.set(group, (id = newId()));
    return id;
  };
  return expanded.map((shape) => {
    const plain: Shape = { ...cloneJson(shape), id: newId() };
    if (plain.groups) plain.groups = plain.groups.map(renamed);
    if (plain.groupBlur) plain.groupBlur = { ...plain.groupBlur, group: renamed(plain.groupBlur.group) };
    return plain;
  });
}

/**
 * Replaces a timeline-free definition's artwork with the selected shapes of
 * the layer's key fitted to its bounds, keeping its id and its button,
 * pivot, base layer and open tween fields; in place.
 */
export function replaceSymbolArtwork(document: Project, symbolId: string, layerId: string, frame: number, selectedIds: readonly string[]): void {
  const old = definitionOf(document, symbolId);
  if (old.timeline !== undefined) throw new Error(ANIMATED_ARTWORK);
  const layer = objectLayer(document, layerId);
  const wanted = new Set(selectedIds);
  if (keyAtFrame(layer, frame).shapes.some((shape) => wanted.has(shape.id) && shape.kind === 'symbol')) throw new Error(NESTED_REPLACEMENT);
  const scratch = cloneJson(document);
  const instance = convertSelectionToSymbol(scratch, layerId, frame, selectedIds, old.name);
  const replacement = scratch.symbols!.find((symbol) => symbol.id === instance.symbolId)!;
  if (replacement.width === 0 || replacement.height === 0 || old.width === 0 || old.height === 0) throw new Error(EMPTY_REPLACEMENT);
  // The new artwork is fitted to the symbol's bounds, so placed instances keep their size.
  transformArtwork(replacement.shapes, [old.width / replacement.width, 0, 0, old.height / replacement.height, 0, 0]);
  const written: SymbolDefinition = { ...replacement, id: old.id, width: old.width, height: old.height };
  if (old.buttonStates) written.buttonStates = old.buttonStates;
  if (old.multiFramePivot) written.multiFramePivot = old.multiFramePivot;
  if (old.baseLayer) written.baseLayer = old.baseLayer;
  if (old.openMotionTween) written.openMotionTween = old.openMotionTween;
  const candidate = cloneJson(document);
  candidate.symbols = candidate.symbols!.map((symbol) => (symbol.id === old.id ? written : symbol));
  adopt(document, candidate);
}

/** Replaces the definition's base artwork with a copy of the shapes, in place. */
export function setSymbolArtwork(document: Project, symbolId: string, shapes: readonly Shape[]): void {
  definitionOf(document, symbolId);
  const candidate = cloneJson(document);
  candidate.symbols = candidate.symbols!.map((symbol) => (symbol.id === symbolId ? { ...symbol, shapes: cloneJson(shapes as Shape[]) } : symbol));
  adopt(document, candidate);
}

const EDITED_FIELDS = ['multiFramePivot', 'buttonStates', 'timeline', 'openMotionTween'] as const;

/**
 * The document with edited definitions written back, not yet validated:
 * each keeps its other fields and takes the edit's shapes, base layer (when
 * given), pivot, button states, timeline and open tween (each removed when
 * the edit lacks it). Only the symbol list and the edited definitions are
 * new; everything else is the document's own records, so the answer must
 * be validated (which copies it) before it is kept.
 */
export function withSymbolDefinitions<T extends Project>(document: T, edits: readonly (readonly [string, SymbolDefinition])[]): T {
  const seen = new Set<string>();
  for (const [id] of edits) {
    definitionOf(document, id);
    if (seen.has(id)) throw new Error(DUPLICATE_DEFINITION_EDIT);
    seen.add(id);
  }
  if (edits.length === 0) return { ...document };
  const byId = new Map(edits.map(([id, edit]) => [id, edit]));
  const symbols = document.symbols!.map((symbol) => {
    const edit = byId.get(symbol.id);
    if (!edit) return symbol;
    const written: SymbolDefinition = { ...symbol, shapes: edit.shapes };
    if (edit.baseLayer !== undefined) written.baseLayer = edit.baseLayer;
    for (const field of EDITED_FIELDS) {
      if (edit[field] === undefined) delete written[field];
      else (written as unknown as Record<string, unknown>)[field] = edit[field];
    }
    return written;
  });
  return { ...document, symbols };
}

/** Writes edited definitions back in place (see `withSymbolDefinitions`), validated. All or nothing. */
export function writeSymbolDefinitions(document: Project, edits: readonly (readonly [string, SymbolDefinition])[]): void {
  if (edits.length === 0) return;
  adopt(document, withSymbolDefinitions(document, cloneJson(edits)));
}
