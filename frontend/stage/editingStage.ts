// The editing stage: the "drawing-stage" canvas on which the open document's
// current frame is drawn under the view, with grid, onion skins, guides,
// selection boxes, overlays handed over by tools, and rulers.
import { effect, signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Asset, Guide, Layer, Matrix, Point, Project, Shape } from '../document/records';
import { keyAtFrame } from '../document/project';
import { shapeMatrix } from '../geometry/shapeMatrix';
import { defaultCanvasThemeColors, type CanvasThemeColors } from './canvasThemeColors';
import { StageArtworkCache, type DeviceRectangle } from './artworkCache';
import { hasDrawingEffects, layerArtworkAt, projectBitmapPixels, retainableLayerEntries, type StageClocks } from './frameArtwork';
import type { RetainedFrame } from './retainedFrame';
import { drawLayersWithMasks, drawMaskedItems, effectiveMasks } from './layerMasks';
import { defaultOnionSkinSettings, onionFrames, type OnionSkinSettings } from './onionFrames';
import { createShapeOverlayPainter, drawShapeOutline } from './overlayPainter';
import { shapeListBounds, type PaintItem } from './paintItems';
import { StageShadow } from './stageShadow';
import { abovePartHasArtwork, DragPartCache, dragPartDocument, previewIdsText, type DragPartName, type MovingPreview } from './dragParts';
import { createEffectRasterCache } from './effectRasters';
import { bitmapPixels, drawRenderShape, fontFamilyForRendering, hasEffects, loadBitmapImage, pathFor, toRenderShape, wrapTextLines, type RenderShape } from './renderShape';
import { copyDeviceRect, createScratchCanvas, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';
import { gridLines, invertMatrix, LEFT_RULER_WIDTH, rulerAxes, rulerTicks, stageViewMatrix, TOP_RULER_HEIGHT, transformPoint, type StageViewMatrix } from './stageView';
import { stageSourceKey, stageViewKey, strokeSourceKey, symbolTimelineFrame, type StageViewKeyInputs } from './stageViewKey';
import { damagedDeviceRectangle, takeDamagedArea, type StageBox } from './stageDamage';
import { textReach, typedTextReach } from './typedTextDamage';
import { holdsBlendKeys } from './blendKeys';
import { changedOverlayArea, OverlayRecording, unitedBoxes, type PixelBox, type RecordedDraw } from './overlayRecording';

export const DEFAULT_OUTLINE_COLOR = '#00a6b8';

export interface GridSettings {
  shown: boolean;
  width: number;
  height: number;
}

/** The view of the editing stage; tools and the view menu write these signals. */
export interface StageView {
  zoom: Signal<number>;
  pan: Signal<{ x: number; y: number }>;
  rotation: Signal<number>;
  /** Height of a unit square over its width, and its shear, after the rotation: 1 and 0 except for a stretched in-place symbol. */
  aspect: Signal<number>;
  shear: Signal<number>;
  grid: Signal<GridSettings>;
  showGuides: Signal<boolean>;
  showRulers: Signal<boolean>;
  /** A guide being dragged: drawn in place of the stored guide of its id. */
  movingGuide: Signal<Guide | null>;
  onion: Signal<OnionSkinSettings>;
  /** While Test Movie-style playback runs on the stage: the project and frame played. */
  playback: Signal<{ project: Project; frame: number; clocks?: StageClocks } | null>;
  /** Extra view-affecting state of tools and previews; part of the artwork cache's view key. */
  previews: Signal<unknown>;
  /** A drag, node edit, merge session or transform preview: the artwork raster is not reused. */
  unstable: Signal<boolean>;
  /** Object boxes around the selected shapes; off while the Selection tool shows the transform box instead. */
  objectBoxes: Signal<boolean>;
  /** Selected shapes previewed under a matrix during a drag; drawn through the drag-time part cache. */
  movingPreview: Signal<MovingPreview | null>;
  /** The working copy of a text being edited on the stage, drawn in place of its owner. */
  textDraft: Signal<TextDraft | null>;
  /** The painter of frames inside live motion spans, while the document has live spans. */
  livePainter: Signal<LiveStagePainter | null>;
  /** The painting hooks of open live route controls: they replace the overlays, and the artwork when `scene` answers true. */
  liveControls: Signal<LiveControlsPaint | null>;
  /** The painting hooks of the shown sampled motion stage; open live route controls take precedence. */
  sampledControls: Signal<LiveControlsPaint | null>;
  /** The scene around the document that its artwork is composited into (a symbol edited in place), through its masks when it has any. */
  enclosingMask: Signal<EnclosingMask | null>;
  /** A stroke being drawn inside the enclosing mask: painted in stage space with the document's artwork, so that the mask clips it. */
  liveStroke: Signal<((context: Context2D) => void) | null>;
}

/** Which parts of the scene around the document a drawing includes: a drag draws the part below the moving artwork and the part above it apart. */
export interface EnclosingPasses {
  under: boolean;
  over: boolean;
}

/**
 * The scene around the stage's document, from outside it, that clips its
 * artwork with masks: `paint` draws the scene in stage space and calls
 * `artwork` where the document's artwork belongs (possibly more than once,
 * as when the artwork is itself a mask), leaving out the passes the drawing
 * does not include; `redraw` is called when a bitmap it needs arrives.
 */
export interface EnclosingMask {
  /** Changes whenever the scene paints differently; part of the artwork cache's view key. */
  key: string;
  /** Paints the scene's own background in stage space, over the document's stage rectangle and under the grid and onion skins. */
  backdrop?(context: Context2D): void;
  paint(
    context: Context2D,
    artwork: (context: Context2D) => void,
    options: { passes: EnclosingPasses; pixel: number; reservedPixels: number; redraw: () => void },
  ): void;
}

/** What open live route controls paint on the stage. */
export interface LiveControlsPaint {
  /** Paints in stage space over the filled background, given the width of one CSS pixel; true when it replaced the artwork. */
  scene?(context: CanvasRenderingContext2D, pixelScale: number): boolean;
  /** Draws the handles in CSS pixels of the canvas box. */
  handles?(context: CanvasRenderingContext2D): void;
}

/**
 * Draws the artwork of a frame that lies strictly inside a live motion span of
 * a visible layer: only once it is ready; until then the stage shows its
 * background, grid and onion skins alone.
 */
export interface LiveStagePainter {
  /** Raised whenever the readiness changes; part of the raster cache's view key. */
  readonly generation: number;
  readonly ready: boolean;
  /** Draws the frame's complete artwork under the context's stage transform; throws on failure. */
  paint(context: Context2D, frame: number, pixelSize: number): void;
}

/** What a frame repainted through the kept frame is drawn from. */
interface KeptFrameSource {
  key: string;
  project: Project;
  frame: number;
  clocks: StageClocks;
  layers: readonly Layer[];
}

/** Some visible layer lies strictly inside one of its live motion spans at the frame. */
function showsLiveFrame(project: Project, frame: number): boolean {
  return project.layers.some((layer) => layer.visible && (layer.liveMotionSpans ?? []).some((span) => span.start < frame && frame < span.end));
}

/**
 * A text shape being edited on the stage: shown in place of the shape `ownerId`
 * (or on top of the layer's artwork for a new text) while `document`, `frame`
 * and `layerId` are the stage's current ones.
 */
export interface TextDraft {
  document: Project;
  frame: number;
  layerId: string;
  ownerId?: string;
  shape: Shape;
}

const draftedDocuments = new WeakMap<TextDraft, { source: Project; drafted: Project }>();

/** The document as the stage shows it with a text draft: the draft's layer key holds the draft instead of its owner. */
export function documentWithTextDraft(document: Project, frame: number, layerId: string, draft: TextDraft | null): Project {
  if (!draft || draft.document !== document || draft.frame !== frame || draft.layerId !== layerId) return document;
  const known = draftedDocuments.get(draft);
  if (known && known.source === document) return known.drafted;
  const layerIndex = document.layers.findIndex((layer) => layer.id === layerId);
  if (layerIndex < 0) return document;
  const layer = document.layers[layerIndex];
  const key = keyAtFrame(layer, frame);
  const index = draft.ownerId === undefined ? -1 : key.shapes.findIndex((shape) => shape.id === draft.ownerId);
  const shapes = index >= 0 ? key.shapes.map((shape, at) => (at === index ? draft.shape : shape)) : [...key.shapes, draft.shape];
  const keys = layer.keys.map((candidate) => (candidate === key ? { ...key, shapes } : candidate));
  const layers = document.layers.map((candidate, at) => (at === layerIndex ? { ...layer, keys } : candidate));
  const drafted = { ...document, layers };
  draftedDocuments.set(draft, { source: document, drafted });
  return drafted;
}

/** Stage units to CSS pixels for the view's camera, read reactively (or with `peek`, without subscribing). */
export function viewMatrixOf(view: StageView, viewport: { width: number; height: number }, extent: { width: number; height: number }, peek = false): StageViewMatrix {
  const read = <T>(value: Signal<T>) => (peek ? value.peek() : value.value);
  const size = { width: extent.width, height: extent.height };
  return stageViewMatrix(viewport, size, read(view.zoom), read(view.pan), read(view.rotation), read(view.aspect), read(view.shear));
}

export function createStageView(): StageView {
  return {
    zoom: signal(1),
    pan: signal({ x: 0, y: 0 }),
    rotation: signal(0),
    aspect: signal(1),
    shear: signal(0),
    grid: signal({ shown: false, width: 20, height: 20 }),
    showGuides: signal(true),
    showRulers: signal(false),
    movingGuide: signal(null),
    onion: signal({ ...defaultOnionSkinSettings }),
    playback: signal(null),
    previews: signal(null),
    unstable: signal(false),
    objectBoxes: signal(true),
    movingPreview: signal(null),
    textDraft: signal(null),
    livePainter: signal(null),
    liveControls: signal(null),
    sampledControls: signal(null),
    enclosingMask: signal(null),
    liveStroke: signal(null),
  };
}

/** What an overlay is handed: the stage context in stage space and one screen pixel in stage units. */
export interface OverlayFrame {
  context: Context2D;
  pixelSize: number;
  zoom: number;
  /** Stage units to CSS pixels. */
  matrix: readonly number[];
  devicePixelRatio: number;
  document: Project;
  frame: number;
}

/**
 * Turns the overlay's context from stage space to CSS pixels of the stage
 * element and answers the map from stage units to those pixels: marks drawn
 * through it sit where the view shows the stage points and keep their screen
 * size at any zoom. The stage restores the context after each overlay.
 */
export function overlayScreenSpace(frame: OverlayFrame): (point: Point) => Point {
  const ratio = frame.devicePixelRatio;
  frame.context.setTransform(ratio, 0, 0, ratio, 0, 0);
  const matrix = frame.matrix as Matrix;
  return (point) => transformPoint(matrix, point);
}

/**
 * An overlay of a tool, selection or live-motion session, drawn in stage space
 * after the built-in ones in ascending `order`; answering "end" ends the repaint.
 */
export interface StageOverlay {
  order: number;
  draw(frame: OverlayFrame): void | 'end';
}

export interface EditingStage {
  readonly canvas: HTMLCanvasElement;
  readonly view: StageView;
  /**
   * The canvas's CSS size (its client width and height) as last laid out.
   * A resize observer keeps it, so reading it between a change to the page
   * and the next frame does not make the browser lay the page out at once.
   */
  size(): { width: number; height: number };
  /** Repaints now. */
  repaint(): void;
  /** Repaints at the next animation frame (coalesced). */
  requestRepaint(): void;
  addOverlay(overlay: StageOverlay): () => void;
  setThemeColors(colors: CanvasThemeColors): void;
  /** The last repaint's error message, or empty. */
  readonly error: Signal<string>;
  dispose(): void;
}

export interface EditingStageOptions {
  view?: StageView;
  colors?: CanvasThemeColors;
  /** Shows a repaint failure (normally the editor's status line). */
  reportError?: (message: string) => void;
}

function visibleStageRect(width: number, height: number, matrix: readonly number[]) {
  const inverse = invertMatrix(matrix as never);
  const corners = [transformPoint(inverse, { x: 0, y: 0 }), transformPoint(inverse, { x: width, y: 0 }), transformPoint(inverse, { x: 0, y: height }), transformPoint(inverse, { x: width, y: height })];
  return {
    left: Math.min(...corners.map((p) => p.x)),
    right: Math.max(...corners.map((p) => p.x)),
    top: Math.min(...corners.map((p) => p.y)),
    bottom: Math.max(...corners.map((p) => p.y)),
  };
}

/** Device pixels of the stage under a stage-space matrix: D·V·M·V⁻¹·D⁻¹. */
function screenMatrix(d: number, view: readonly number[], m: readonly number[]): [number, number, number, number, number, number] {
  const multiply = (a: readonly number[], b: readonly number[]) => [
    a[0] * b[0] + a[2] * b[1],
    a[1] * b[0] + a[3] * b[1],
    a[0] * b[2] + a[2] * b[3],
    a[1] * b[2] + a[3] * b[3],
    a[0] * b[4] + a[2] * b[5] + a[4],
    a[1] * b[4] + a[3] * b[5] + a[5],
  ];
  const device = [d * view[0], d * view[1], d * view[2], d * view[3], d * view[4], d * view[5]];
  return multiply(multiply(device, m), invertMatrix(device as never) as unknown as number[]) as [number, number, number, number, number, number];
}

function inScope(shape: Shape, scope: readonly string[]): boolean {
  if (scope.length === 0) return true;
  const groups = shape.groups ?? [];
  return scope.every((group, index) => groups[index] === group);
}

function hasMaskedSymbols(project: Project): boolean {
  return (project.symbols ?? []).some((symbol) => (symbol.timeline?.layerMasks?.length ?? 0) > 0);
}

/** Mounts the editing stage canvas (id "drawing-stage") into `container` and keeps it painted. */
export function mountEditingStage(container: HTMLElement, store: EditorStore, options: EditingStageOptions = {}): EditingStage {
  const view = options.view ?? createStageView();
  const canvas = document.createElement('canvas');
  canvas.id = 'drawing-stage';
  canvas.className = 'drawing-stage';
  canvas.tabIndex = 0;
  canvas.setAttribute('aria-label', 'Drawing stage');
  canvas.style.display = 'block';
  canvas.style.width = '100%';
  canvas.style.height = '100%';
  container.append(canvas);
  const context = canvas.getContext('2d');
  if (!context) throw new Error('The stage could not create a drawing surface.');
  const cache = new StageArtworkCache();
  /** The document's artwork kept while a stroke is drawn inside an enclosing mask, which composites it again on every stroke frame. */
  const strokeSource = new StageArtworkCache();
  /** The view key (as if no gesture ran) and the source key of the repaint in progress. */
  let paintKeys: { view: string | null; source: unknown } = { view: null, source: undefined };
  const dragParts = new DragPartCache();
  const shadow = new StageShadow();
  const effects = createEffectRasterCache();
  const overlays = new Set<StageOverlay>();
  const error = signal('');
  let colors = options.colors ?? defaultCanvasThemeColors;
  let pending = 0;
  /** A change is waiting for the repaint queued for it. */
  let changed = false;
  let disposed = false;
  /** The view of the last artwork paint, for pans that move the raster instead of repainting it. */
  let last: { linear: string | null; matrix: readonly number[]; viewKey: string | null } | undefined;
  /** A live painter that failed: it draws no more. */
  let failedLivePainter: LiveStagePainter | undefined;
  /** What the canvas shows from the last repaint: its recorded overlays and the artwork drawn under them. */
  let shown: { draws: readonly RecordedDraw[]; artwork: 'raster' | 'parts'; movingScreen: readonly number[] | null } | undefined;
  /** The stage box of the moving drag part's artwork (null: not known), found on the first drag frame that can use it. */
  let movingBounds: StageBox | null | undefined;
  let frameScratch: ScratchCanvas | undefined;
  const recording = new OverlayRecording(context);
  /** The editor frame the artwork raster was last painted at. */
  let rasterFrame: number | undefined;
  /** The document the artwork raster was last painted from (not during playback), with its source key. */
  let painted: { project: Project; sourceKey: unknown; base: Project; draft: TextDraft | null } | undefined;

  /**
   * Render records kept per shape object for one source key: within one
   * document revision shapes do not change, so repaints reuse them.
   */
  const records = new WeakMap<Shape, { source: unknown; render: RenderShape; path: Path2D | undefined }>();
  let recordSource: unknown;
  const paintRecord = (target: Context2D, shape: Shape, assets: readonly Asset[]) => {
    let entry = records.get(shape);
    if (!entry || entry.source !== recordSource) {
      const render = toRenderShape(shape);
      entry = { source: recordSource, render, path: pathFor(render) };
      records.set(shape, entry);
    }
    const { render, path } = entry;
    const image = render.bitmap ? loadBitmapImage(assets, render.bitmap.assetId, bitmapReady) : undefined;
    drawRenderShape(target, render, wrapTextLines, image, undefined, path, fontFamilyForRendering, effects.render, hasEffects(shape) ? bitmapPixels(assets) : 0);
  };

  const bitmapReady = () => {
    cache.clear();
    strokeSource.clear();
    effects.clear();
    dragParts.clear();
    requestRepaint();
  };

  const state = store.state;

  function viewMatrix(cssWidth: number, cssHeight: number, project: Project) {
    return viewMatrixOf(view, { width: cssWidth, height: cssHeight }, project).matrix;
  }

  /**
   * Draws the artwork of the current frame (or the playback frame) in stage
   * space; a drag part draws only its own artwork, and only the below part
   * the stage rectangle, grid and onion skins.
   */
  function paintStageArtwork(target: Context2D, project: Project, frame: number, force = false, cull?: CullRegion, part?: DragPartName): void {
    const artworkOnly = part === 'moving' || part === 'above';
    if (!artworkOnly) paintStageBackdrop(target, project, !force);
    const playback = view.playback.value;
    if (!force && !artworkOnly) {
      const onion = view.onion.value;
      if (onion.enabled && !playback) paintOnionSkins(target, project, frame, onion);
    }
    const enclosing = view.enclosingMask.value;
    if (enclosing) {
      const stroke = part === undefined ? view.liveStroke.value : null;
      const artwork = stroke
        ? (into: Context2D) => {
            strokeSourceArtwork(into, project, frame, force);
            stroke(into);
          }
        : (into: Context2D) => paintLayers(into, project, frame, force, cull);
      enclosing.paint(target, artwork, {
        passes: { under: part === undefined || part === 'below', over: part === undefined || part === 'above' },
        pixel: 1 / view.zoom.value,
        reservedPixels: projectBitmapPixels(project),
        redraw: bitmapReady,
      });
    } else {
      paintLayers(target, project, frame, force, cull);
    }
  }

  /** The stage rectangle under the artwork: its shadow, background, the enclosing scene's backdrop and, when asked, the grid. */
  function paintStageBackdrop(target: Context2D, project: Project, withGrid: boolean): void {
    shadow.draw(target, project.width, project.height, project.background);
    target.save();
    target.fillStyle = project.background;
    target.fillRect(0, 0, project.width, project.height);
    target.restore();
    view.enclosingMask.value?.backdrop?.(target);
    const grid = view.grid.value;
    if (withGrid && grid.shown) paintGrid(target, project, grid);
  }

  /**
   * The document's artwork from the raster kept for a stroke: it is painted
   * again only when the context's transform, the view or the image
   * smoothing settings change.
   */
  function strokeSourceArtwork(into: Context2D, project: Project, frame: number, force: boolean): void {
    const t = into.getTransform();
    const key = strokeSourceKey([t.a, t.b, t.c, t.d, t.e, t.f], paintKeys.view, { enabled: into.imageSmoothingEnabled, quality: into.imageSmoothingQuality });
    strokeSource.draw(
      into,
      into.canvas.width,
      into.canvas.height,
      key,
      (scratch) => {
        scratch.setTransform(t);
        scratch.imageSmoothingEnabled = into.imageSmoothingEnabled;
        scratch.imageSmoothingQuality = into.imageSmoothingQuality;
        paintLayers(scratch, project, frame, force, undefined);
      },
      paintKeys.source,
    );
  }

  /** Draws the layers of the current frame (or the playback frame) in stage space, with their masks. */
  function paintLayers(target: Context2D, project: Project, frame: number, force: boolean, cull: CullRegion | undefined): void {
    const pixel = 1 / view.zoom.value;
    const playback = view.playback.value;
    if (!playback && showsLiveFrame(project, frame)) {
      const live = view.livePainter.value;
      if (!live || !live.ready || live === failedLivePainter) return;
      try {
        live.paint(target, frame, pixel);
      } catch (failure) {
        failedLivePainter = live;
        throw failure;
      }
      return;
    }
    const shown = playback ? playback.project : project;
    const at = playback ? playback.frame : frame;
    const masks = effectiveMasks(shown.layers, shown.layerMasks);
    const maskLayers = new Set(masks.map((mask) => mask.maskLayerId));
    const withItems = needsPaintItems(shown, recordSource);
    // Group and instance effects reach beyond their shapes' own bounds.
    const cullShapes = withItems ? undefined : cull;
    const scope = state.groupScope.value;
    const assets = shown.assets;
    const paintShape = (layer: Layer) => (layerContext: Context2D, shape: Shape) => {
      if (cullShapes && !cullShapes.meets(shape)) return;
      const plain = force || maskLayers.has(layer.id);
      if (!plain && layer.outline) {
        layerContext.save();
        if (!inScope(shape, scope)) layerContext.globalAlpha *= 0.2;
        drawShapeOutline(layerContext, shape, layer.outlineColor ?? DEFAULT_OUTLINE_COLOR, pixel, assets, bitmapReady);
        layerContext.restore();
        return;
      }
      if (!plain && !inScope(shape, scope)) {
        layerContext.save();
        layerContext.globalAlpha *= 0.2;
        paintRecord(layerContext, shape, assets);
        layerContext.restore();
        return;
      }
      paintRecord(layerContext, shape, assets);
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
  function keptFrameSource(inputs: StageViewKeyInputs, project: Project): KeptFrameSource | undefined {
    if (view.unstable.value || state.gesture.value || view.enclosingMask.value !== null || state.groupScope.value.length > 0) return undefined;
    const playback = view.playback.value;
    if (playback === null && view.onion.value.enabled) return undefined;
    const shown = playback ? playback.project : project;
    const frame = playback ? playback.frame : inputs.frame;
    if (!Number.isInteger(frame) || frame < 0 || frame >= shown.duration || showsLiveFrame(shown, frame)) return undefined;
    if (effectiveMasks(shown.layers, shown.layerMasks).length > 0 || needsPaintItems(shown, recordSource)) return undefined;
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
  function paintKeptFrame(scratch: Context2D, frames: RetainedFrame, source: KeptFrameSource, stage: Project, paintWhole: (scratch: Context2D) => void): readonly PixelBox[] | 'all' {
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
      paintStageBackdrop(target, stage, true);
    };
    frames.paint(scratch, { width, height, view: scratch.getTransform(), background: source.key }, entries, clear, (target, shape) => paintRecord(target, shape, assets));
    return frames.changed;
  }

  function canvasAreaOf(target: Context2D): number {
    return target.canvas.width * target.canvas.height;
  }

  function paintGrid(target: Context2D, project: Project, grid: GridSettings): void {
    const zoom = view.zoom.value;
    const d = window.devicePixelRatio || 1;
    const visible = visibleStageRect(canvas.width / d, canvas.height / d, viewMatrix(canvas.width / d, canvas.height / d, project));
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

  function paintOnionSkins(target: Context2D, project: Project, frame: number, onion: OnionSkinSettings): void {
    const entries = onionFrames(project, frame, onion, state.activeLayerId.value);
    if (entries.length === 0) return;
    const painter = createShapeOverlayPainter(target, project.assets, bitmapReady);
    try {
      for (const entry of entries) {
        const colour = onion.tint ? (entry.side === 'past' ? onion.pastColor : onion.futureColor) : undefined;
        painter.paint(entry.shapes, entry.opacity, colour, onion.outline);
      }
    } finally {
      painter.dispose();
    }
  }

  function paintGuides(target: Context2D, project: Project, visible: { left: number; right: number; top: number; bottom: number }, pixel: number): void {
    const moving = view.movingGuide.value;
    const stored = project.guides ?? [];
    const guides = moving ? [...stored.filter((guide) => guide.id !== moving.id), moving] : stored;
    if (!view.showGuides.value || guides.length === 0) return;
    target.save();
    target.strokeStyle = '#00a8b8';
    target.lineWidth = pixel;
    target.setLineDash([5 * pixel, 4 * pixel]);
    target.beginPath();
    for (const guide of guides) {
      if (guide.axis === 'x') {
        target.moveTo(guide.position, visible.top);
        target.lineTo(guide.position, visible.bottom);
      } else {
        target.moveTo(visible.left, guide.position);
        target.lineTo(visible.right, guide.position);
      }
    }
    target.stroke();
    target.restore();
  }

  /**
   * Object boxes of the selected shapes of the current frame. They follow
   * the boxes' corners alone: while those stay, as they do for most typed
   * characters, the last recording of them is taken over.
   */
  function paintSelectionBoxes(project: Project, frame: number, pixel: number): void {
    const selected = new Set(state.selection.value);
    if (selected.size === 0 || view.playback.value || !view.objectBoxes.value) return;
    const boxes: number[][][] = [];
    for (const layer of project.layers) {
      if (!layer.visible) continue;
      const key = layer.keys.filter((candidate) => candidate.frame <= frame).at(-1) ?? layer.keys[0];
      for (const shape of key.shapes) {
        if (!selected.has(shape.id)) continue;
        const box = localBox(shape);
        if (!box) continue;
        const [a, b, c, d, e, f] = shapeMatrix(shape);
        const corners = [
          [box.left, box.top],
          [box.right, box.top],
          [box.right, box.bottom],
          [box.left, box.bottom],
        ];
        boxes.push(corners.map(([x, y]) => [a * x + c * y + e, b * x + d * y + f]));
      }
    }
    const target = recording.context;
    recording.segment('selection boxes', JSON.stringify([pixel, boxes]), () => {
      target.strokeStyle = '#877aff';
      target.lineWidth = 1.5 * pixel;
      for (const placed of boxes) {
        target.beginPath();
        placed.forEach(([x, y], index) => (index === 0 ? target.moveTo(x, y) : target.lineTo(x, y)));
        target.closePath();
        target.stroke();
        target.fillStyle = '#fff';
        const half = 3 * pixel;
        for (const [x, y] of placed) {
          target.fillRect(x - half, y - half, 2 * half, 2 * half);
          target.strokeRect(x - half, y - half, 2 * half, 2 * half);
        }
      }
    });
  }

  function paintRulers(target: Context2D, project: Project, matrix: readonly number[], cssWidth: number, cssHeight: number): void {
    if (!view.showRulers.value) return;
    const axes = rulerAxes(matrix as never);
    target.save();
    target.fillStyle = colors.stageRulerBackground;
    target.fillRect(0, 0, cssWidth, TOP_RULER_HEIGHT);
    target.fillRect(0, 0, LEFT_RULER_WIDTH, cssHeight);
    target.fillStyle = colors.stageRulerText;
    target.font = '9px monospace';
    const limitOf = (axis: 'x' | 'y') => (axis === 'x' ? project.width : project.height);
    for (const tick of rulerTicks(axes.top, LEFT_RULER_WIDTH, cssWidth, limitOf(axes.top.axis))) {
      target.fillText(String(tick.value), tick.pixel + 3, 12);
      target.fillRect(tick.pixel, 15, 1, 5);
    }
    for (const tick of rulerTicks(axes.left, TOP_RULER_HEIGHT, cssHeight, limitOf(axes.left.axis))) {
      target.save();
      target.translate(13, tick.pixel);
      target.rotate(-Math.PI / 2);
      target.fillText(String(tick.value), 3, 0);
      target.restore();
      target.fillRect(17, tick.pixel, 5, 1);
    }
    if (view.rotation.value % 360 !== 0) {
      target.fillText(axes.top.axis.toUpperCase(), 14, 9);
      target.fillText(axes.left.axis.toUpperCase(), 3, 17);
    }
    target.restore();
  }

  // The canvas's last laid-out size, from the resize observer; until it has
  // reported (or where there is none) the size is read from the canvas.
  let laidOut: { width: number; height: number } | null = null;
  function size(): { width: number; height: number } {
    return laidOut ?? { width: canvas.clientWidth, height: canvas.clientHeight };
  }

  /**
   * One repaint: artwork through the raster cache (or the drag parts),
   * overlays, rulers. The overlays are recorded first; when the artwork
   * stayed the same or changed only in a known box, only the area where the
   * picture can differ from the last repaint is painted again (on a scratch
   * frame, unclipped, then copied), so the page repaints only that part of
   * the canvas. Either way the pixels are those of a whole repaint.
   */
  function paintStageOverlays(): void {
    if (disposed) return;
    const d = window.devicePixelRatio || 1;
    const { width: cssWidth, height: cssHeight } = size();
    const width = Math.round(cssWidth * d);
    const height = Math.round(cssHeight * d);
    let resized = false;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      resized = true;
    }
    if (width === 0 || height === 0) return;
    const frame = state.frame.value;
    const project = documentWithTextDraft(state.document.value, frame, state.activeLayerId.value, view.textDraft.value);
    const matrix = viewMatrix(cssWidth, cssHeight, project);
    const zoom = view.zoom.value;
    const pixel = 1 / zoom;
    const liveFrame = view.playback.value === null && showsLiveFrame(project, frame);
    const live = view.playback.value === null ? (view.liveControls.value ?? view.sampledControls.value) : null;
    // What the canvas shows from the last repaint; unknown after a resize, a failure or live controls.
    const before = resized || live !== null ? undefined : shown;
    shown = undefined;
    let composed = false;
    try {
      if (live) {
        context!.setTransform(1, 0, 0, 1, 0, 0);
        context!.clearRect(0, 0, width, height);
        composed = true;
        context!.setTransform(d, 0, 0, d, 0, 0);
        context!.save();
        context!.transform(...(matrix as [number, number, number, number, number, number]));
      }
      const keyInputs = {
        width,
        height,
        matrix,
        frame,
        activeLayerId: state.activeLayerId.value,
        selection: state.selection.value,
        groupScope: state.groupScope.value,
        grid: view.grid.value,
        onion: view.onion.value,
        playing: view.playback.value !== null,
        previews: liveFrame ? [view.previews.value, view.livePainter.value?.generation ?? null] : view.previews.value,
        masks: project.layerMasks,
        symbolFrame: symbolTimelineFrame(project, frame),
        devicePixelRatio: d,
        fitPreview: null,
        enclosingMask: view.enclosingMask.value?.key ?? null,
        unstable: view.unstable.value || state.gesture.value || view.playback.value !== null,
      };
      const strokeInside = view.enclosingMask.value !== null && view.liveStroke.value !== null;
      const viewKey = stageViewKey({ ...keyInputs, unstable: keyInputs.unstable || strokeInside });
      const sourceKey = view.playback.value ?? stageSourceKey(project, state.revision.value);
      paintKeys = { view: strokeInside ? stageViewKey({ ...keyInputs, unstable: false }) : null, source: sourceKey };
      if (!strokeInside) strokeSource.clear();
      if (sourceKey !== recordSource) effects.clear();
      recordSource = sourceKey;
      const linear = stageViewKey({ ...keyInputs, matrix: [matrix[0], matrix[1], matrix[2], matrix[3], 0, 0] });
      const device = [d * matrix[0], d * matrix[1], d * matrix[2], d * matrix[3], d * matrix[4], d * matrix[5]];
      const setView = (scratch: Context2D) => {
        scratch.setTransform(d, 0, 0, d, 0, 0);
        scratch.transform(...(matrix as [number, number, number, number, number, number]));
      };
      const dx = last ? (matrix[4] - last.matrix[4]) * d : NaN;
      const dy = last ? (matrix[5] - last.matrix[5]) * d : NaN;
      const whole = (v: number) => Number.isFinite(v) && Math.abs(v - Math.round(v)) < 1e-6;
      const scrolled =
        last !== undefined &&
        !liveFrame &&
        linear !== null &&
        linear === last.linear &&
        !view.grid.value.shown &&
        !usesBlendModes(project, sourceKey) &&
        whole(dx) &&
        whole(dy) &&
        (Math.round(dx) !== 0 || Math.round(dy) !== 0) &&
        cache.scroll(width, height, last.viewKey, viewKey, sourceKey, Math.round(dx), Math.round(dy), (scratch, strips) => {
          setView(scratch);
          paintStageArtwork(scratch, project, frame, false, cullRegion(strips, device, sourceKey, 2 / (d * zoom)));
        });
      const liveScene = live?.scene !== undefined && paintLiveScene(live, project, pixel);
      const moving = view.playback.value === null && !liveScene ? view.movingPreview.value : null;
      // The artwork drawn at identity onto a device-pixel context, and the box where it changed since the last repaint.
      let artwork: ((target: Context2D) => void) | null = null;
      let artworkArea: PixelBox | null | 'all' = 'all';
      let movingScreen: readonly number[] | null = null;
      const parts =
        moving === null
          ? null
          : dragParts.prepare(
              width,
              height,
              JSON.stringify([width, height, matrix, frame, moving.layerId, state.groupScope.value, view.grid.value, view.onion.value]) + previewIdsText(moving.ids),
              sourceKey,
              (scratch, part) => {
                setView(scratch);
                paintStageArtwork(scratch, dragPartDocument(project, moving, part), frame, false, undefined, part);
              },
              // The scene around the document paints its items above the moving artwork in the above part.
              () => view.enclosingMask.value !== null || abovePartHasArtwork(project, moving),
            );
      const partsDrawn = parts !== null;
      if (partsDrawn) {
        // The parts stand in for the artwork raster during the drag.
        const screen = screenMatrix(d, matrix, moving!.matrix);
        movingScreen = screen;
        if (parts) movingBounds = undefined;
        else if (before?.artwork === 'parts' && before.movingScreen) {
          // The parts and the view are those of the last repaint: only the moving part's old and new places changed.
          if (movingBounds === undefined) movingBounds = movingStageBounds(project, moving!, frame, liveFrame, sourceKey);
          const padding = 2 + 3 * d;
          if (movingBounds) artworkArea = unitedBoxes(movingDeviceBox(movingBounds, device, before.movingScreen, width, height, padding), movingDeviceBox(movingBounds, device, screen, width, height, padding));
        }
        artwork = (target) => dragParts.drawOnto(target, screen);
      } else dragParts.clear();
      if (liveScene) {
        // The open live controls painted their own scene in place of the artwork.
      } else if (!partsDrawn) {
        let region: PixelBox | null = null;
        if (!scrolled) {
          // An edit that reported the box it changed repaints only that box; the
          // raster must hold the document from just before the edit under this view.
          // A text being typed changes only its draft's boxes, unless onion skins or the scene
          // around a symbol edited in place show the text elsewhere too.
          const typed = view.onion.value.enabled || view.enclosingMask.value !== null ? undefined : draftDamage(painted, state.document.value, view.textDraft.value, project);
          const damaged = takeDamagedArea(state.document, painted?.project, project) ?? typed;
          if (damaged && painted && !liveFrame && view.playback.value === null && !needsPaintItems(project, sourceKey) && !usesBlendModes(project, sourceKey)) {
            const box = damagedDeviceRectangle(damaged, device, width, height, 2);
            const updated = cache.updateRegion(width, height, viewKey, painted.sourceKey, sourceKey, box, (scratch) => {
              setView(scratch);
              paintStageArtwork(scratch, project, frame, false, cullRegion([box], device, sourceKey, 2 / (d * zoom)));
            });
            if (updated) region = [box.x, box.y, box.x + box.width, box.y + box.height];
          }
        }
        const paintWhole = (scratch: Context2D) => {
          setView(scratch);
          // The raster holds only the canvas: shapes wholly outside it are skipped. Played
          // frames bring new shapes every frame, whose bounds would cost more than they save.
          const visible = view.playback.value === null ? cullRegion([{ x: 0, y: 0, width, height }], device, sourceKey, 2 / (d * zoom)) : undefined;
          paintStageArtwork(scratch, project, frame, false, visible);
        };
        // A frame played or stepped to under the same view repaints only where its shapes changed.
        const kept = view.playback.value !== null || frame !== rasterFrame ? keptFrameSource(keyInputs, project) : undefined;
        let changed: readonly PixelBox[] | 'all' | undefined;
        if (kept) {
          changed = cache.prepareFrame(
            width,
            height,
            viewKey,
            (scratch, frames) => {
              setView(scratch);
              return paintKeptFrame(scratch, frames, kept, project, paintWhole);
            },
            sourceKey,
          );
        } else changed = cache.prepare(width, height, viewKey, paintWhole, sourceKey) ? 'all' : undefined;
        if (changed !== undefined) rasterFrame = frame;
        artwork = (target) => cache.drawOnto(target);
        const repaintedArea = changed === undefined ? region : changed === 'all' ? 'all' : changed.reduce<PixelBox | null>(unitedBoxes, null);
        artworkArea = scrolled || before?.artwork !== 'raster' ? 'all' : repaintedArea;
      }
      if (liveScene) {
        painted = undefined;
        last = undefined;
      } else {
        if (!partsDrawn) painted = view.playback.value === null ? { project, sourceKey, base: state.document.value, draft: view.textDraft.value } : undefined;
        last = { linear, matrix, viewKey };
      }
      if (live) {
        artwork?.(context!);
        context!.restore();
        context!.setTransform(d, 0, 0, d, 0, 0);
        context!.save();
        live.handles?.(context! as CanvasRenderingContext2D);
        context!.restore();
        paintRulers(context!, project, matrix, cssWidth, cssHeight);
        if (error.value !== '') error.value = '';
        return;
      }
      // The overlays and rulers, recorded; a failing overlay still shows what it drew before failing.
      let failure: unknown;
      let draws: readonly RecordedDraw[];
      recording.begin(width, height);
      try {
        const target = recording.context;
        target.setTransform(d, 0, 0, d, 0, 0);
        target.save();
        target.transform(...(matrix as [number, number, number, number, number, number]));
        const visible = visibleStageRect(cssWidth, cssHeight, matrix);
        paintGuides(target, project, visible, pixel);
        paintSelectionBoxes(project, frame, pixel);
        const frameInfo: OverlayFrame = { context: target, pixelSize: pixel, zoom, matrix, devicePixelRatio: d, document: project, frame };
        for (const overlay of [...overlays].sort((a, b) => a.order - b.order)) {
          target.save();
          const ended = overlay.draw(frameInfo) === 'end';
          target.restore();
          if (ended) break;
        }
        target.restore();
        target.setTransform(d, 0, 0, d, 0, 0);
        // The rulers follow the view alone: while it stays, their last recording is taken over.
        const rulers = JSON.stringify([view.showRulers.value, matrix, cssWidth, cssHeight, project.width, project.height, view.rotation.value, colors.stageRulerBackground, colors.stageRulerText]);
        recording.segment('rulers', rulers, () => paintRulers(target, project, matrix, cssWidth, cssHeight));
      } catch (thrown) {
        failure = thrown ?? new Error('An overlay failed.');
      } finally {
        draws = recording.finish();
      }
      const overlayArea = before && failure === undefined ? changedOverlayArea(before.draws, draws) : 'all';
      let area: PixelBox | null | 'all' = artworkArea === 'all' || overlayArea === 'all' ? 'all' : unitedBoxes(artworkArea, overlayArea);
      // A large area is painted in place: the copy through the scratch frame would cost more than it saves.
      if (area !== 'all' && area !== null && (area[2] - area[0]) * (area[3] - area[1]) > 0.5 * width * height) area = 'all';
      composed = true;
      if (area === 'all') {
        context!.setTransform(1, 0, 0, 1, 0, 0);
        context!.clearRect(0, 0, width, height);
        artwork?.(context!);
        recording.replay(context!);
      } else if (area !== null) composeArea(area, artwork);
      if (failure !== undefined) throw failure;
      shown = { draws, artwork: partsDrawn ? 'parts' : 'raster', movingScreen };
      if (error.value !== '') error.value = '';
    } catch (failure) {
      shown = undefined;
      context!.setTransform(1, 0, 0, 1, 0, 0);
      if (!composed) context!.clearRect(0, 0, width, height);
      const message = failure instanceof Error ? failure.message : String(failure);
      error.value = message;
      options.reportError?.(message);
    }
  }

  /**
   * Paints the area of the canvas again: the artwork and the recorded
   * overlays go onto a scratch frame (the artwork clipped to the area, the
   * overlays unclipped, since a clip changes how a path's edge pixels are
   * rounded), and the area is copied from there.
   */
  function composeArea(area: PixelBox, artwork: ((target: Context2D) => void) | null): void {
    const [left, top, right, bottom] = area;
    const { width, height } = canvas;
    if (!frameScratch || frameScratch.width !== width || frameScratch.height !== height) {
      releaseCanvas(frameScratch);
      frameScratch = createScratchCanvas(width, height);
    }
    const scratch = scratchContext(frameScratch);
    scratch.save();
    scratch.setTransform(1, 0, 0, 1, 0, 0);
    scratch.clearRect(left, top, right - left, bottom - top);
    scratch.beginPath();
    scratch.rect(left, top, right - left, bottom - top);
    scratch.clip();
    artwork?.(scratch);
    scratch.restore();
    recording.replay(scratch);
    copyDeviceRect(context!, frameScratch, left, top, right - left, bottom - top);
  }

  /**
   * The stage box of what the moving drag part paints, or null when its
   * pixels may reach beyond its shapes' boxes (effects, text, symbols, the
   * scene around the document, drawing effects) or it is not known.
   */
  function movingStageBounds(project: Project, moving: MovingPreview, frame: number, liveFrame: boolean, source: unknown): StageBox | null {
    if (liveFrame || view.enclosingMask.value !== null || needsPaintItems(project, source)) return null;
    const part = dragPartDocument(project, moving, 'moving');
    const shapes = part.layers.filter((layer) => layer.visible).flatMap((layer) => layerArtworkAt(part, layer, frame));
    if (shapes.some((shape) => hasEffects(shape))) return null;
    try {
      return shapeListBounds(shapes, 0);
    } catch {
      return null;
    }
  }

  /** Fills the stage background and lets the live controls paint their scene over it; true when they did. */
  function paintLiveScene(live: LiveControlsPaint, project: Project, pixel: number): boolean {
    const target = context!;
    target.save();
    shadow.draw(target, project.width, project.height, project.background);
    target.fillStyle = project.background;
    target.fillRect(0, 0, project.width, project.height);
    target.restore();
    target.save();
    let answered = false;
    try {
      answered = live.scene?.(target as CanvasRenderingContext2D, pixel) === true;
    } finally {
      target.restore();
    }
    return answered;
  }

  function repaint(): void {
    changed = false;
    if (pending) {
      cancelAnimationFrame(pending);
      pending = 0;
    }
    paintStageOverlays();
  }

  function requestRepaint(): void {
    if (pending || disposed) return;
    pending = requestAnimationFrame(() => {
      pending = 0;
      paintStageOverlays();
    });
  }

  const stopEffect = effect(() => {
    // Everything the repaint reads: a change repaints at once, or once per
    // animation frame while a gesture or drag is in progress.
    void state.document.value;
    void state.revision.value;
    void state.frame.value;
    void state.selection.value;
    void state.groupScope.value;
    void state.activeLayerId.value;
    void view.zoom.value;
    void view.pan.value;
    void view.rotation.value;
    void view.aspect.value;
    void view.shear.value;
    void view.grid.value;
    void view.showGuides.value;
    void view.showRulers.value;
    void view.movingGuide.value;
    void view.onion.value;
    void view.playback.value;
    void view.previews.value;
    void view.objectBoxes.value;
    void view.movingPreview.value;
    void view.textDraft.value;
    void view.livePainter.value;
    void view.liveControls.value;
    void view.sampledControls.value;
    void view.enclosingMask.value;
    void view.liveStroke.value;
    const coalesce = view.unstable.value || state.gesture.value;
    if (coalesce) {
      requestRepaint();
      return;
    }
    if (changed) return;
    changed = true;
    queueMicrotask(() => {
      if (changed) repaint();
    });
  });

  const resize =
    typeof ResizeObserver === 'undefined'
      ? undefined
      : new ResizeObserver(() => {
          // Observers run after layout: the sizes read here cost nothing.
          laidOut = { width: canvas.clientWidth, height: canvas.clientHeight };
          repaint();
        });
  resize?.observe(canvas);

  return {
    canvas,
    view,
    size,
    repaint,
    requestRepaint,
    addOverlay(overlay) {
      overlays.add(overlay);
      requestRepaint();
      return () => {
        overlays.delete(overlay);
        requestRepaint();
      };
    },
    setThemeColors(next) {
      colors = next;
      requestRepaint();
    },
    error,
    dispose() {
      disposed = true;
      stopEffect();
      resize?.disconnect();
      if (pending) cancelAnimationFrame(pending);
      cache.clear();
      strokeSource.clear();
      dragParts.clear();
      releaseCanvas(frameScratch);
      frameScratch = undefined;
      shadow.clear();
      effects.clear();
      canvas.remove();
    },
  };
}

/** The shape's authoring box in its local frame. */
function localBox(shape: Shape): { left: number; top: number; right: number; bottom: number } | undefined {
  if (shape.kind === 'text' || shape.kind === 'symbol' || shape.kind === 'rectangle' || shape.kind === 'ellipse') {
    return { left: 0, top: 0, right: shape.width, bottom: shape.height };
  }
  let commands;
  try {
    commands = toRenderShape(shape).commands;
  } catch {
    return undefined;
  }
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const command of commands) {
    for (let k = 1; k + 1 < command.length; k += 2) {
      left = Math.min(left, command[k] as number);
      right = Math.max(right, command[k] as number);
      top = Math.min(top, command[k + 1] as number);
      bottom = Math.max(bottom, command[k + 1] as number);
    }
  }
  return Number.isFinite(left) ? { left, top, right, bottom } : undefined;
}

/** The part of the stage a partial repaint covers: shapes wholly outside it are skipped. */
export interface CullRegion {
  meets(shape: Shape): boolean;
}

const cullBounds = new WeakMap<Shape, { source: unknown; bounds: ReturnType<typeof shapeListBounds> }>();

/**
 * Stage-space boxes of device strips under `device` (stage → device pixels).
 * Shape bounds are kept per shape and source key: the document changes only
 * with a new source key.
 */
function cullRegion(strips: readonly DeviceRectangle[], device: readonly number[], source: unknown, padding: number): CullRegion {
  const inverse = invertMatrix(device as never);
  const boxes = strips.map((strip) => {
    const corners = [
      transformPoint(inverse, { x: strip.x, y: strip.y }),
      transformPoint(inverse, { x: strip.x + strip.width, y: strip.y }),
      transformPoint(inverse, { x: strip.x, y: strip.y + strip.height }),
      transformPoint(inverse, { x: strip.x + strip.width, y: strip.y + strip.height }),
    ];
    return {
      left: Math.min(...corners.map((p) => p.x)) - padding,
      right: Math.max(...corners.map((p) => p.x)) + padding,
      top: Math.min(...corners.map((p) => p.y)) - padding,
      bottom: Math.max(...corners.map((p) => p.y)) + padding,
    };
  });
  return {
    meets(shape) {
      let entry = cullBounds.get(shape);
      if (!entry || entry.source !== source) {
        let bounds: ReturnType<typeof shapeListBounds>;
        try {
          bounds = shapeListBounds([shape], 0);
        } catch {
          bounds = null;
        }
        entry = { source, bounds };
        cullBounds.set(shape, entry);
      }
      const b = entry.bounds;
      if (b === null) return true;
      for (const box of boxes) if (b.left <= box.right && b.right >= box.left && b.top <= box.bottom && b.bottom >= box.top) return true;
      return false;
    },
  };
}

const paintItemUse = new WeakMap<object, boolean>();

/**
 * The document has drawing effects or masked symbols, so its layers go through
 * paint lists. Remembered per source key: finding out walks every shape, too
 * much for every frame of a pan.
 */
function needsPaintItems(project: Project, source: unknown): boolean {
  const remembered = typeof source === 'object' && source !== null;
  let known = remembered ? paintItemUse.get(source) : undefined;
  if (known === undefined) {
    known = hasDrawingEffects(project) || hasMaskedSymbols(project);
    if (remembered) paintItemUse.set(source, known);
  }
  return known;
}

const blendUse = new WeakMap<object, boolean>();

/**
 * Blend modes amplify the device-position dithering of gradients under them,
 * so a moved raster would differ visibly from a repaint: such documents repaint
 * fully on a pan. Remembered per source key.
 */
function usesBlendModes(project: Project, source: object): boolean {
  let known = blendUse.get(source);
  if (known === undefined) {
    known = holdsBlendKeys(project);
    blendUse.set(source, known);
  }
  return known;
}

let measuringCanvas: HTMLCanvasElement | undefined;
/** A canvas of the page for measuring text, where there is one. */
function measuringContext(): Context2D | undefined {
  if (typeof document === 'undefined') return undefined;
  measuringCanvas ??= document.createElement('canvas');
  return measuringCanvas.getContext('2d') ?? undefined;
}

/**
 * The stage box a text being typed changed: when the raster holds the same
 * document with an earlier draft of the same text in place, the band of
 * lines the typing changed, or else the old and new drafts' boxes, grown for
 * glyphs that reach beyond them.
 */
function draftDamage(painted: { project: Project; base: Project; draft: TextDraft | null } | undefined, base: Project, draft: TextDraft | null, shownDocument: Project): StageBox | undefined {
  const before = painted?.draft;
  if (!painted || !before || !draft || before === draft || painted.base !== base || shownDocument === base) return undefined;
  if (before.document !== draft.document || before.frame !== draft.frame || before.layerId !== draft.layerId || before.ownerId !== draft.ownerId) return undefined;
  if (painted.project === base || hasEffects(before.shape) || hasEffects(draft.shape)) return undefined;
  // Typing into a plain text changes the band of its lines from the edited one on.
  const typed = typedTextReach(before.shape, draft.shape, measuringContext());
  if (typed) return typed;
  const boxes = [textReach(before.shape), textReach(draft.shape)];
  if (boxes.some((box) => box === undefined)) return undefined;
  const [a, b] = boxes as StageBox[];
  return { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
}

/** The device pixels the moving part's artwork covers when its raster is drawn under `screen`, grown by `padding`. */
function movingDeviceBox(bounds: StageBox, device: readonly number[], screen: readonly number[], width: number, height: number, padding: number): PixelBox {
  const content = damagedDeviceRectangle(bounds, device, width, height, padding);
  if (content.width === 0) return [0, 0, 0, 0];
  const raster = { left: content.x, top: content.y, right: content.x + content.width, bottom: content.y + content.height };
  const placed = damagedDeviceRectangle(raster, screen, width, height, 2);
  return [placed.x, placed.y, placed.x + placed.width, placed.y + placed.height];
}
