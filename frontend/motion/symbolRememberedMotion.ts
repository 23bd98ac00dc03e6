// Remembered motion on the layers of a symbol definition: the definition's
// layers are presented as a small document, the document's operation runs on
// it and the result is folded back into a new definition. Adds the library's
// symbol artwork budget and, for channel key, paint and opacity edits, guards
// proving that nothing else changed the definition meanwhile.
import { cloneJson, contentStamp } from '../base/plainData';
import { validateMotionEasing, type MotionEasing } from '../document/easing';
import type { MotionPath } from '../document/motionPath';
import type { ContourCorrespondence, MotionSpanOptions, RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, Project, SymbolDefinition } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { requireSymbolArtwork, symbolLayers } from '../document/symbols';
import type { ColorProperty, NumericField } from './rememberedChannelKeys';
import { checkRememberedBaseline, checkRememberedReconstruction, interiorKeys, refreshChangedRememberedMotion } from './rememberedMotion';
import {
  applyRememberedOperation,
  namedRememberedOperation,
  UNKNOWN_REMEMBERED_OPERATION,
  type NamedRememberedKind,
  type RememberedKind,
  type RememberedOperation,
} from './rememberedOperations';

const BUDGET = 100_000;
const OVER_BUDGET = 'Motion would exceed the existing project symbol artwork budget.';

/** The operations named by text; a property key record names a channel key or interval instead. */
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

/** The operations that run guarded, and the noun of their sentences. */
const GUARDED: Partial<Record<RememberedKind, GuardedKind>> = {
  opacityEasing: 'opacity',
  paintEasing: 'paint',
  position: 'property',
  scale: 'property',
  turn: 'property',
  opacity: 'property',
  color: 'property',
  interval: 'property',
};

/** Operations that generate no frames: their budget is counted on the result. */
const UNGENERATING = new Set<RememberedKind>(['reverse', 'detach', 'autoRefresh', 'move', 'exchange']);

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

/** The channel key or interval operation of a property key record. */
function propertyOperation(record: PropertyKeyRecord): RememberedOperation {
  const { property, frame, value } = record;
  if (property === 'gradientStopEasing' || (typeof property === 'string' && property in INTERVALS)) {
    validateMotionEasing(value);
    return { kind: 'interval', axis: property === 'gradientStopEasing' ? (record.stop as number) : INTERVALS[property], frame, ease: value };
  }
  if (property === 'fillColorKeys' || property === 'strokeColorKeys' || typeof property === 'number') {
    if (value !== null && typeof value !== 'string') throw new Error('Choose an RGB color.');
    return { kind: 'color', property: property === 'fillColorKeys' ? 'fill' : property === 'strokeColorKeys' ? 'stroke' : property, frame, color: value };
  }
  const numeric = ['xKeys', 'yKeys', 'scaleXKeys', 'scaleYKeys', 'shearKeys', 'rotationKeys', 'opacityKeys'];
  if (!numeric.includes(property)) throw new Error('Unknown remembered property.');
  if (value !== null && typeof value !== 'number') throw new Error('Choose a numeric key value.');
  if (property === 'xKeys' || property === 'yKeys') return { kind: 'position', axis: property === 'xKeys' ? 'x' : 'y', frame, value };
  if (property === 'scaleXKeys' || property === 'scaleYKeys') return { kind: 'scale', axis: property === 'scaleXKeys' ? 'x' : 'y', frame, value };
  if (property === 'shearKeys' || property === 'rotationKeys') return { kind: 'turn', property: property === 'shearKeys' ? 'shear' : 'rotation', frame, value };
  return { kind: 'opacity', frame, value };
}

/** The operation kind each plain name stands for, the easing edits aside. */
const NAMED_KINDS = new Map<string, NamedRememberedKind>([
  ['create', 'create'],
  ['promote', 'promote'],
  ['split', 'split'],
  ['spin', 'rotation'],
  ['path', 'path'],
  ['clearPath', 'removePath'],
  ['ease', 'ease'],
  ['retime', 'retime'],
  ['move', 'move'],
  ['exchange', 'exchange'],
  ['live', 'autoRefresh'],
  ['reverse', 'reverse'],
  ['refresh', 'refresh'],
  ['detach', 'detach'],
]);

