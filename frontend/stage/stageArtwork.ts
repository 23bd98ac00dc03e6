// The artwork of the editing stage's frame in stage space: the stage
// rectangle with its shadow, background and grid, onion skins, the layers
// with their masks (or a live motion painter's frame), the scene around a
// symbol edited in place, and the kept frame that repaints only the tiles
// where a played frame differs from the one shown.
import type { EditorStore } from '../document/editorStore';
import type { Asset, Layer, Project, Shape } from '../document/records';
import type { StageArtworkCache } from './artworkCache';
import type { CullRegion } from './cullRegion';
import type { DragPartName } from './dragParts';
import type { EffectRasterCache } from './effectRasters';
import { hasDrawingEffects, layerArtworkAt, projectBitmapPixels, retainableLayerEntries, type StageClocks } from './frameArtwork';
import { drawLayersWithMasks, drawMaskedItems, effectiveMasks } from './layerMasks';
import { onionFrames, type OnionSkinSettings } from './onionFrames';
import { createShapeOverlayPainter, drawShapeOutline } from './overlayPainter';
import type { PixelBox } from './overlayRecording';
import type { PaintItem } from './paintItems';
import { bitmapPixels, drawRenderShape, fontFamilyForRendering, hasEffects, loadBitmapImage, pathFor, toRenderShape, wrapTextLines, type RenderShape } from './renderShape';
import type { RetainedFrame } from './retainedFrame';
import type { Context2D } from './scratchCanvas';
import type { StageShadow } from './stageShadow';
import { gridLines, visibleStageRect } from './stageView';
import { stageViewKey, strokeSourceKey, type StageViewKeyInputs } from './stageViewKey';
import { viewMatrixOf, type GridSettings, type LiveStagePainter, type StageView } from './stageViewState';

export const DEFAULT_OUTLINE_COLOR = '#00a6b8';

/** What the artwork painters share with the stage they paint for: its view, editor state and caches, and what the repaint in progress set. */
export interface StageArtworkContext {
  readonly view: StageView;
  readonly state: EditorStore['state'];
  readonly canvas: HTMLCanvasElement;
  readonly shadow: StageShadow;
  /** The document's artwork kept while a stroke is drawn inside an enclosing mask, which composites it again on every stroke frame. */
  readonly strokeSource: StageArtworkCache;
  readonly effects: EffectRasterCache;
  /**
   * Render records kept per shape object for one source key: within one
   * document revision shapes do not change, so repaints reuse them.
   */
  readonly records: WeakMap<Shape, { source: unknown; render: RenderShape; path: Path2D | undefined }>;
  /** Called when a bitmap the artwork needs arrives. */
  readonly bitmapReady: () => void;
  /** The view key (as if no gesture ran) and the source key of the repaint in progress. */
  paintKeys: { view: string | null; source: unknown };
  /** The source key the render records were made for. */
  recordSource: unknown;
  /** A live painter that failed: it draws no more. */
  failedLivePainter: LiveStagePainter | undefined;
}

/** What a frame repainted through the kept frame is drawn from. */
export interface KeptFrameSource {
  key: string;
  project: Project;
  frame: number;
  clocks: StageClocks;
  layers: readonly Layer[];
}

/** Draws a shape through its render record, made once per shape object and source key. */
export function paintRecord(stage: StageArtworkContext, target: Context2D, shape: Shape, assets: readonly Asset[]): void {
  let entry = stage.records.get(shape);
  if (!entry || entry.source !== stage.recordSource) {
    const render = toRenderShape(shape);
    entry = { source: stage.recordSource, render, path: pathFor(render) };
    stage.records.set(shape, entry);
  }
  const { render, path } = entry;
  const image = render.bitmap ? loadBitmapImage(assets, render.bitmap.assetId, stage.bitmapReady) : undefined;
  drawRenderShape(target, render, wrapTextLines, image, undefined, path, fontFamilyForRendering, stage.effects.render, hasEffects(shape) ? bitmapPixels(assets) : 0);
}

/**
 * Draws the artwork of the current frame (or the playback frame) in stage
 * space; a drag part draws only its own artwork, and only the below part
 * the stage rectangle, grid and onion skins.
 */
