// Remembered motion on the layers of a symbol definition: the definition's
// layers are presented as a small document, the root operation runs on it and
// the result is folded back into a new definition. Adds the library's symbol
// artwork budget and, for property, paint and opacity edits, guards proving
// that nothing else changed the definition meanwhile.
import { cloneJson, contentStamp } from '../base/plainData';
import { validateMotionEasing, type MotionEasing } from '../document/easing';
import type { MotionPath } from '../document/motionPath';
import type { ContourCorrespondence, MotionSpanOptions, RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, Project, SymbolDefinition } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { BASE_LAYER_ID, requireSymbolArtwork, symbolLayers } from '../document/symbols';
import {
  editRememberedColors,
  editRememberedNumbers,
  setRememberedColorKey,
  setRememberedInterval,
  setRememberedOpacityKey,
  setRememberedPositionKey,
  setRememberedScaleKey,
  setRememberedTurnKey,
  type ColorProperty,
  type NumericField,
} from './rememberedChannelKeys';
import {
  checkRememberedBaseline,
  checkRememberedReconstruction,
  createRememberedMotion,
  detachRememberedMotion,
  interiorKeys,
  refreshChangedRememberedMotion,
  refreshRememberedMotion,
  setRememberedAutoRefresh,
} from './rememberedMotion';
import { reverseRememberedMotion } from './rememberedReversal';
import { exchangeRememberedChains, moveRememberedChain, retimeRememberedChain } from './rememberedRetiming';
import { checkSubdivisionCuts, promoteMotionPose, splitRememberedMotion, subdivideRememberedMotion } from './rememberedSplit';

const BUDGET = 100_000;
const OVER_BUDGET = 'Motion would exceed the existing project symbol artwork budget.';

export type SymbolMotionOperation =
  | 'create'
  | 'paint'
  | 'clearPaint'
  | 'opacity'
  | 'clearOpacity'
  | 'reverse'
  | 'promote'
  | 'split'
  | 'spin'
  | 'path'
  | 'clearPath'
  | 'refresh'
  | 'ease'
  | 'retime'
  | 'move'
  | 'exchange'
  | 'live'
  | 'detach';

const OPERATIONS = new Set<string>([
  'create',
  'paint',
  'clearPaint',
  'opacity',
  'clearOpacity',
  'reverse',
  'promote',
  'split',
  'spin',
  'path',
  'clearPath',
  'refresh',
  'ease',
  'retime',
  'move',
  'exchange',
  'live',
  'detach',
]);

/** A key of one property inside a span: `frame` is absolute; `value` null removes the key. */
export interface PropertyKeyRecord {
  property: string | number;
  frame: number;
  value: unknown;
  stop?: number;
}

export interface SymbolMotionRequest {
  ease?: MotionEasing;
  library?: readonly SymbolDefinition[];
  retimeFrames?: number;
  shiftFollowing?: boolean;
  options?: MotionSpanOptions;
  path?: MotionPath;
  rotation?: MotionRotation;
  endpointRefresh?: boolean;
  correspondence?: ContourCorrespondence;
  destinationFrame?: number;
  destinationTrack?: string;
  spanFrameCounts?: number[];
  interiorFrame?: number;
  preserve?: boolean;
  opacityEase?: MotionEasing;
  paintEase?: MotionEasing;
}

type GuardedKind = 'property' | 'paint' | 'opacity';

/** Definitions with a guarded edit running, and whether another edit tried to enter meanwhile. */
const guarded = new Map<SymbolDefinition, { reentered: boolean }>();

export interface SymbolDocument {
  layers: Layer[];
  duration: number;
  symbols: SymbolDefinition[];
}

export function symbolDocument(definition: SymbolDefinition, library: readonly SymbolDefinition[]): SymbolDocument {
  const [base, ...others] = symbolLayers(definition);
  return {
    layers: [base, ...others.map((layer) => ({ ...layer }))],
    duration: definition.timeline?.duration ?? 1,
    symbols: [...library.filter((symbol) => symbol.id !== definition.id), definition],
  };
}

