// The named placements a frame body may look up on a timeline's frame, and
// the preview's copy of that timeline's artwork with the script's stage
// changes applied: moved and reshaped placements, hidden graphics and the
// graphics the script placed itself. The document itself is never changed.
import { cloneJson } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import type { Asset, Layer, LayerKey, Project, Shape, SymbolDefinition, TimelineTables } from '../document/records';
import { BASE_LAYER_ID, symbolDuration, symbolLayers } from '../document/symbols';
import { graphicSymbolFrame, NESTING_LIMIT, playbackOf } from '../motion/symbolPlayback';
import { isStaticGraphic, readScriptLibrary, staticScriptGraphics } from './scriptLibrary';
import type { SessionPlacements } from './scriptSession';
import { stageRules } from './scriptRuntime';
import type { ScriptPlacement, Spawnables, SpawnedEntry } from './scriptStageKit';
import type { ScriptState } from './scriptStateKit';

export interface PlacementTimeline extends Pick<TimelineTables, 'layerMasks' | 'opacityBindings'> {
  layers: Layer[];
}

const LAYER_BUDGET = 1_000;
const CHILD_CAPTURE_LIMIT = 1_000_000;
const CHILD_FRAME_LIMIT = 100_000;

export interface PlacementOptions {
  /** Named buttons run their own scripts, and scripts may hide them. */
  directButtons?: boolean;
  /** Named buttons inside animated graphics, one entry per exposure span, found by name while their span shows. */
  animatedButtons?: readonly AnimatedButton[];
  /** The timeline's duration, where spans wrap. */
  duration?: number;
}

/** The presentation token of a button: its scene layer and key, its path id and symbol, and the keys in force inside its parents. */
export function buttonToken(layerId: string, keyFrame: number, pathId: string, symbolId: string, innerKeyFrames?: readonly number[]): string {
  return JSON.stringify(innerKeyFrames === undefined ? [`${layerId}/${keyFrame}`, pathId, symbolId] : [`${layerId}/${keyFrame}`, pathId, symbolId, innerKeyFrames]);
}

/**
 * The token of `buttonToken` for a button the drawing names by its own token: [layer, path id, symbol,
 * exposures from the scene down] for buttons of the graphic plan, [layer, key frame, id, symbol] for buttons
 * of a scene key. Answers undefined for any other token.
 */
export function scriptButtonToken(presented: string): string | undefined {
  let value: unknown;
  try {
    value = JSON.parse(presented);
  } catch {
    return undefined;
  }
  if (!Array.isArray(value) || value.length !== 4) return undefined;
  const [layerId, second, third, fourth] = value as unknown[];
  if (typeof layerId !== 'string') return undefined;
  if (Number.isSafeInteger(second) && typeof third === 'string' && typeof fourth === 'string') return buttonToken(layerId, second as number, third, fourth);
  if (typeof second !== 'string' || typeof third !== 'string' || !Array.isArray(fourth) || fourth.length === 0) return undefined;
  const starts = fourth.map((exposure: unknown) => (Array.isArray(exposure) ? exposure[1] : undefined));
  if (!starts.every((start) => Number.isSafeInteger(start))) return undefined;
  return buttonToken(layerId, starts[0] as number, second, third, starts.length > 1 ? (starts.slice(1) as number[]) : undefined);
}

/** The visibility key of a named button inside a named graphic parent. */
export function nestedButtonKey(layerId: string, keyFrame: number, parent: Shape, childPathId: string, child: Shape): string {
  return `nested:${JSON.stringify([layerId, keyFrame, parent.id, parent.symbolId, childPathId, child.symbolId, child.instanceName])}`;
}

/** One exposure span of a button inside animated graphics: its presentation token, scene layer, path id and frames. */
export interface AnimatedSpan {
  id: string;
  layerId: string;
  path: string;
  start: number;
  /** Past the scene's duration when the span wraps to frame 0. */
  end: number;
}

/** An exposure span with what a script finds the button by. */
export interface AnimatedButton extends AnimatedSpan {
  symbolId: string;
  name: string;
}

/** The visibility key of one exposure of a button inside animated graphics. */
export const animatedButtonKey = (span: AnimatedSpan) => `animated:${JSON.stringify([span.id, span.start, span.end])}`;

/** An exposure route: the scene layer, the path id, the symbol and the frames of the keys in force along the way. */
export const exposureRoute = (layerId: string, pathId: string, symbolId: string, keyFrames: readonly number[]) => JSON.stringify([layerId, pathId, symbolId, keyFrames]);