export function paintStageArtwork(stage: StageArtworkContext, target: Context2D, project: Project, frame: number, force = false, cull?: CullRegion, part?: DragPartName): void {
  const artworkOnly = part === 'moving' || part === 'above';
  if (!artworkOnly) paintStageBackdrop(stage, target, project, !force);
  const playback = stage.view.playback.value;
  if (!force && !artworkOnly) {
    const onion = stage.view.onion.value;
    if (onion.enabled && !playback) paintOnionSkins(stage, target, project, frame, onion);
  }
  const enclosing = stage.view.enclosingMask.value;
  if (enclosing) {
    const stroke = part === undefined ? stage.view.liveStroke.value : null;
    const artwork = stroke
      ? (into: Context2D) => {
          strokeSourceArtwork(stage, into, project, frame, force);
          stroke(into);
        }
      : (into: Context2D) => paintLayers(stage, into, project, frame, force, cull);
    enclosing.paint(target, artwork, {
      passes: { under: part === undefined || part === 'below', over: part === undefined || part === 'above' },
      pixel: 1 / stage.view.zoom.value,
      reservedPixels: projectBitmapPixels(project),
      redraw: stage.bitmapReady,
    });
  } else {
    paintLayers(stage, target, project, frame, force, cull);
  }
}

/** The stage rectangle under the artwork: its shadow, background, the enclosing scene's backdrop and, when asked, the grid. */
export function paintStageBackdrop(stage: StageArtworkContext, target: Context2D, project: Project, withGrid: boolean): void {
  stage.shadow.draw(target, project.width, project.height, project.background);
  target.save();
  target.fillStyle = project.background;
  target.fillRect(0, 0, project.width, project.height);
  target.restore();
  stage.view.enclosingMask.value?.backdrop?.(target);
  const grid = stage.view.grid.value;
  if (withGrid && grid.shown) paintGrid(stage, target, project, grid);
}

/**
 * The document's artwork from the raster kept for a stroke: it is painted
 * again only when the context's transform, the view or the image
 * smoothing settings change.
 */
function strokeSourceArtwork(stage: StageArtworkContext, into: Context2D, project: Project, frame: number, force: boolean): void {
  const t = into.getTransform();
  const key = strokeSourceKey([t.a, t.b, t.c, t.d, t.e, t.f], stage.paintKeys.view, { enabled: into.imageSmoothingEnabled, quality: into.imageSmoothingQuality });
  stage.strokeSource.draw(
    into,
    into.canvas.width,
    into.canvas.height,
    key,
    (scratch) => {
      scratch.setTransform(t);
      scratch.imageSmoothingEnabled = into.imageSmoothingEnabled;
      scratch.imageSmoothingQuality = into.imageSmoothingQuality;
      paintLayers(stage, scratch, project, frame, force, undefined);
    },
    stage.paintKeys.source,
  );
}

