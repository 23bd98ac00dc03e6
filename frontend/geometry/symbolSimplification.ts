// Simplifying selected artwork of a library symbol in the worker: the request is captured as a
// detached copy, the selection resolved again on it, and the answer proved to change nothing but
// the selected shapes' geometry.
import { assertPlainData, contentStamp, isPlainRecord } from '../base/plainData';
import type { LayerKey, Project, Shape, SymbolDefinition } from '../document/records';
import { validateProject } from '../document/validateProject';
import { simplifySelection } from './selectionSimplification';
import { nodeCount } from './shapeNodes';

export interface SymbolLocation {
  layerId: string;
  frame: number;
}

export interface SymbolSimplifyRequest {
  project: Project;
  symbolId: string;
  selected: string[];
  ancestry?: string[];
  location?: SymbolLocation;
}

export interface SymbolSimplifyAnswer {
  project: Project;
  selected: string[];
  removed: number;
}

const REQUEST_KEYS = new Set(['project', 'symbolId', 'selected', 'ancestry', 'location']);
const INVALID_REQUEST = 'Invalid symbol simplification request.';
const DETACHED = 'Symbol simplification requires detached data.';
const BASE_LAYER = '@base';
const ANCESTRY_LIMIT = 32;

/** Throws unless no object inside `a` is also inside `b`. */
export function checkDetached(a: unknown, b: unknown): void {
  const seen = new Set<object>();
  const collect = (value: unknown) => {
    if (typeof value !== 'object' || value === null || seen.has(value)) return;
    seen.add(value);
    for (const child of Object.values(value)) collect(child);
  };
  collect(a);
  const walk = (value: unknown, visited: Set<object>) => {
    if (typeof value !== 'object' || value === null || visited.has(value)) return;
    if (seen.has(value)) throw new Error(DETACHED);
    visited.add(value);
    for (const child of Object.values(value)) walk(child, visited);
  };
  walk(b, new Set());
}

function isDistinctIds(value: unknown, nonEmpty: boolean): value is string[] {
  return (
    Array.isArray(value) &&
    (!nonEmpty || value.length > 0) &&
    value.every((id) => typeof id === 'string' && id !== '') &&
    new Set(value).size === value.length
  );
}

function findSymbol(project: Project, symbolId: string): SymbolDefinition | undefined {
  return (project.symbols ?? []).find((symbol) => symbol.id === symbolId);
}

function isStatic(symbol: SymbolDefinition): boolean {
  return symbol.timeline === undefined && symbol.buttonStates === undefined;
}

export function checkLocation(location: unknown): SymbolLocation {
  const message = 'Choose an original symbol layer and stored keyframe.';
  if (!isPlainRecord(location)) throw new Error(message);
  const keys = Object.keys(location);
  if (keys.length !== 2 || typeof location.layerId !== 'string' || location.layerId === '' || !Number.isSafeInteger(location.frame) || (location.frame as number) < 0) {
    throw new Error(message);
  }
  return location as unknown as SymbolLocation;
}

/** The stored key of a symbol's timeline at the location. */
function frameKey(symbol: SymbolDefinition, location: SymbolLocation): { key?: LayerKey; base: boolean } {
  const timeline = symbol.timeline;
  if (!timeline || location.frame >= timeline.duration) throw new Error('Choose an existing symbol timeline or button stored keyframe.');
  if (location.layerId === BASE_LAYER) {
    if (symbol.baseLayer && (!symbol.baseLayer.visible || symbol.baseLayer.locked)) throw new Error('Choose a visible unlocked original symbol track.');
    if (location.frame === 0) return { base: true };
    const key = timeline.keys.find((candidate) => candidate.frame === location.frame);
    if (!key) throw new Error('Insert a keyframe before simplifying a held symbol exposure.');
    const inSpan = (timeline.motionSpans ?? []).some((span) => location.frame > span.start && location.frame < span.end);
    if (inSpan) throw new Error('Generated symbol interiors need separate simplification ownership.');
    return { key, base: false };
  }
  const layer = (timeline.layers ?? []).find((candidate) => candidate.id === location.layerId);
  if (!layer || !layer.visible || layer.locked) throw new Error('Choose a visible unlocked original symbol track.');
  const key = layer.keys.find((candidate) => candidate.frame === location.frame);
  if (!key) throw new Error('Insert a keyframe before simplifying a held symbol exposure.');
  const inSpan = (layer.motionSpans ?? []).some((span) => location.frame > span.start && location.frame < span.end);
  if (inSpan) throw new Error('Generated symbol interiors need separate simplification ownership.');
  return { key, base: false };
}