/** The definition with the document's layers folded back in (not yet copied). */
export function folded(definition: SymbolDefinition, layers: readonly Layer[]): SymbolDefinition {
  const [base, ...others] = layers;
  const out: SymbolDefinition = { ...definition, shapes: base.keys.find((key) => key.frame === 0)?.shapes ?? [] };
  if (definition.timeline) {
    const timeline = { ...definition.timeline, keys: base.keys.filter((key) => key.frame !== 0) };
    if (others.length > 0 || timeline.layers !== undefined) timeline.layers = others;
    if (base.motionSpans && base.motionSpans.length > 0) timeline.motionSpans = base.motionSpans;
    else delete timeline.motionSpans;
    out.timeline = timeline;
  }
  return out;
}

const itemsOf = (layers: readonly Layer[]) => layers.reduce((sum, layer) => sum + layer.keys.reduce((count, key) => count + key.shapes.length, 0), 0);

/** Items in every key of every layer of every library symbol, the definition counted in its current form. */
export function symbolArtworkCount(definition: SymbolDefinition, library: readonly SymbolDefinition[], layers = symbolLayers(definition)): number {
  let total = itemsOf(layers);
  for (const symbol of library) if (symbol.id !== definition.id) total += itemsOf(symbolLayers(symbol));
  return total;
}

function checkPropertyRecord(value: unknown): PropertyKeyRecord {
  const sentence = 'Symbol property keys require original property, frame and value fields.';
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error(sentence);
  const record = value as Record<string, unknown>;
  const expected = ['property', 'frame', 'value', ...(record.property === 'gradientStopEasing' ? ['stop'] : [])];
  const names = Object.getOwnPropertyNames(record);
  if (Object.getOwnPropertySymbols(record).length > 0 || names.length !== expected.length || !expected.every((name) => names.includes(name))) throw new Error(sentence);
  for (const name of names) {
    const field = Object.getOwnPropertyDescriptor(record, name)!;
    if (!field.enumerable || !('value' in field)) throw new Error(sentence);
  }
  return record as unknown as PropertyKeyRecord;
}

const INTERVALS: Record<string, NumericField | ColorProperty> = {
  fillKeyEases: 'fill',
  strokeKeyEases: 'stroke',
  sxKeyEases: 'scaleXKeys',
  syKeyEases: 'scaleYKeys',
  shearKeyEases: 'shearKeys',
  opacityKeyEases: 'opacityKeys',
  rotationKeyEases: 'rotationKeys',
  xKeyEases: 'xKeys',
  yKeyEases: 'yKeys',
};

function runPropertyKey(document: Project, ids: string[], start: number, end: number, record: PropertyKeyRecord): void {
  const { property, frame, value } = record;
  if (property === 'gradientStopEasing' || (typeof property === 'string' && property in INTERVALS)) {
    validateMotionEasing(value);
    const axis = property === 'gradientStopEasing' ? (record.stop as number) : INTERVALS[property];
    setRememberedInterval(document, ids, start, end, axis, frame, value);
    return;
  }
  if (property === 'fillColorKeys' || property === 'strokeColorKeys' || typeof property === 'number') {
    if (value !== null && typeof value !== 'string') throw new Error('Choose an RGB color.');
    const target: ColorProperty = property === 'fillColorKeys' ? 'fill' : property === 'strokeColorKeys' ? 'stroke' : property;
    setRememberedColorKey(document, ids, start, end, target, frame, value);
    return;
  }
  const numeric = ['xKeys', 'yKeys', 'scaleXKeys', 'scaleYKeys', 'shearKeys', 'rotationKeys', 'opacityKeys'];
  if (!numeric.includes(property)) throw new Error('Unknown remembered property.');
  if (value !== null && typeof value !== 'number') throw new Error('Choose a numeric key value.');
  if (property === 'xKeys' || property === 'yKeys') setRememberedPositionKey(document, ids, start, end, property === 'xKeys' ? 'x' : 'y', frame, value);
  else if (property === 'scaleXKeys' || property === 'scaleYKeys') setRememberedScaleKey(document, ids, start, end, property === 'scaleXKeys' ? 'x' : 'y', frame, value);
  else if (property === 'shearKeys' || property === 'rotationKeys') setRememberedTurnKey(document, ids, start, end, property === 'shearKeys' ? 'shear' : 'rotation', frame, value);
  else setRememberedOpacityKey(document, ids, start, end, frame, value);
}

