// Symbol instances kept whole in a played frame's retained paint list. A
// root instance whose shown artwork is plain retainable shapes (no nested
// symbols, masks, instance or group effects, not a button) becomes one run:
// equal to the last frame's run when its instance record, definition and
// shown key lists are, so an unchanged instance is neither placed nor
// compared shape by shape. Its shapes, when built, are the very copies the
// symbol expander places, in the same order; where its pose keeps to whole
// device pixels it is drawn as the pose's one raster.
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import {
  expandSymbolArtwork,
  hasInstanceEffects,
  movieInstancePath,
  placedSymbolLayer,
  playbackOf,
  symbolLayerArtworkAt,
  symbolPlacement,
  type PresentationClockRecord,
  type RenderItem,
  type SymbolLayerArtwork,
} from '../motion/symbolPlayback';
import { paintItemsFromRenderList, type PaintItem } from './paintItems';
import { isRetainable, sameDrawing, type ShapeRun } from './retainedFrame';
import { poseRaster, type PoseRaster } from './runRasters';
import type { Context2D } from './scratchCanvas';

/** A root symbol instance's placed artwork at a frame as one run. */
export class InstanceRun implements ShapeRun {
  readonly kind = 'shape-run';
  readonly count: number;
  private placed: Shape[] | undefined;
  /** The raster last answered and the view it was answered for. */
  private shown: { view: DOMMatrix; raster: PoseRaster | undefined } | undefined;

  constructor(
    readonly instance: Shape,
    readonly definition: SymbolDefinition,
    readonly layers: readonly SymbolLayerArtwork[],
  ) {
    this.count = layers.reduce((sum, layer) => sum + layer.shapes.length, 0);
  }

  raster(view: DOMMatrix, paint: (target: Context2D, shape: Shape) => void): PoseRaster | undefined {
    const known = this.shown;
    if (known && sameMatrix(known.view, view)) return known.raster;
    const pose = this.layers.map((layer) => layer.shapes);
    const raster = poseRaster(this.definition, pose, symbolPlacement(this.instance, this.definition), this.instance.opacity, view, () => this.shapes(), paint);
    this.shown = { view, raster };
    return raster;
  }

  shapes(): readonly Shape[] {
    this.placed ??= this.layers.flatMap((layer) => placedSymbolLayer(layer.shapes, this.instance, this.definition, layer.layerId));
    return this.placed;
  }

  sameAs(other: ShapeRun): boolean {
    if (!(other instanceof InstanceRun) || other.definition !== this.definition || other.layers.length !== this.layers.length) return false;
    for (let i = 0; i < this.layers.length; i += 1) {
      if (other.layers[i].layerId !== this.layers[i].layerId || other.layers[i].shapes !== this.layers[i].shapes) return false;
    }
    return other.instance === this.instance || sameDrawing(other.instance, this.instance);
  }
}

const sameMatrix = (a: DOMMatrix, b: DOMMatrix) => a.a === b.a && a.b === b.b && a.c === b.c && a.d === b.d && a.e === b.e && a.f === b.f;

/** The instance's artwork at its local time as a run, or undefined when it is not drawn as plain shapes. */
function instanceRun(instance: Shape, definition: SymbolDefinition, elapsed: number): InstanceRun | undefined {
  if (definition.buttonStates !== undefined || (definition.timeline?.layerMasks?.length ?? 0) > 0) return undefined;
  if (hasInstanceEffects(instance) || instance.groupBlur !== undefined) return undefined;
  const layers = symbolLayerArtworkAt(definition, elapsed, playbackOf(instance));
  for (const layer of layers) {
    for (const shape of layer.shapes) if (shape.kind === 'symbol' || shape.groupBlur !== undefined || !isRetainable(shape)) return undefined;
  }
  return new InstanceRun(instance, definition, layers);
}

/**
 * A visible layer's paint items at a frame, as the played frame expands
 * them, with each root instance that qualifies standing as one run.
 */
export function layerItemsWithRuns(project: Project, layer: Layer, frame: number, clocks: PresentationClockRecord): (PaintItem | InstanceRun)[] {
  const at = Math.min(Math.max(0, Math.floor(frame)), project.duration - 1);
  const key = keyAtFrame(layer, at);
  const roots = new Set(key.shapes.filter((shape) => shape.kind === 'symbol'));
  const runs = new Map<Shape, InstanceRun>();
  const movieFrame = (instance: Shape) => clocks[movieInstancePath(layer.id, instance)] ?? 0;
  const keep = (instance: Shape, definition: SymbolDefinition, age: number): boolean => {
    if (!roots.has(instance)) return false;
    const run = instanceRun(instance, definition, playbackOf(instance).mode === 'movie' ? movieFrame(instance) : age);
    if (run) runs.set(instance, run);
    return run !== undefined;
  };
  const list: RenderItem[] = [];
  expandSymbolArtwork(project, key.shapes, at - key.frame, movieFrame, undefined, keep, list);
  const items: (PaintItem | InstanceRun)[] = paintItemsFromRenderList(list);
  if (runs.size > 0) for (let i = 0; i < items.length; i += 1) items[i] = runs.get(items[i] as Shape) ?? items[i];
  return items;
}