/** The symbol's static artwork, or the artwork of the stored key at the location. */
export function readSymbolArtworkAt(symbol: SymbolDefinition, location?: SymbolLocation): Shape[] {
  if (!location) return symbol.shapes;
  const { key, base } = frameKey(symbol, location);
  return base ? symbol.shapes : key!.shapes;
}

/** The symbol with the artwork at the location replaced (the base layer's frame 0 is its static artwork). */
export function writeSymbolArtworkAt(symbol: SymbolDefinition, shapes: Shape[], location?: SymbolLocation): SymbolDefinition {
  if (!location) return { ...symbol, shapes };
  const { base } = frameKey(symbol, location);
  if (base) return { ...symbol, shapes };
  const timeline = symbol.timeline!;
  const replaceKey = (keys: LayerKey[]) => keys.map((key) => (key.frame === location.frame ? { ...key, shapes } : key));
  if (location.layerId === BASE_LAYER) return { ...symbol, timeline: { ...timeline, keys: replaceKey(timeline.keys) } };
  return {
    ...symbol,
    timeline: { ...timeline, layers: (timeline.layers ?? []).map((layer) => (layer.id === location.layerId ? { ...layer, keys: replaceKey(layer.keys) } : layer)) },
  };
}

/**
 * Widens the selected ids to whole units: a shape outside any group (below the ancestry) is its own
 * unit, a grouped shape brings every shape of its outermost group.
 */
function selectUnits(artwork: Shape[], selected: string[], ancestry: string[] = []): string[] {
  const inside = artwork.filter((shape) => ancestry.every((group, index) => shape.groups?.[index] === group));
  if (ancestry.length > 0 && inside.length === 0) throw new Error('The original isolated group no longer exists.');
  const chosen = new Set(selected);
  const picked = inside.filter((shape) => chosen.has(shape.id));
  if (picked.length !== chosen.size) {
    throw new Error(ancestry.length > 0 ? 'Original isolated symbol selection changed.' : 'Original symbol selection changed.');
  }
  const unitOf = (shape: Shape) => shape.groups?.[ancestry.length] ?? `#${shape.id}`;
  const units = new Set(picked.map(unitOf));
  return inside.filter((shape) => units.has(unitOf(shape))).map((shape) => shape.id);
}

export interface SimplificationContext {
  symbolId: string;
  location?: SymbolLocation;
  selected: string[];
  snapshot(): Project;
  current(): void;
}

/** Resolves the request's selection on its own project, once. */
export function resolveContext(project: Project, request: SymbolSimplifyRequest): SimplificationContext {
  const stamp = contentStamp(project);
  const symbol = findSymbol(project, request.symbolId);
  let selected: string[];
  if (request.location !== undefined) {
    const location = checkLocation(request.location);
    if (!isDistinctIds(request.selected, true) || (request.ancestry !== undefined && (!isDistinctIds(request.ancestry, true) || request.ancestry.length > ANCESTRY_LIMIT))) {
      throw new Error('Choose distinct original frame artwork and ancestry.');
    }
    if (!symbol) throw new Error('Original symbol frame no longer exists.');
    try {
      selected = selectUnits(readSymbolArtworkAt(symbol, location), request.selected, request.ancestry);
    } catch (error) {
      if (error instanceof Error && /selection changed/.test(error.message)) throw new Error('Original symbol frame selection changed.');
      throw error;
    }
  } else if (request.ancestry !== undefined) {
    if (!isDistinctIds(request.ancestry, true) || request.ancestry.length > ANCESTRY_LIMIT || !isDistinctIds(request.selected, true)) {
      throw new Error('Choose original isolated ancestry and distinct artwork identities.');
    }
    if (!symbol || !isStatic(symbol)) throw new Error('Choose original static library artwork for group isolation.');
    selected = selectUnits(symbol.shapes, request.selected, request.ancestry);
  } else {
    if (!isDistinctIds(request.selected, true)) throw new Error('Choose distinct original symbol artwork identities.');
    if (!symbol || !isStatic(symbol)) throw new Error('Choose original static library artwork; timeline and button edits need separate ownership.');
    selected = selectUnits(symbol.shapes, request.selected);
  }
  const context: SimplificationContext = {
    symbolId: request.symbolId,
    location: request.location,
    selected,
    snapshot: () => structuredClone(project),
    current: () => {
      if (contentStamp(project) !== stamp) throw new Error('Original symbol library or revision changed.');
    },
  };
  resolvedContexts.add(context);
  return context;
}