/**
 * Runs one remembered-motion operation on the layers of a symbol definition and answers the new definition. The
 * operation is a property key record or one of the named operations; any other value is refused.
 */
export function editSymbolRememberedMotion(
  definition: SymbolDefinition,
  trackIds: readonly string[],
  start: number,
  end: number,
  operation: SymbolMotionOperation | PropertyKeyRecord,
  request: SymbolMotionRequest = {},
): SymbolDefinition {
  const library = request.library ?? [definition];
  // 1. The kind, and the guard of property, paint and opacity edits.
  const isRecord = typeof operation === 'object' && operation !== null;
  if (!isRecord && !OPERATIONS.has(operation as string)) throw new Error('Unknown remembered motion operation.');
  const kind: GuardedKind | undefined = isRecord
    ? 'property'
    : operation === 'paint' || operation === 'clearPaint'
      ? 'paint'
      : operation === 'opacity' || operation === 'clearOpacity'
        ? 'opacity'
        : undefined;
  if (kind === undefined) return runOperation(definition, trackIds, start, end, operation, request, library, undefined);
  const running = guarded.get(definition);
  if (running) {
    running.reentered = true;
    throw new Error(`Symbol ${kind} editing cannot reenter its original source.`);
  }
  const mark = { reentered: false };
  guarded.set(definition, mark);
  try {
    const stamp = contentStamp([definition, library]);
    const members = [...library];
    const { shapes, timeline } = definition;
    const result = runOperation(definition, trackIds, start, end, operation, request, members, kind);
    // 10. Nothing else changed the definition or its library meanwhile.
    if (
      mark.reentered ||
      definition.shapes !== shapes ||
      definition.timeline !== timeline ||
      library.length !== members.length ||
      members.some((member, index) => library[index] !== member) ||
      contentStamp([definition, library]) !== stamp
    ) {
      throw new Error(`The original symbol ${kind} source changed.`);
    }
    return result;
  } finally {
    // 11. The mark goes on every path.
    guarded.delete(definition);
  }
}