/**
 * The exposure route a span's presentation token names: the token is the JSON text of the scene layer, the path id,
 * the symbol and one [path, key frame, key end] per timeline level. Undefined for any other text.
 */
export function spanRoute(span: AnimatedSpan): string | undefined {
  let token: unknown;
  try {
    token = JSON.parse(span.id);
  } catch {
    return undefined;
  }
  if (!Array.isArray(token) || token.length !== 4 || token[0] !== span.layerId || token[1] !== span.path || typeof token[2] !== 'string' || !Array.isArray(token[3])) return undefined;
  const levels = token[3] as unknown[];
  if (!levels.every((level) => Array.isArray(level) && Number.isSafeInteger(level[1]))) return undefined;
  return exposureRoute(span.layerId, span.path, token[2], levels.map((level) => (level as number[])[1]));
}

/** Whether a span shows at a frame; a span past the end shows again from frame 0. */
export const spanShownAt = (span: AnimatedSpan, duration: number, frame: number) => (span.start <= frame && frame < span.end) || (span.end > duration && frame < span.end - duration);

/** The path id of a shape inside a parent: on the parent's base layer the parent's id and its own, else with the layer's id between. */
export const childPathId = (parentId: string, layerId: string, shapeId: string) => (layerId === BASE_LAYER_ID ? `${parentId}/${shapeId}` : `${parentId}/${layerId}/${shapeId}`);

/** Whether a graphic symbol's children can be named by path ids without two of them colliding. */
export function childrenAllowed(symbol: SymbolDefinition): boolean {
  const layers = symbolLayers(symbol).filter((layer) => layer.visible);
  const others = new Set(layers.filter((layer) => layer.id !== BASE_LAYER_ID).map((layer) => layer.id));
  if ([...others].some((id) => id.includes('/'))) return false;
  for (const layer of layers)
    for (const key of layer.keys)
      for (const shape of key.shapes) {
        if (shape.kind !== 'symbol') continue;
        if (shape.id.includes('/')) return false;
        if (layer.id === BASE_LAYER_ID && others.has(shape.id)) return false;
      }
  return true;
}

const movesOn = (layer: Layer) => (layer.motionSpans ?? []).length > 0 || (layer.liveMotionSpans ?? []).length > 0;
export const childLayerEligible = (layer: Layer) => layer.visible && !movesOn(layer);

/** A named graphic instance whose own timeline's named content scripts can reach. */
export function namedGraphicParent(shape: Shape, symbol: SymbolDefinition): boolean {
  return (
    !!shape.instanceName &&
    !shape.id.includes('/') &&
    symbol.buttonStates === undefined &&
    playbackOf(shape).mode !== 'movie' &&
    (symbol.timeline?.layerMasks ?? []).length === 0 &&
    childrenAllowed(symbol)
  );
}
const SCRIPT_LAYER = '@script-graphics';

export interface LayerRoles {
  ordinary: boolean;
  masking: boolean;
}

/** Whether the layer is an ordinary one (no guide, mask or motion spans) and whether it masks or is masked. */
export function layerRoles(timeline: PlacementTimeline, layer: Layer): LayerRoles {
  const masks = timeline.layerMasks ?? [];
  const isMask = masks.some((mask) => mask.maskLayerId === layer.id);
  const masked = masks.some((mask) => mask.layerIds.includes(layer.id));
  return { ordinary: layer.guideLayer !== true && !isMask && !movesOn(layer), masking: isMask || masked };
}

/**
 * The placements of the frame: named root instances, with keys when a script may hide or move them, the named
 * children of named graphic parents, then the named buttons of animated graphics whose exposure span shows.
 */
export function captureScriptPlacements(timeline: PlacementTimeline, symbols: readonly SymbolDefinition[], frame: number, options: PlacementOptions = {}): ScriptPlacement[] {
  return [...captureRootPlacements(timeline, symbols, frame, options), ...captureNestedScriptGraphics(timeline, symbols, frame, options), ...animatedPlacements(frame, options)];
}

/** The named buttons of animated graphics whose span shows at the frame, looked up by name like root placements. */
function animatedPlacements(frame: number, options: PlacementOptions): ScriptPlacement[] {
  if (options.directButtons !== true || options.duration === undefined) return [];
  const duration = options.duration;
  return (options.animatedButtons ?? [])
    .filter((span) => spanShownAt(span, duration, frame))
    .map((span) => ({ id: span.path, name: span.name, symbolId: span.symbolId, layerId: span.layerId, visible: true, visibilityKey: animatedButtonKey(span) }));
}

