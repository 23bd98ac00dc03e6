// The named placements a frame body may look up on a timeline's frame, and
// the preview's copy of that timeline's artwork with the script's stage
// changes applied: moved and reshaped placements, hidden graphics and the
// graphics the script placed itself. The document itself is never changed.
import { cloneJson } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import type { Asset, Layer, Project, Shape, SymbolDefinition, TimelineTables } from '../document/records';
import { isStaticGraphic, readScriptLibrary, staticScriptGraphics } from './scriptLibrary';
import type { SessionPlacements } from './scriptSession';
import { stageRules } from './scriptRuntime';
import type { ScriptPlacement, Spawnables, SpawnedEntry } from './scriptStageKit';
import type { ScriptState } from './scriptStateKit';

export interface PlacementTimeline extends Pick<TimelineTables, 'layerMasks' | 'opacityBindings'> {
  layers: Layer[];
}

const LAYER_BUDGET = 1_000;
const SCRIPT_LAYER = '@script-graphics';

interface LayerRoles {
  ordinary: boolean;
  masking: boolean;
}

function layerRoles(timeline: PlacementTimeline, layer: Layer): LayerRoles {
  const masks = timeline.layerMasks ?? [];
  const isMask = masks.some((mask) => mask.maskLayerId === layer.id);
  const masked = masks.some((mask) => mask.layerIds.includes(layer.id));
  const moving = (layer.motionSpans ?? []).length > 0 || (layer.liveMotionSpans ?? []).length > 0;
  return { ordinary: layer.guideLayer !== true && !isMask && !moving, masking: isMask || masked };
}

/** The root placements of the frame: named symbol instances, with keys when a script may hide or move them. */
export function captureScriptPlacements(timeline: PlacementTimeline, symbols: readonly SymbolDefinition[], frame: number): ScriptPlacement[] {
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
      if (symbol && isStaticGraphic(symbol) && shape.symbolPlayback?.mode !== 'movie' && roles.ordinary && !bound) {
        placement.visibilityKey = JSON.stringify([layer.id, key.frame, shape.id, shape.symbolId, shape.instanceName]);
        if (layer.visible && !roles.masking) {
          placement.authoredTransform = { x: shape.x, y: shape.y, rotation: shape.rotation };
          if (shape.transform) placement.authoredBasis = [...shape.transform];
        }
      }
      placements.push(placement);
    }
  }
  return placements;
}

export interface ArtworkContext {
  timeline: PlacementTimeline;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  frame: number;
  /** The tick drawn, for the clocks of spawned timed symbols. */
  tick: number;
  duration: number;
  spawnables: Spawnables;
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
  const placements = captureScriptPlacements({ ...context.timeline, layers }, context.symbols, context.frame);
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

  for (const key of stageRules.readHidden(state)) {
    const placement = placements.find((candidate) => candidate.visibilityKey === key);
    const shape = placement && shapeOf(placement);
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
export function sessionPlacements(timeline: PlacementTimeline, project: Pick<Project, 'symbols' | 'assets' | 'libraryLinks'>): SessionPlacements {
  const symbols = project.symbols ?? [];
  const layerCount = timeline.layers.length;
  const library = readScriptLibrary(project, layerCount);
  const spawnable = staticScriptGraphics(project, layerCount);
  const frames = new Map<number, ScriptPlacement[]>();
  const at = (frame: number) => {
    if (!frames.has(frame)) frames.set(frame, captureScriptPlacements(timeline, symbols, frame));
    return frames.get(frame)!;
  };
  // The identity names what the bodies can see: the placements of every frame where a key starts, the spawnable graphics and the library.
  const keyFrames = [...new Set(timeline.layers.flatMap((layer) => layer.keys.map((key) => key.frame)))].sort((a, b) => a - b);
  const identity = { placements: keyFrames.map((frame) => [frame, at(frame)]), spawnable, library };
  return { identity, at, spawnable, library };
}