function runOperation(
  definition: SymbolDefinition,
  trackIds: readonly string[],
  start: number,
  end: number,
  operation: SymbolMotionOperation | PropertyKeyRecord,
  request: SymbolMotionRequest,
  library: readonly SymbolDefinition[],
  kind: GuardedKind | undefined,
): SymbolDefinition {
  // 2. A property key record has exactly its fields.
  let record: PropertyKeyRecord | undefined;
  let recordStamp = '';
  if (kind === 'property') {
    record = checkPropertyRecord(operation);
    recordStamp = contentStamp(record);
  }
  const name = record ? 'property' : (operation as SymbolMotionOperation);
  // 3. Operation inputs.
  if (name === 'path' && request.path === undefined) throw new Error('Enable a motion path before applying it.');
  let retimeTotal = request.retimeFrames;
  if (name === 'retime' && request.spanFrameCounts !== undefined) {
    retimeTotal = 1;
    for (const count of request.spanFrameCounts) {
      if (!Number.isSafeInteger(count) || count < 3) throw new Error('Each span frame count must be an integer of at least three.');
      retimeTotal += count - 1;
    }
    if (!Number.isSafeInteger(retimeTotal)) throw new Error('Span frame counts exceed numeric limits.');
  }
  // 4. Tracks.
  let ids: string[];
  if (kind !== undefined) {
    const length = trackIds.length;
    if (!Array.isArray(trackIds) || length === 0 || trackIds.some((id) => typeof id !== 'string' || id === '') || new Set(trackIds).size !== length) {
      throw new Error(`Choose distinct original ${kind} tracks.`);
    }
    ids = [...trackIds];
    if (trackIds.length !== length) throw new Error(kind === 'paint' ? 'Paint track requests changed while being read.' : 'Opacity track requests changed while being read.');
  } else ids = [...new Set(trackIds)];
  const document = symbolDocument(definition, library);
  // 5. The symbol artwork budget, before any generation.
  if (!['reverse', 'detach', 'live', 'move', 'exchange'].includes(name)) {
    let total = symbolArtworkCount(definition, library);
    for (const id of ids) {
      const layer = document.layers.find((candidate) => candidate.id === id);
      if (!layer) throw new Error('Motion track is missing.');
      const items = layer.keys.find((key) => key.frame === start)?.shapes.length ?? 0;
      const frames = name === 'retime' ? (retimeTotal ?? 0) - 2 : end - start - 1;
      total += frames * items;
      if (name !== 'create') total -= interiorKeys(layer, start, end).reduce((sum, key) => sum + key.shapes.length, 0);
    }
    if (total > BUDGET) throw new Error(OVER_BUDGET);
  }
  // 6. The root operation on the symbol document.
  const root = document as unknown as Project;
  switch (name) {
    case 'create':
      createRememberedMotion(root, ids, start, end, request.ease ?? 'linear', {
        ...(request.options !== undefined ? { options: request.options } : {}),
        ...(request.path !== undefined ? { path: request.path } : {}),
        ...(request.rotation !== undefined ? { rotation: request.rotation } : {}),
        ...(request.correspondence !== undefined ? { correspondence: request.correspondence } : {}),
        ...(request.opacityEase !== undefined ? { opacityEase: request.opacityEase } : {}),
        ...(request.paintEase !== undefined ? { paintEase: request.paintEase } : {}),
      });
      break;
    case 'property':
      runPropertyKey(root, ids, start, end, record!);
      break;
    case 'paint':
    case 'clearPaint':
      editRememberedColors(root, ids, start, end, name === 'paint' ? (request.paintEase ?? (undefined as unknown as null)) : null);
      break;
    case 'opacity':
    case 'clearOpacity':
      editRememberedNumbers(root, ids, start, end, name === 'opacity' ? (request.opacityEase ?? (undefined as unknown as null)) : null);
      break;
    case 'reverse':
      reverseRememberedMotion(root, ids, start, end);
      break;
    case 'promote':
      promoteMotionPose(root, ids, start, end, request.interiorFrame as number);
      break;
    case 'split':
      splitRememberedMotion(root, ids, start, end, request.interiorFrame as number, request.preserve === true);
      break;
    case 'spin':
      if (!request.rotation) throw new Error('Choose a rotation direction and extra turn count.');
      refreshRememberedMotion(root, ids, start, end, { rotation: request.rotation });
      break;
    case 'path':
      refreshRememberedMotion(root, ids, start, end, { path: request.path });
      break;
    case 'clearPath':
      refreshRememberedMotion(root, ids, start, end, { path: null });
      break;
    case 'refresh':
      refreshRememberedMotion(root, ids, start, end);
      break;
    case 'ease':
      refreshRememberedMotion(root, ids, start, end, { ease: request.ease ?? 'linear' });
      break;
    case 'retime':
      retimeRememberedChain(root, ids, start, end, retimeTotal as number, request.shiftFollowing === true, request.spanFrameCounts);
      break;
    case 'move':
      moveRememberedChain(root, ids, start, end, request.destinationFrame as number, request.destinationTrack);
      break;
    case 'exchange':
      exchangeRememberedChains(root, ids, start, end, request.destinationFrame as number, request.destinationTrack);
      break;
    case 'live':
      setRememberedAutoRefresh(root, ids, start, end, request.endpointRefresh ?? false);
      break;
    case 'detach':
      detachRememberedMotion(root, ids, start, end);
      break;
  }
  // 7. Artwork left by a move, and the real count after a move, exchange or reversal.
  if (name === 'move' || name === 'exchange') requireSymbolArtwork(document.layers);
  if (name === 'move' || name === 'exchange' || name === 'reverse') {
    if (symbolArtworkCount(definition, library, document.layers) > BUDGET) throw new Error(OVER_BUDGET);
  }
  // 8. Fold back into a new definition.
  const form = folded(definition, document.layers);
  const stamp = kind !== undefined ? contentStamp(form) : '';
  const out = cloneJson(form) as SymbolDefinition;
  if (kind !== undefined && contentStamp(out) !== stamp) throw new Error(`Prepared symbol ${kind} output changed during cloning.`);
  // 9. The property record itself is unchanged.
  if (record && contentStamp(record) !== recordStamp) throw new Error('Symbol property key inputs changed.');
  return out;
}