/** Draws the layers of the current frame (or the playback frame) in stage space, with their masks. */
function paintLayers(stage: StageArtworkContext, target: Context2D, project: Project, frame: number, force: boolean, cull: CullRegion | undefined): void {
  const pixel = 1 / stage.view.zoom.value;
  const playback = stage.view.playback.value;
  if (!playback && showsLiveFrame(project, frame)) {
    const live = stage.view.livePainter.value;
    if (!live || !live.ready || live === stage.failedLivePainter) return;
    try {
      live.paint(target, frame, pixel);
    } catch (failure) {
      stage.failedLivePainter = live;
      throw failure;
    }
    return;
  }
  const shown = playback ? playback.project : project;
  const at = playback ? playback.frame : frame;
  const masks = effectiveMasks(shown.layers, shown.layerMasks);
  const maskLayers = new Set(masks.map((mask) => mask.maskLayerId));
  const withItems = needsPaintItems(shown, stage.recordSource);
  // Group and instance effects reach beyond their shapes' own bounds.
  const cullShapes = withItems ? undefined : cull;
  const scope = stage.state.groupScope.value;
  const assets = shown.assets;
  const paintShape = (layer: Layer) => (layerContext: Context2D, shape: Shape) => {
    if (cullShapes && !cullShapes.meets(shape)) return;
    const plain = force || maskLayers.has(layer.id);
    if (!plain && layer.outline) {
      layerContext.save();
      if (!inScope(shape, scope)) layerContext.globalAlpha *= 0.2;
      drawShapeOutline(layerContext, shape, layer.outlineColor ?? DEFAULT_OUTLINE_COLOR, pixel, assets, stage.bitmapReady);
      layerContext.restore();
      return;
    }
    if (!plain && !inScope(shape, scope)) {
      layerContext.save();
      layerContext.globalAlpha *= 0.2;
      paintRecord(stage, layerContext, shape, assets);
      layerContext.restore();
      return;
    }
    paintRecord(stage, layerContext, shape, assets);
  };
  const drawLayer = (layerContext: Context2D, layer: Layer) => {
    const painter = paintShape(layer);
    if (withItems) {
      const items: PaintItem[] = [];
      layerArtworkAt(shown, layer, at, playback?.clocks ?? {}, items);
      drawMaskedItems(layerContext, items, painter, reserve + (masks.length > 0 ? 3 * canvasAreaOf(layerContext) : 0));
    } else {
      for (const shape of layerArtworkAt(shown, layer, at, playback?.clocks ?? {})) painter(layerContext, shape);
    }
  };
  const reserve = projectBitmapPixels(shown) + (withItems ? canvasAreaOf(target) : 0);
  const layers = playback ? shown.layers.filter((layer) => layer.guideLayer !== true) : shown.layers;
  if (masks.length > 0) {
    const byId = new Map(layers.map((layer) => [layer.id, layer]));
    drawLayersWithMasks(target, layers, masks, (layerContext, id) => drawLayer(layerContext, byId.get(id)!), reserve);
  } else {
    for (const layer of layers) if (layer.visible) drawLayer(target, layer);
  }
}

/**
 * What a played frame (or a frame stepped to) is drawn from when the
 * raster may keep the frame it shows and repaint only where the shapes
 * differ: the key of everything else the artwork depends on (the view as
 * if no frame were played, the stage rectangle, the grid), the project,
 * frame and clocks shown and the layers drawn. Undefined where the stage
 * paints what a shape-by-shape comparison does not see: gestures, the
 * scene around a symbol edited in place, an entered group's dimming,
 * onion skins, live frames, masks, drawing effects, outline layers.
 */
export function keptFrameSource(stage: StageArtworkContext, inputs: StageViewKeyInputs, project: Project): KeptFrameSource | undefined {
  if (stage.view.unstable.value || stage.state.gesture.value || stage.view.enclosingMask.value !== null || stage.state.groupScope.value.length > 0) return undefined;
  const playback = stage.view.playback.value;
  if (playback === null && stage.view.onion.value.enabled) return undefined;
  const shown = playback ? playback.project : project;
  const frame = playback ? playback.frame : inputs.frame;
  if (!Number.isInteger(frame) || frame < 0 || frame >= shown.duration || showsLiveFrame(shown, frame)) return undefined;
  if (effectiveMasks(shown.layers, shown.layerMasks).length > 0 || needsPaintItems(shown, stage.recordSource)) return undefined;
  const layers = playback ? shown.layers.filter((layer) => layer.guideLayer !== true) : shown.layers;
  if (layers.some((layer) => layer.visible && layer.outline)) return undefined;
  const viewKey = stageViewKey({ ...inputs, frame: 0, symbolFrame: null, playing: false, unstable: false });
  const key = `${viewKey}${JSON.stringify([project.background, project.width, project.height])}`;
  return { key, project: shown, frame, clocks: playback?.clocks ?? {}, layers };
}

/**
 * Paints the artwork of a played frame into the raster through the kept
 * frame: only the tiles where its shapes differ from the frame shown, when
 * the raster shows one under the same key; else whole. Frames with shapes
 * the comparison cannot bound are painted whole as ever. Answers the
 * device rectangles changed, or 'all'.
 */
