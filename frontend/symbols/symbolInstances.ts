// Edits of placed symbol instances: placing one from the library, breaking
// one apart, its playback, name and definition, and freezing static graphic
// instances into plain artwork. Each operation changes the document it is
// given in place after checking the whole result on a copy, so a refusal
// leaves the document as it was.
import { cloneJson } from '../base/plainData';
import { createLayer, ensureKeyframe, keyAtFrame } from '../document/project';
import type { Layer, LayerKey, PlaybackMode, Project, Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import { symbolDuration } from '../document/symbols';
import { expandSymbolArtwork, graphicSymbolFrame, playbackOf } from '../motion/symbolPlayback';
import { placeSymbolInstance } from '../selection/artworkPlacement';
import { adopt, breakApartInstance, definitionOf, OBJECT_LAYER_REQUIRED, SELECT_INSTANCE } from './symbolModel';

export const PLACE_TARGET = 'Choose a visible unlocked layer outside group isolation to place a symbol.';
export const BREAK_APART_TARGET = 'Exit group isolation and choose an unlocked layer to break apart a symbol.';
export const PLAYBACK_SETTINGS = 'Choose loop, once, single or movie playback and a first frame from 1 to 10000.';
export const INSTANCE_NAME_LIMIT = 'Enter an instance name of at most 200 characters.';
export const NEXT_GRAPHIC_KEY_CHANGED = 'The next graphic tween key changed.';

const PLAYBACK_MODES: readonly PlaybackMode[] = ['loop', 'once', 'single', 'movie'];

/** Where an instance edit acts: the current layer, frame, selection and group scope. */
export interface InstanceTarget {
  layerId: string;
  frame: number;
  selection: readonly string[];
  scope: readonly string[];
}

/** A definition whose artwork does not move on its own: no button, no movie clip, one frame or played as one. */
function playsStatic(instance: Shape, definition: SymbolDefinition): boolean {
  const mode = playbackOf(instance).mode;
  if (definition.buttonStates !== undefined || mode === 'movie') return false;
  return symbolDuration(definition) <= 1 || mode === 'single';
}

/**
 * Static graphic instances become their artwork; everything else stays. The
 * expansion stops at nested buttons, movie clips and animated graphics,
 * which stay instances, each animated graphic fixed as a "single" instance
 * on the frame it shows at that moment.
 */
export function freezeStaticInstances(document: Pick<Project, 'symbols'>, shapes: readonly Shape[]): Shape[] {
  const definitions = new Map((document.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const frozen: Shape[] = [];
  for (const shape of shapes) {
    const definition = shape.kind === 'symbol' && shape.symbolId !== undefined ? definitions.get(shape.symbolId) : undefined;
    if (!definition || !playsStatic(shape, definition)) {
      frozen.push(shape);
      continue;
    }
    const heldFrames = new Map<string, number>();
    const expanded = expandSymbolArtwork(document, [shape], 0, undefined, undefined, (nested, nestedDefinition, age) => {
      if (playsStatic(nested, nestedDefinition)) return false;
      const playback = playbackOf(nested);
      if (nestedDefinition.buttonStates === undefined && playback.mode !== 'movie') {
        heldFrames.set(nested.id, graphicSymbolFrame(symbolDuration(nestedDefinition), playback.mode, playback.firstFrame, age));
      }
      return true;
    });
    for (const piece of expanded) {
      const frame = heldFrames.get(piece.id);
      frozen.push(frame === undefined ? piece : { ...piece, symbolPlayback: { mode: 'single', firstFrame: frame } });
    }
  }
  return frozen;
}

/**
 * Puts an instance of the symbol, centred on the stage, on top of the
 * current key; on a merge layer into a new object layer "Symbols" appended
 * to the layer list. Answers the instance and the layer that holds it.
 */
export function placeLibrarySymbol(document: Project, target: InstanceTarget, symbolId: string): { instance: Shape; layerId: string } {
  const definition = definitionOf(document, symbolId);
  const source = document.layers.find((layer) => layer.id === target.layerId);
  if (!source || !source.visible || source.locked || target.scope.length > 0) throw new Error(PLACE_TARGET);
  const instance = placeSymbolInstance(definition, (document.width - definition.width) / 2, (document.height - definition.height) / 2);
  const copy = cloneJson(document);
  let layer = copy.layers.find((candidate) => candidate.id === target.layerId)!;
  let key: LayerKey;
  if (layer.drawingMode === 'merge') {
    layer = { ...createLayer('Symbols'), drawingMode: 'object' };
    copy.layers.push(layer);
    key = ensureKeyframe(layer, target.frame);
  } else {
    key = keyAtFrame(layer, target.frame);
  }
  key.shapes.push(instance);
  adopt(document, copy);
  return { instance, layerId: layer.id };
}

/** The single selected instance of the target's key on a visible, unlocked layer of the copy. */
function selectedInstance(document: Project, target: InstanceTarget): { layer: Layer; key: LayerKey; index: number; instance: Shape } {
  const layer = document.layers.find((candidate) => candidate.id === target.layerId);
  if (!layer || !layer.visible || layer.locked) throw new Error(OBJECT_LAYER_REQUIRED);
  const key = keyAtFrame(layer, target.frame);
  const index = target.selection.length === 1 ? key.shapes.findIndex((shape) => shape.id === target.selection[0]) : -1;
  if (index < 0 || key.shapes[index].kind !== 'symbol') throw new Error(SELECT_INSTANCE);
  return { layer, key, index, instance: key.shapes[index] };
}

/**
 * Replaces the single selected instance by its artwork at the frames since
 * its key, at its paint position; answers the new shapes' ids.
 */
export function breakApartSelected(document: Project, target: InstanceTarget): string[] {
  const layer = document.layers.find((candidate) => candidate.id === target.layerId);
  if (!layer || layer.locked || target.scope.length > 0) throw new Error(BREAK_APART_TARGET);
  const copy = cloneJson(document);
  const { key, index, instance } = selectedInstance(copy, { ...target, scope: [] });
  const pieces = breakApartInstance(copy, instance, target.frame - key.frame);
  key.shapes.splice(index, 1, ...pieces);
  adopt(document, copy);
  return pieces.map((piece) => piece.id);
}

function samePlayback(a: SymbolPlayback | undefined, b: SymbolPlayback): boolean {
  return a !== undefined && a.mode === b.mode && a.firstFrame === b.firstFrame;
}

/**
 * Sets the selected instance's playback. A graphic mode at a key where a
 * graphic-clock live span ends cuts the clock there; at a key where one
 * starts, the same instance in the span's end key is cut too. Answers
 * whether anything changed.
 */
export function setInstancePlayback(document: Project, target: InstanceTarget, mode: PlaybackMode, firstFrame: number): boolean {
  if (!PLAYBACK_MODES.includes(mode) || !Number.isInteger(firstFrame) || firstFrame < 0 || firstFrame > 9_999) throw new Error(PLAYBACK_SETTINGS);
  const playback: SymbolPlayback = { mode, firstFrame };
  const found = selectedInstance(document, target);
  if (samePlayback(found.instance.symbolPlayback, playback)) return false;
  const copy = cloneJson(document);
  const { layer, key, instance } = selectedInstance(copy, target);
  instance.symbolPlayback = { ...playback };
  if (mode !== 'movie') {
    const spans = (layer.liveMotionSpans ?? []).filter((span) => span.symbolContinuity === 'graphics');
    if (spans.some((span) => span.end === key.frame)) instance.symbolPlayback.keyframeCut = true;
    for (const span of spans.filter((candidate) => candidate.start === key.frame)) {
      const end = layer.keys.find((candidate) => candidate.frame === span.end);
      const partner = end?.shapes.find((shape) => shape.id === instance.id);
      if (!partner || partner.kind !== 'symbol' || partner.symbolId !== instance.symbolId) throw new Error(NEXT_GRAPHIC_KEY_CHANGED);
      partner.symbolPlayback = { ...playbackOf(partner), keyframeCut: true };
    }
  }
  adopt(document, copy);
  return true;
}

/** Names the selected instance (trimmed; empty removes the name). Answers whether anything changed. */
export function renameSymbolInstance(document: Project, target: InstanceTarget, name: string): boolean {
  const trimmed = typeof name === 'string' ? name.trim() : '';
  if (trimmed.length > 200) throw new Error(INSTANCE_NAME_LIMIT);
  if ((selectedInstance(document, target).instance.instanceName ?? '') === trimmed) return false;
  const copy = cloneJson(document);
  const { instance } = selectedInstance(copy, target);
  if (trimmed === '') delete instance.instanceName;
  else instance.instanceName = trimmed;
  adopt(document, copy);
  return true;
}

/**
 * Points the selected instance at another existing definition. Inside an
 * in-place scope the document is the symbol's scene, and `scopeCheck`
 * rebuilds the scope's definition from it and validates it with the
 * document it belongs to. Answers whether anything changed.
 */
export function swapSymbolInstance(document: Project, target: InstanceTarget, symbolId: string, scopeCheck?: (scene: Project) => void): boolean {
  definitionOf(document, symbolId);
  if (selectedInstance(document, target).instance.symbolId === symbolId) return false;
  const copy = cloneJson(document);
  selectedInstance(copy, target).instance.symbolId = symbolId;
  scopeCheck?.(copy);
  adopt(document, copy);
  return true;
}

/** The instance's definition, for panels that show it. */
export function instanceDefinition(document: Project, instance: Shape): SymbolDefinition | undefined {
  return instance.symbolId === undefined ? undefined : document.symbols?.find((symbol) => symbol.id === instance.symbolId);
}