function captureRootPlacements(timeline: PlacementTimeline, symbols: readonly SymbolDefinition[], frame: number, options: PlacementOptions): ScriptPlacement[] {
  const byId = new Map(symbols.map((symbol) => [symbol.id, symbol]));
  const placements: ScriptPlacement[] = [];
  for (const layer of timeline.layers) {
    if (layer.keys.length === 0 || layer.keys[0].frame > frame) continue;
    const key = keyAtFrame(layer, frame);
    const roles = layerRoles(timeline, layer);
    for (const shape of key.shapes) {
      if (shape.kind !== 'symbol' || shape.symbolId === undefined || !shape.instanceName) continue;
      const placement: ScriptPlacement = { id: shape.id, name: shape.instanceName, symbolId: shape.symbolId, layerId: layer.id, visible: layer.visible };
      const symbol = byId.get(shape.symbolId);
      const bound = (timeline.opacityBindings ?? []).some((binding) => binding.layerId === layer.id && binding.shapeId === shape.id);
      const button = options.directButtons === true && symbol?.buttonStates !== undefined;
      if (symbol && (button || (isStaticGraphic(symbol) && shape.symbolPlayback?.mode !== 'movie')) && roles.ordinary && !bound) {
        placement.visibilityKey = JSON.stringify([layer.id, key.frame, shape.id, shape.symbolId, shape.instanceName]);
        if (layer.visible && !roles.masking && !button) {
          placement.authoredTransform = { x: shape.x, y: shape.y, rotation: shape.rotation };
          if (shape.transform) placement.authoredBasis = [...shape.transform];
        }
      }
      placements.push(placement);
    }
  }
  return placements;
}

/** Whether the document draws any instance effect or symbol layer mask, which nested button keys cannot follow. */
function usesEffects(timeline: PlacementTimeline, symbols: readonly SymbolDefinition[]): boolean {
  const effect = (shape: Shape) => shape.instanceBlur !== undefined || shape.instanceBlend !== undefined || (shape.instanceTint !== undefined && shape.instanceTint.amount !== 0);
  const keys = (layers: readonly Layer[]) => layers.some((layer) => layer.keys.some((key) => key.shapes.some(effect)));
  return keys(timeline.layers) || symbols.some((symbol) => (symbol.timeline?.layerMasks ?? []).length > 0 || keys(symbolLayers(symbol)));
}

/** Refuses a symbol that holds itself, or nesting deeper than instances can be drawn. */
function assertNestingBounded(symbol: SymbolDefinition, byId: ReadonlyMap<string, SymbolDefinition>, chain: string[] = []): void {
  if (chain.includes(symbol.id) || chain.length >= NESTING_LIMIT) throw new Error('Nested script symbol cycle or depth limit.');
  for (const layer of symbolLayers(symbol))
    for (const key of layer.keys)
      for (const shape of key.shapes) {
        const inner = shape.kind === 'symbol' && shape.symbolId !== undefined ? byId.get(shape.symbolId) : undefined;
        if (inner) assertNestingBounded(inner, byId, [...chain, symbol.id]);
      }
}

/**
 * The named children of the frame's named graphic parents, one level down, each at its parent's local frame; with
 * direct buttons, the named buttons among them too, with keys unless the document draws effects or symbol masks.
 */
export function captureNestedScriptGraphics(timeline: PlacementTimeline, symbols: readonly SymbolDefinition[], frame: number, options: PlacementOptions = {}): ScriptPlacement[] {
  return nestedPlacements(timeline, symbols, frame, options).map((entry) => entry.placement);
}

