// Shared endpoint edits inside a symbol definition's own timeline: the
// definition's layers run as a small document, the library's symbol artwork
// budget is checked before and after, and the result is a new definition.
import { cloneJson } from '../base/plainData';
import type { Layer, Project, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { interiorKeys } from './rememberedMotion';
import {
  moveSharedEndpointNodes,
  moveSharedEndpointTangents,
  setSharedEndpointPivots,
  type NodeRequest,
  type PivotRequest,
  type TangentRequest,
} from './sharedEndpointCurves';
import {
  PIVOT_SENTENCES,
  rotateSharedEndpoint,
  runningPivotEdits,
  scaleSharedEndpoint,
  skewSharedEndpoint,
  translateSharedEndpoint,
  type EndpointTrack,
  type PivotKind,
} from './sharedEndpoints';
import { folded, symbolArtworkCount, symbolDocument } from './symbolRememberedMotion';

const BUDGET = 100_000;
const OVER_BUDGET = 'Motion would exceed the existing project symbol artwork budget.';

function hasNonFinite(value: unknown): boolean {
  if (typeof value === 'number') return !Number.isFinite(value);
  if (typeof value !== 'object' || value === null) return false;
  return Object.values(value).some(hasNonFinite);
}

function checkBudget(total: number): void {
  if (!Number.isSafeInteger(total) || total > BUDGET) throw new Error(OVER_BUDGET);
}

/** The artwork count once the spans touching the frame on the requested tracks regenerate. */
function projectedCount(definition: SymbolDefinition, library: readonly SymbolDefinition[], layers: readonly Layer[], frame: number, layerIds: readonly string[]): number {
  let total = symbolArtworkCount(definition, library);
  for (const id of new Set(layerIds)) {
    const layer = layers.find((candidate) => candidate.id === id);
    if (!layer) continue;
    for (const span of layer.motionSpans ?? []) {
      if (span.start !== frame && span.end !== frame) continue;
      const startKey = layer.keys.find((key) => key.frame === span.start);
      if (!startKey) throw new Error('Missing authored motion endpoint.');
      total += (span.end - span.start - 1) * startKey.shapes.length;
      total -= interiorKeys(layer, span.start, span.end).reduce((sum, key) => sum + key.shapes.length, 0);
    }
  }
  return total;
}

interface SymbolRun {
  /** Every form but moving needs finite numbers and distinct library ids. */
  strict: boolean;
  /** The shared-pivot kind whose operation on the same definition blocks this one. */
  kind?: PivotKind;
}

/** Runs a root endpoint operation on the symbol's layers and answers the new definition. */
function onSymbol(
  definition: SymbolDefinition,
  library: readonly SymbolDefinition[],
  frame: number,
  layerIds: () => string[],
  run: SymbolRun,
  operation: (document: Project, layers: () => Layer[]) => void,
): SymbolDefinition {
  if (!definition.timeline) throw new Error('Choose an animated symbol.');
  if (run.strict) {
    if (hasNonFinite(definition) || hasNonFinite(library)) throw new Error('Endpoint artwork contains nonfinite original values.');
    const ids = library.map((symbol) => symbol.id);
    if (new Set(ids).size !== ids.length) throw new Error('Symbol library identities are ambiguous.');
  }
  const marks = run.kind ? runningPivotEdits(run.kind) : undefined;
  if (marks?.get(definition)) {
    marks.get(definition)!.broken = true;
    throw new Error(PIVOT_SENTENCES[run.kind!].reenter);
  }
  const mark = { broken: false };
  marks?.set(definition, mark);
  try {
    checkBudget(symbolArtworkCount(definition, library));
    const source = symbolDocument(definition, library);
    checkBudget(projectedCount(definition, library, source.layers, frame, layerIds()));
    const document = source as unknown as Project;
    operation(document, () => source.layers);
    if (mark.broken) throw new Error(PIVOT_SENTENCES[run.kind!].reenter);
    checkBudget(symbolArtworkCount(definition, library, source.layers));
    return cloneJson(folded(definition, source.layers));
  } finally {
    marks?.delete(definition);
  }
}

const trackLayers = (tracks: readonly EndpointTrack[]) => () => (Array.isArray(tracks) ? tracks.map((track) => track?.layerId).filter((id): id is string => typeof id === 'string') : []);
const requestLayers = (requests: readonly { layerId: string }[]) => () => (Array.isArray(requests) ? requests.map((request) => request?.layerId).filter((id): id is string => typeof id === 'string') : []);

export function moveSymbolPose(symbol: SymbolDefinition, library: readonly SymbolDefinition[], frame: number, tracks: readonly EndpointTrack[], dx: number, dy: number): SymbolDefinition {
  return onSymbol(symbol, library, frame, trackLayers(tracks), { strict: false }, (document) => translateSharedEndpoint(document, frame, tracks, dx, dy));
}

export function rotateSymbolPose(symbol: SymbolDefinition, library: readonly SymbolDefinition[], frame: number, tracks: readonly EndpointTrack[], degrees: number): SymbolDefinition {
  return onSymbol(symbol, library, frame, trackLayers(tracks), { strict: true, kind: 'rotation' }, (document) => rotateSharedEndpoint(document, frame, tracks, degrees));
}

export function scaleSymbolPose(symbol: SymbolDefinition, library: readonly SymbolDefinition[], frame: number, tracks: readonly EndpointTrack[], sx: number, sy: number): SymbolDefinition {
  return onSymbol(symbol, library, frame, trackLayers(tracks), { strict: true, kind: 'scaling' }, (document) => scaleSharedEndpoint(document, frame, tracks, sx, sy));
}

export function skewSymbolPose(symbol: SymbolDefinition, library: readonly SymbolDefinition[], frame: number, tracks: readonly EndpointTrack[], axis: 'x' | 'y', degrees: number): SymbolDefinition {
  return onSymbol(symbol, library, frame, trackLayers(tracks), { strict: true, kind: 'shearing' }, (document) => skewSharedEndpoint(document, frame, tracks, axis, degrees));
}

export function setSymbolPivotPositions(symbol: SymbolDefinition, library: readonly SymbolDefinition[], frame: number, requests: readonly PivotRequest[]): SymbolDefinition {
  if (symbol.timeline && symbolArtworkCount(symbol, library) > BUDGET) throw new Error('Pivot source exceeds the existing project symbol artwork budget.');
  const before = JSON.stringify([symbol, library]);
  let copies: PivotRequest[];
  try {
    copies = cloneJson(requests) as PivotRequest[];
  } catch {
    copies = [];
  }
  const unchanged = () => {
    if (JSON.stringify([symbol, library]) !== before) throw new Error('Pivot source changed while preparing symbol requests.');
  };
  unchanged();
  const result = onSymbol(symbol, library, frame, requestLayers(copies), { strict: true }, (document) => setSharedEndpointPivots(document, frame, copies));
  unchanged();
  return result;
}

export function setSymbolNodePositions(symbol: SymbolDefinition, library: readonly SymbolDefinition[], frame: number, requests: readonly NodeRequest[]): SymbolDefinition {
  return onSymbol(symbol, library, frame, requestLayers(requests), { strict: true }, (document) =>
    moveSharedEndpointNodes(document, frame, requests, { source: symbol, data: () => [symbol, library], layers: () => symbolLayers(symbol) }),
  );
}

export function setSymbolTangentPositions(symbol: SymbolDefinition, library: readonly SymbolDefinition[], frame: number, requests: readonly TangentRequest[]): SymbolDefinition {
  return onSymbol(symbol, library, frame, requestLayers(requests), { strict: true }, (document) =>
    moveSharedEndpointTangents(document, frame, requests, { source: symbol, data: () => [symbol, library], layers: () => symbolLayers(symbol) }),
  );
}