const keyText = (layer: Layer, frame: number) => JSON.stringify(layer.keys.find((key) => key.frame === frame) ?? null);

/**
 * After an edit of a definition: refreshes every span whose record is unchanged but whose endpoint keys changed (only
 * automatic spans when asked). Answers the very definition when there is nothing to refresh.
 */
export function refreshChangedSymbolMotion(
  previous: SymbolDefinition,
  definition: SymbolDefinition,
  library: readonly SymbolDefinition[],
  onlyAutomatic = false,
): SymbolDefinition {
  const before = symbolLayers(previous);
  const after = symbolDocument(definition, library);
  const candidates: [Layer, RememberedMotionSpan][] = [];
  for (const layer of after.layers) {
    const old = before.find((candidate) => candidate.id === layer.id);
    if (!old) continue;
    for (const span of layer.motionSpans ?? []) {
      if (onlyAutomatic && span.autoRefresh !== true) continue;
      const was = (old.motionSpans ?? []).find((candidate) => candidate.id === span.id);
      if (!was || JSON.stringify(was) !== JSON.stringify(span)) continue;
      if (keyText(old, span.start) === keyText(layer, span.start) && keyText(old, span.end) === keyText(layer, span.end)) continue;
      candidates.push([layer, span]);
    }
  }
  if (candidates.length === 0) return definition;
  let total = symbolArtworkCount(definition, library);
  for (const [layer, span] of candidates) {
    const items = layer.keys.find((key) => key.frame === span.start)?.shapes.length ?? 0;
    total += (span.end - span.start - 1) * items - interiorKeys(layer, span.start, span.end).reduce((sum, key) => sum + key.shapes.length, 0);
  }
  if (total > BUDGET) throw new Error(OVER_BUDGET);
  const previousDocument = { layers: before, duration: previous.timeline?.duration ?? 1, symbols: library } as unknown as Project;
  refreshChangedRememberedMotion(previousDocument, after as unknown as Project, onlyAutomatic);
  return cloneJson(folded(definition, after.layers)) as SymbolDefinition;
}

/** Subdivides the span of the range at the cut frames on the chosen tracks of a definition. */
export function subdivideSymbolMotion(
  definition: SymbolDefinition,
  trackIds: readonly string[],
  start: number,
  end: number,
  cuts: readonly number[],
  library: readonly SymbolDefinition[] = [definition],
): SymbolDefinition {
  checkSubdivisionCuts(definition.timeline?.duration ?? 1, start, end, cuts);
  if (symbolArtworkCount(definition, library) > BUDGET) throw new Error(OVER_BUDGET);
  const document = symbolDocument(definition, library);
  subdivideRememberedMotion(document as unknown as Project, trackIds, start, end, cuts);
  const out = cloneJson(definition) as SymbolDefinition;
  const chosen = new Set(trackIds);
  for (const layer of document.layers) {
    if (!chosen.has(layer.id)) continue;
    if (layer.id === BASE_LAYER_ID) {
      out.shapes = cloneJson(layer.keys.find((key) => key.frame === 0)?.shapes ?? []);
      if (out.timeline) {
        out.timeline.keys = cloneJson(layer.keys.filter((key) => key.frame !== 0));
        if (layer.motionSpans && layer.motionSpans.length > 0) out.timeline.motionSpans = cloneJson(layer.motionSpans);
        else delete out.timeline.motionSpans;
      }
      continue;
    }
    const target = out.timeline?.layers?.find((candidate) => candidate.id === layer.id);
    if (!target) continue;
    target.keys = cloneJson(layer.keys);
    if (layer.motionSpans && layer.motionSpans.length > 0) target.motionSpans = cloneJson(layer.motionSpans);
    else delete target.motionSpans;
  }
  return out;
}