/** The operation a named operation and its request stand for; refuses a name of no operation and missing inputs. */
function namedOperation(name: SymbolMotionOperation, request: SymbolMotionRequest): RememberedOperation {
  switch (name) {
    case 'paint':
    case 'clearPaint':
      return { kind: 'paintEasing', ease: name === 'paint' ? (request.paintEase ?? (undefined as unknown as null)) : null };
    case 'opacity':
    case 'clearOpacity':
      return { kind: 'opacityEasing', ease: name === 'opacity' ? (request.opacityEase ?? (undefined as unknown as null)) : null };
  }
  const kind = NAMED_KINDS.get(name);
  if (kind === undefined) throw new Error(UNKNOWN_REMEMBERED_OPERATION);
  return namedRememberedOperation(kind, {
    ease: () => request.ease ?? 'linear',
    recipe: () => {
      const { options, path, rotation, correspondence, opacityEase, paintEase } = request;
      return Object.fromEntries(Object.entries({ options, path, rotation, correspondence, opacityEase, paintEase }).filter(([, value]) => value !== undefined));
    },
    rotation: () => {
      if (!request.rotation) throw new Error('Choose a rotation direction and extra turn count.');
      return request.rotation;
    },
    path: () => request.path,
    autoRefresh: () => request.endpointRefresh ?? false,
    retime: () => ({ frames: request.retimeFrames as number, shiftFollowing: request.shiftFollowing === true, ...(request.spanFrameCounts ? { counts: request.spanFrameCounts } : {}) }),
    destination: () => ({ destination: request.destinationFrame as number, ...(request.destinationTrack !== undefined ? { track: request.destinationTrack } : {}) }),
    frame: () => request.interiorFrame as number,
    preserve: () => request.preserve === true,
  });
}

/**
 * Runs one remembered-motion operation, named or given as a property key record, on the layers of a symbol
 * definition and answers the new definition.
 */
export function editSymbolRememberedMotion(
  definition: SymbolDefinition,
  trackIds: readonly string[],
  start: number,
  end: number,
  operation: SymbolMotionOperation | PropertyKeyRecord,
  request: SymbolMotionRequest = {},
): SymbolDefinition {
  const chosen = typeof operation === 'object' && operation !== null ? propertyOperation(checkPropertyRecord(operation)) : namedOperation(operation, request);
  return editSymbolMotion(definition, trackIds, start, end, chosen, request.library ?? [definition]);
}

/**
 * Runs one remembered-motion operation on the layers of a symbol definition and answers the new definition. Adds
 * the library's symbol artwork budget and, for channel key, paint and opacity edits, guards proving that nothing else
 * changed the definition meanwhile.
 */
export function editSymbolMotion(
  definition: SymbolDefinition,
  trackIds: readonly string[],
  start: number,
  end: number,
  operation: RememberedOperation,
  library: readonly SymbolDefinition[] = [definition],
): SymbolDefinition {
  const kind = GUARDED[operation.kind];
  if (kind === undefined) return runOperation(definition, trackIds, start, end, operation, library, undefined);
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
    const result = runOperation(definition, trackIds, start, end, operation, members, kind);
    // Nothing else changed the definition or its library meanwhile.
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
    // The mark goes on every path.
    guarded.delete(definition);
  }
}

/** The frame count a retime asks for: from the per-span counts when given. */
function retimeTotal(operation: Extract<RememberedOperation, { kind: 'retime' }>): number {
  if (operation.counts === undefined) return operation.frames;
  let total = 1;
  for (const count of operation.counts) {
    if (!Number.isSafeInteger(count) || count < 3) throw new Error('Each span frame count must be an integer of at least three.');
    total += count - 1;
  }
  if (!Number.isSafeInteger(total)) throw new Error('Span frame counts exceed numeric limits.');
  return total;
}

function runOperation(
  definition: SymbolDefinition,
  trackIds: readonly string[],
  start: number,
  end: number,
  operation: RememberedOperation,
  library: readonly SymbolDefinition[],
  kind: GuardedKind | undefined,
): SymbolDefinition {
  const name = operation.kind;
  const frames = name === 'retime' ? retimeTotal(operation) - 2 : end - start - 1;
  // Tracks.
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
  // The symbol artwork budget, before any generation.
  if (name === 'subdivide') {
    if (symbolArtworkCount(definition, library) > BUDGET) throw new Error(OVER_BUDGET);
  } else if (!UNGENERATING.has(name)) {
    let total = symbolArtworkCount(definition, library);
    for (const id of ids) {
      const layer = document.layers.find((candidate) => candidate.id === id);
      if (!layer) throw new Error('Motion track is missing.');
      const items = layer.keys.find((key) => key.frame === start)?.shapes.length ?? 0;
      total += frames * items;
      if (name !== 'create') total -= interiorKeys(layer, start, end).reduce((sum, key) => sum + key.shapes.length, 0);
    }
    if (total > BUDGET) throw new Error(OVER_BUDGET);
  }
  applyRememberedOperation(document as unknown as Project, ids, start, end, operation);
  // Artwork left by a move, and the real count after a move, exchange or reversal.
  if (name === 'move' || name === 'exchange') requireSymbolArtwork(document.layers);
  if (name === 'move' || name === 'exchange' || name === 'reverse') {
    if (symbolArtworkCount(definition, library, document.layers) > BUDGET) throw new Error(OVER_BUDGET);
  }
  // Fold back into a new definition.
  const form = folded(definition, document.layers);
  const stamp = kind !== undefined ? contentStamp(form) : '';
  const out = cloneJson(form) as SymbolDefinition;
  if (kind !== undefined && contentStamp(out) !== stamp) throw new Error(`Prepared symbol ${kind} output changed during cloning.`);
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