function nestedPlacements(timeline: PlacementTimeline, symbols: readonly SymbolDefinition[], frame: number, options: PlacementOptions): { placement: ScriptPlacement; token?: string }[] {
  const byId = new Map(symbols.map((symbol) => [symbol.id, symbol]));
  const buttonKeys = options.directButtons === true && !usesEffects(timeline, symbols);
  const children: { placement: ScriptPlacement; token?: string }[] = [];
  let captured = 0;
  for (const layer of timeline.layers) {
    if (layer.keys.length === 0 || layer.keys[0].frame > frame) continue;
    const roles = layerRoles(timeline, layer);
    if (!layer.visible || !roles.ordinary || roles.masking) continue;
    const key = keyAtFrame(layer, frame);
    for (const parent of key.shapes) {
      const symbol = parent.kind === 'symbol' && parent.symbolId !== undefined ? byId.get(parent.symbolId) : undefined;
      if (!symbol || !namedGraphicParent(parent, symbol)) continue;
      assertNestingBounded(symbol, byId);
      const playback = playbackOf(parent);
      const local = graphicSymbolFrame(symbolDuration(symbol), playback.mode, playback.firstFrame, frame - key.frame);
      for (const inner of symbolLayers(symbol).filter(childLayerEligible)) {
        if (inner.keys.length === 0 || inner.keys[0].frame > local) continue;
        const innerKey: LayerKey = keyAtFrame(inner, local);
        for (const child of innerKey.shapes) {
          const definition = child.kind === 'symbol' && child.symbolId !== undefined ? byId.get(child.symbolId) : undefined;
          if (!definition || !child.instanceName || playbackOf(child).mode === 'movie') continue;
          const button = definition.buttonStates !== undefined;
          if (button && options.directButtons !== true) continue;
          if (++captured > CHILD_CAPTURE_LIMIT) throw new Error('Script graphic children exceed the capture budget.');
          const id = childPathId(parent.id, inner.id, child.id);
          const placement: ScriptPlacement = { id, name: child.instanceName, symbolId: definition.id, layerId: layer.id, visible: true, parentId: parent.id };
          if (button && buttonKeys) placement.visibilityKey = nestedButtonKey(layer.id, key.frame, parent, id, child);
          children.push(button ? { placement, token: buttonToken(layer.id, key.frame, id, definition.id, [innerKey.frame]) } : { placement });
          if (children.length > CHILD_FRAME_LIMIT) throw new Error('Script graphic children exceed the frame budget.');
        }
      }
    }
  }
  return children;
}

export interface ArtworkContext {
  timeline: PlacementTimeline;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  frame: number;
  /** The tick drawn, for the clocks of spawned timed symbols. */
  tick: number;
  /** Direct buttons: scripts may hide buttons, which are left drawn and their tokens added to `hiddenButtons`. */
  directButtons?: boolean;
  hiddenButtons?: Set<string>;
  duration: number;
  spawnables: Spawnables;
  /** The exposure spans of buttons inside animated graphics whose keys the state may hold. */
  animatedButtons?: readonly AnimatedSpan[];
}

/** The frame a spawned timed symbol shows at the drawn pose: movies by ticks, others by the timeline's frames since their origin. */
function timedFrame(originTick: number, originFrame: number, symbol: SymbolDefinition | undefined, context: Pick<ArtworkContext, 'frame' | 'tick' | 'duration'>): number {
  if (context.tick < originTick || context.frame < 0 || context.frame >= context.duration) throw new Error('Invalid preview pose for a spawned timeline symbol.');
  const length = symbol?.timeline?.duration ?? 1;
  const elapsed = symbol?.defaultPlayback === 'movie' ? context.tick - originTick : Math.max(0, context.frame - originFrame);
  return elapsed % length;
}

/** A copy of the timeline's layers with the script state's stage changes applied, in the order transforms, spawned graphics, visibility. */
export function applyScriptStage(state: ScriptState, context: ArtworkContext): Layer[] {
  const layers = cloneJson(context.timeline.layers);
  const options = { directButtons: context.directButtons === true };
  const roots = captureRootPlacements({ ...context.timeline, layers }, context.symbols, context.frame, options);
  const nested = nestedPlacements({ ...context.timeline, layers }, context.symbols, context.frame, options);
  const placements = [...roots, ...nested.map((entry) => entry.placement)];
  const buttonSymbols = new Set(context.symbols.filter((symbol) => symbol.buttonStates !== undefined).map((symbol) => symbol.id));
  const tokenOf = (placement: ScriptPlacement): string | undefined => {
    if (!buttonSymbols.has(placement.symbolId)) return undefined;
    if (placement.parentId !== undefined) return nested.find((entry) => entry.placement === placement)?.token;
    const layer = layers.find((candidate) => candidate.id === placement.layerId)!;
    return buttonToken(layer.id, keyAtFrame(layer, context.frame).frame, placement.id, placement.symbolId);
  };
  const shapeOf = (placement: ScriptPlacement): Shape | undefined => {
    const layer = layers.find((candidate) => candidate.id === placement.layerId);
    return layer && keyAtFrame(layer, context.frame).shapes.find((shape) => shape.id === placement.id);
  };
  for (const entry of stageRules.readTransforms(state)) {
    const placement = placements.find((candidate) => candidate.visibilityKey === entry[0] && candidate.authoredTransform);
    const shape = placement && shapeOf(placement);
    if (!shape) throw new Error('Unknown script placement transform target.');
    shape.x = entry[1];
    shape.y = entry[2];
    shape.rotation = entry[3];
    if (entry[4]) shape.transform = [...entry[4]];
  }

  const spawned = stageRules.readSpawned(state, context.spawnables);
  if (spawned.length > 0) layers.push(scriptGraphicsLayer(spawned, context, layers));

  const animatedTokens = new Map((context.animatedButtons ?? []).map((span) => [animatedButtonKey(span), span.id]));
  for (const key of stageRules.readHidden(state)) {
    // An exposure span's key names its button's token whether or not the span shows at this frame.
    const spanToken = animatedTokens.get(key);
    if (spanToken !== undefined && context.hiddenButtons) {
      context.hiddenButtons.add(spanToken);
      continue;
    }
    const placement = placements.find((candidate) => candidate.visibilityKey === key);
    const token = placement && tokenOf(placement);
    if (token !== undefined && context.hiddenButtons) {
      context.hiddenButtons.add(token);
      continue;
    }
    const shape = placement && placement.parentId === undefined ? shapeOf(placement) : undefined;
    if (!shape) throw new Error('Unknown script placement visibility target.');
    shape.opacity = 0;
  }
  return layers;
}