/** JSON text with every object's keys sorted. */
function sortedText(value: unknown): string {
  return JSON.stringify(value, (_key, entry: unknown) =>
    entry !== null && typeof entry === 'object' && !Array.isArray(entry)
      ? Object.fromEntries(Object.keys(entry).sort().map((key) => [key, (entry as Record<string, unknown>)[key]]))
      : entry,
  );
}

export interface CreationRequest {
  ids: readonly string[];
  start: number;
  end: number;
  ease: MotionEasing;
  options?: MotionSpanOptions;
  path?: MotionPath;
  rotation?: MotionRotation;
  correspondence?: ContourCorrespondence;
  opacityEase?: MotionEasing;
  paintEase?: MotionEasing;
}

type MotionDocument = Pick<Project, 'layers' | 'duration' | 'symbols'>;

/**
 * Proves that a creation prepared on a copy changed nothing but what was asked: one new span per chosen layer with the
 * requested settings, whose generated keys are exactly what its recipe makes. Throws the sentence of the first fault.
 */
export function checkSymbolMotionCreation(source: MotionDocument, prepared: MotionDocument, request: CreationRequest): void {
  const ids = request.ids;
  if (
    !Array.isArray(ids) ||
    ids.length === 0 ||
    new Set(ids).size !== ids.length ||
    ids.some((id) => typeof id !== 'string' || source.layers.filter((layer) => layer.id === id).length !== 1)
  ) {
    throw new Error('Choose distinct original remembered tracks.');
  }
  if (prepared.duration !== source.duration || sortedText(prepared.symbols) !== sortedText(source.symbols)) {
    throw new Error('Prepared remembered creation changed its resources.');
  }
  const settings = ['start', 'end', 'ease', 'options', 'path', 'rotation', 'correspondence', 'opacityEase', 'paintEase'] as const;
  const expected = source.layers.map((layer) => {
    if (!ids.includes(layer.id)) return layer;
    const next = prepared.layers.find((candidate) => candidate.id === layer.id);
    const known = new Set((layer.motionSpans ?? []).map((span) => span.id));
    const added = (next?.motionSpans ?? []).filter((span) => !known.has(span.id));
    if (!next || added.length !== 1) throw new Error('Prepared remembered creation lost its recipe.');
    const span = added[0];
    const asked = request as unknown as Record<string, unknown>;
    const stored = span as unknown as Record<string, unknown>;
    if (settings.some((field) => sortedText(stored[field] ?? null) !== sortedText(asked[field] ?? null))) {
      throw new Error('Prepared remembered creation changed its requested settings.');
    }
    const changed = 'Prepared remembered creation changed its generated artwork.';
    let keys;
    try {
      keys = checkRememberedBaseline(next, span);
    } catch {
      throw new Error(changed);
    }
    if (keys.length !== span.end - span.start - 1) throw new Error(changed);
    checkRememberedReconstruction(prepared as Project, next, span, keys, changed);
    return {
      ...layer,
      keys: [...layer.keys, ...keys].sort((a, b) => a.frame - b.frame),
      motionSpans: [...(layer.motionSpans ?? []), span].sort((a, b) => a.start - b.start),
    };
  });
  if (sortedText(prepared.layers) !== sortedText(expected)) throw new Error('Prepared remembered creation changed original artwork.');
}