export function paintKeptFrame(stage: StageArtworkContext, scratch: Context2D, frames: RetainedFrame, source: KeptFrameSource, stageProject: Project, paintWhole: (scratch: Context2D) => void): readonly PixelBox[] | 'all' {
  const entries = retainableLayerEntries(source.project, source.layers, source.frame, source.clocks);
  if (!entries) {
    frames.forget();
    scratch.save();
    scratch.setTransform(1, 0, 0, 1, 0, 0);
    scratch.clearRect(0, 0, scratch.canvas.width, scratch.canvas.height);
    scratch.restore();
    paintWhole(scratch);
    return 'all';
  }
  const { width, height } = scratch.canvas;
  const assets = source.project.assets;
  const clear = (target: Context2D) => {
    target.save();
    target.setTransform(1, 0, 0, 1, 0, 0);
    target.clearRect(0, 0, width, height);
    target.restore();
    paintStageBackdrop(stage, target, stageProject, true);
  };
  frames.paint(scratch, { width, height, view: scratch.getTransform(), background: source.key }, entries, clear, (target, shape) => paintRecord(stage, target, shape, assets));
  return frames.changed;
}

function canvasAreaOf(target: Context2D): number {
  return target.canvas.width * target.canvas.height;
}

function paintGrid(stage: StageArtworkContext, target: Context2D, project: Project, grid: GridSettings): void {
  const zoom = stage.view.zoom.value;
  const d = window.devicePixelRatio || 1;
  const visible = visibleStageRect(stage.canvas.width / d, stage.canvas.height / d, viewMatrixOf(stage.view, { width: stage.canvas.width / d, height: stage.canvas.height / d }, project).matrix);
  const left = Math.max(0, visible.left);
  const right = Math.min(project.width, visible.right);
  const top = Math.max(0, visible.top);
  const bottom = Math.min(project.height, visible.bottom);
  if (right <= left || bottom <= top) return;
  target.save();
  target.strokeStyle = '#aab0bd44';
  target.lineWidth = 1 / zoom;
  target.beginPath();
  for (const x of gridLines(left, right, grid.width, zoom)) {
    target.moveTo(x, top);
    target.lineTo(x, bottom);
  }
  for (const y of gridLines(top, bottom, grid.height, zoom)) {
    target.moveTo(left, y);
    target.lineTo(right, y);
  }
  target.stroke();
  target.restore();
}

function paintOnionSkins(stage: StageArtworkContext, target: Context2D, project: Project, frame: number, onion: OnionSkinSettings): void {
  const entries = onionFrames(project, frame, onion, stage.state.activeLayerId.value);
  if (entries.length === 0) return;
  const painter = createShapeOverlayPainter(target, project.assets, stage.bitmapReady);
  try {
    for (const entry of entries) {
      const colour = onion.tint ? (entry.side === 'past' ? onion.pastColor : onion.futureColor) : undefined;
      painter.paint(entry.shapes, entry.opacity, colour, onion.outline);
    }
  } finally {
    painter.dispose();
  }
}

/** Some visible layer lies strictly inside one of its live motion spans at the frame. */
export function showsLiveFrame(project: Project, frame: number): boolean {
  return project.layers.some((layer) => layer.visible && (layer.liveMotionSpans ?? []).some((span) => span.start < frame && frame < span.end));
}

function inScope(shape: Shape, scope: readonly string[]): boolean {
  if (scope.length === 0) return true;
  const groups = shape.groups ?? [];
  return scope.every((group, index) => groups[index] === group);
}

function hasMaskedSymbols(project: Project): boolean {
  return (project.symbols ?? []).some((symbol) => (symbol.timeline?.layerMasks?.length ?? 0) > 0);
}

const paintItemUse = new WeakMap<object, boolean>();

/**
 * The document has drawing effects or masked symbols, so its layers go through
 * paint lists. Remembered per source key: finding out walks every shape, too
 * much for every frame of a pan.
 */
export function needsPaintItems(project: Project, source: unknown): boolean {
  const remembered = typeof source === 'object' && source !== null;
  let known = remembered ? paintItemUse.get(source) : undefined;
  if (known === undefined) {
    known = hasDrawingEffects(project) || hasMaskedSymbols(project);
    if (remembered) paintItemUse.set(source, known);
  }
  return known;
}