/**
 * The layer that holds a script's spawned graphics, above the given layers:
 * bitmaps at their natural size and symbols under their script names, timed
 * symbols at the frame they show at the drawn pose.
 */
export function scriptGraphicsLayer(spawned: readonly SpawnedEntry[], context: Pick<ArtworkContext, 'symbols' | 'assets' | 'frame' | 'tick' | 'duration'>, layers: readonly Layer[]): Layer {
  if (layers.length >= LAYER_BUDGET) throw new Error('Scripted graphics exceed the document layer budget.');
  let id = SCRIPT_LAYER;
  while (layers.some((layer) => layer.id === id)) id += '-';
  const shapes = spawned.map((entry, index): Shape => {
    const [name, assetId, x, y, rotation, kind] = entry;
    const base = { id: `spawn-${index}`, x, y, rotation, strokeWidth: 0, points: [] };
    if (kind === 'bitmap') {
      const bitmap = context.assets.find((asset) => asset.id === assetId)?.bitmap;
      if (!bitmap || !Number.isFinite(x) || !Number.isFinite(y)) throw new Error('Bitmap placement requires bitmap metadata and finite coordinates.');
      return { ...base, kind: 'rectangle', width: bitmap.width, height: bitmap.height, fill: '#ffffff', stroke: '#000000', bitmap: { assetId, x: 0, y: 0, width: bitmap.width, height: bitmap.height } } as unknown as Shape;
    }
    const symbol = context.symbols.find((candidate) => candidate.id === assetId);
    const shape = { ...base, kind: 'symbol', symbolId: assetId, instanceName: name, width: symbol?.width ?? 0, height: symbol?.height ?? 0, fill: '#000000', stroke: '#000000' } as Shape;
    if (kind === 'timeline') shape.symbolPlayback = { mode: 'single', firstFrame: timedFrame(entry[6]!, entry[7]!, symbol, context) };
    return shape;
  });
  return { id, name: 'Script graphics', visible: true, locked: true, keys: [{ frame: 0, shapes }] };
}

/** The placements, spawnable graphics and library a session offers the frame bodies of one timeline of the project. */
export function sessionPlacements(timeline: PlacementTimeline, project: Pick<Project, 'symbols' | 'assets' | 'libraryLinks'>, options: PlacementOptions = {}): SessionPlacements {
  const symbols = project.symbols ?? [];
  const layerCount = timeline.layers.length;
  const library = readScriptLibrary(project, layerCount);
  const spawnable = staticScriptGraphics(project, layerCount);
  const frames = new Map<number, ScriptPlacement[]>();
  const at = (frame: number) => {
    if (!frames.has(frame)) frames.set(frame, captureScriptPlacements(timeline, symbols, frame, options));
    return frames.get(frame)!;
  };
  // The identity names what the bodies can see: the placements of every frame where a key starts, the spawnable graphics and the library.
  const keyFrames = [...new Set(timeline.layers.flatMap((layer) => layer.keys.map((key) => key.frame)))].sort((a, b) => a - b);
  const identity: Record<string, unknown> = { placements: keyFrames.map((frame) => [frame, at(frame)]), spawnable, library };
  if (options.directButtons) identity.directButtons = true;
  if (options.directButtons && (options.animatedButtons ?? []).length > 0) identity.animatedButtons = options.animatedButtons;
  return { identity, at, spawnable, library };
}