/** Contexts this resolver made: a simplification runs only on one of them. */
const resolvedContexts = new WeakSet<SimplificationContext>();

/** Refuses a context that this resolver did not make. */
export function checkOwnContext(context: SimplificationContext): void {
  if (!resolvedContexts.has(context)) throw new Error('Choose an original private symbol simplification owner.');
}

/** A detached, validated copy of the request and its resolved selection. */
export function captureSymbolRequest(request: unknown): { captured: SymbolSimplifyRequest; context: SimplificationContext } {
  assertPlainData(request);
  if (!isPlainRecord(request) || !Object.keys(request).every((key) => REQUEST_KEYS.has(key)) || !('project' in request) || typeof request.symbolId !== 'string') {
    throw new Error(INVALID_REQUEST);
  }
  const before = contentStamp(request);
  const captured = structuredClone(request) as unknown as SymbolSimplifyRequest;
  checkDetached(request, captured);
  captured.project = validateProject(captured.project);
  const copyStamp = contentStamp(captured);
  const context = resolveContext(captured.project, captured);
  if (contentStamp(request) !== before || contentStamp(captured) !== copyStamp) throw new Error('Symbol request changed during capture.');
  return { captured, context };
}

const running = new Map<string, { reentered: boolean }>();

/** The `symbolSimplify` request: the selected shapes of the symbol's artwork with fewer nodes. */
export function simplifySymbolArtwork(request: unknown): SymbolSimplifyAnswer {
  const { captured, context } = captureSymbolRequest(request);
  checkOwnContext(context);
  const source = contentStamp(captured);
  const active = running.get(source);
  if (active) {
    active.reentered = true;
    throw new Error('Symbol simplification cannot reenter.');
  }
  const run = { reentered: false };
  running.set(source, run);
  try {
    const snapshot = context.snapshot();
    checkDetached(captured, snapshot);
    const symbol = findSymbol(snapshot, context.symbolId)!;
    const artwork = readSymbolArtworkAt(symbol, context.location);
    const artworkStamp = contentStamp(artwork);
    const selectedSet = new Set(context.selected);
    const result = simplifySelection(artwork, { selected: context.selected, simplify: true });
    const nodesOf = (shapes: Shape[]) => shapes.reduce((sum, shape) => sum + (selectedSet.has(shape.id) ? nodeCount(shape) : 0), 0);
    if (
      !Number.isSafeInteger(result.removed) ||
      result.removed < 0 ||
      result.removed !== nodesOf(artwork) - nodesOf(result.artwork) ||
      result.selected.length !== context.selected.length ||
      !result.selected.every((id, index) => id === context.selected[index])
    ) {
      throw new Error('Symbol vertex reduction changed.');
    }
    if (result.artwork.length !== artwork.length || !result.artwork.every((shape, index) => shape.id === artwork[index].id)) {
      throw new Error('Original symbol artwork identities changed.');
    }
    assertPlainData(result.artwork);
    const replaced = artwork.map((shape, index) => {
      const simpler = result.artwork[index];
      return selectedSet.has(shape.id) && nodeCount(simpler) < nodeCount(shape) ? structuredClone(simpler) : shape;
    });
    checkDetached(captured, replaced.filter((shape, index) => shape !== artwork[index]));
    if (contentStamp(artwork) !== artworkStamp || run.reentered) throw new Error(run.reentered ? 'Symbol simplification reentered.' : 'Original symbol preparation data changed.');
    context.current();
    let project = snapshot;
    if (result.removed > 0) {
      project = {
        ...snapshot,
        symbols: (snapshot.symbols ?? []).map((candidate) => (candidate.id === context.symbolId ? writeSymbolArtworkAt(candidate, replaced, context.location) : candidate)),
      };
    }
    const answer: SymbolSimplifyAnswer = { project: validateProject(project), selected: context.selected, removed: result.removed };
    const clone = structuredClone(answer);
    checkDetached(answer, clone);
    if (contentStamp(clone) !== contentStamp(answer)) throw new Error('Symbol candidate changed after cloning.');
    context.current();
    return clone;
  } finally {
    running.delete(source);
  }
}
