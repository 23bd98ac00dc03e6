// The live stage: one frame of a document with live motion, prepared on the
// source's plain frame document as a layer scene with its mask resources, then
// asked which artwork lies under a point and painted onto a stage canvas. A
// prepared frame stays usable until the next preparation, a cancel, a revoked
// resource lease or any failing check; every query and paint checks it again.
import { freezeSnapshot } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import type { LayerKey, LayerMask, Project, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { callSynchronously, createLiveStageSource, type LiveStageFrame, type LiveStageSource } from '../presentation/liveStageSource';
import { hasDrawingEffects, layerArtworkAt } from '../stage/frameArtwork';
import { disposeLayerScene, prepareLayerScene, useLayerScene, type LayerSceneData, type LayerSceneToken } from '../stage/layerScenes';
import { drawLayersWithMasks, drawMaskedItems, maskAncestors, type ShapePainter } from '../stage/layerMasks';
import { acquireMaskResources, createMaskResourceBank, type MaskResourceLease } from '../stage/maskResources';
import { drawShapeOutline } from '../stage/overlayPainter';
import { isCompositeItem, type PaintItem } from '../stage/paintItems';
import { drawShape } from '../stage/renderShape';
import { createScratchCanvas, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from '../stage/scratchCanvas';

export const DEFAULT_LIVE_OUTLINE = '#00a6b8';
const READINESS_LIMIT_MS = 60_000;
const NOT_READY = 'Live stage resources are not ready.';
const FRAME_CHANGED = 'Live stage frame changed.';

/** Movie clip frames by "layer id/instance id/symbol id"; a missing entry means frame 0. */
export type LiveMovieFrames = Readonly<Record<string, number>>;

export interface LiveStageIdentity {
  layerId: string;
  shapeId: string;
}

export interface LiveTweenRoot extends LiveStageIdentity {
  /** The items of the layer's key in effect at the frame. */
  roots: readonly Shape[];
}

export interface LiveStageOffset {
  layerId: string;
  ids: readonly string[];
  offset: { x: number; y: number };
}

export interface LiveStage {
  prepare(frame: number, active: () => void, movieFrames?: LiveMovieFrames): Promise<void>;
  check(frame: number): void;
  authored(frame: number, layerIds: readonly string[]): void;
  foregroundSampled(frame: number, point: { x: number; y: number }, tolerance: number): boolean;
  foregroundIdentity(frame: number, point: { x: number; y: number }, tolerance: number): LiveStageIdentity | null;
  foregroundTweenRoot(frame: number, point: { x: number; y: number }, tolerance: number): LiveTweenRoot | null;
  paint(context: Context2D, frame: number, outlineScale: number, offset?: LiveStageOffset): void;
  cancel(): void;
  dispose(): void;
}

interface ReadyFrame {
  frame: number;
  record: LiveStageFrame;
  scene: LayerSceneToken;
  lease: MaskResourceLease;
  check: () => void;
  /** Per layer the paint list of layers holding masked-symbol or group-blur items (documents with effects only). */
  effectItems: ReadonlyMap<string, readonly PaintItem[]>;
  blendBackdrop: boolean;
  movieFrames: LiveMovieFrames;
}

/** The project as the live stage draws it: an outline layer masks nothing. */
function renderProjectOf(project: Project): Project {
  const outlined = new Set(project.layers.filter((layer) => layer.outline).map((layer) => layer.id));
  const masks = project.layerMasks ?? [];
  const kept = masks.filter((mask) => !outlined.has(mask.maskLayerId));
  if (kept.length === masks.length) return project;
  const copy: Project = { ...project, layerMasks: kept };
  if (kept.length === 0) delete copy.layerMasks;
  return freezeSnapshot(copy);
}

function itemsHaveBlend(items: readonly PaintItem[]): boolean {
  return items.some((item) => item.blendMode !== undefined || (isCompositeItem(item) && item.layers.some((layer) => itemsHaveBlend(layer.items))));
}

function keepsEffects(items: readonly PaintItem[]): boolean {
  return items.some((item) => isCompositeItem(item) || (item as Shape).groupBlur !== undefined);
}

/**
 * The tween root of an expanded item in a key: the item itself when the key
 * holds it, else the symbol instance named by a prefix of its id ending before
 * a "/". Two matches (a direct item and a prefix, or two prefixes) are no root.
 */
export function tweenRootId(shapes: readonly Shape[], itemId: string): string | null {
  const ids = new Map(shapes.map((shape) => [shape.id, shape]));
  const found: string[] = [];
  if (ids.has(itemId)) found.push(itemId);
  for (let end = itemId.lastIndexOf('/'); end > 0; end = itemId.lastIndexOf('/', end - 1)) {
    const prefix = itemId.slice(0, end);
    if (ids.get(prefix)?.kind === 'symbol') found.push(prefix);
  }
  return found.length === 1 ? found[0] : null;
}

/** What one live stage holds: the frozen document and what is derived from it once, the source, and the frame prepared last. */
interface StageRun {
  checkSource: () => void;
  reader: () => { project: Project; revision: number };
  source: LiveStageSource;
  renderProject: Project;
  outlineColours: ReadonlyMap<string, string>;
  bank: ReturnType<typeof createMaskResourceBank>;
  effectsFlag: boolean;
  symbolMasks: boolean;
  onInvalid?: () => void;
  hitCanvas?: ScratchCanvas;
  ready?: ReadyFrame;
  open: boolean;
  /** Bumped by every preparation and cancel: only the latest preparation may become ready. */
  generation: number;
  controller?: AbortController;
  disposed: boolean;
}

function dropReady(run: StageRun): void {
  const held = run.ready;
  run.ready = undefined;
  if (!held) return;
  held.lease.release();
  disposeLayerScene(held.scene);
}

function cancelStage(run: StageRun): void {
  run.generation += 1;
  run.controller?.abort(new Error(FRAME_CHANGED));
  run.controller = undefined;
  dropReady(run);
}

/** The prepared frame, checked again: its own checks, the lease, and the source's frame. */
function checkReady(run: StageRun, frame: number): ReadyFrame {
  const held = run.ready;
  if (!held || held.frame !== frame) throw new Error(NOT_READY);
  held.check();
  held.lease.check();
  run.source.assertFrame(held.record, frame);
  return held;
}

/** The prepared layer scene, read synchronously. */
const readScene = <T>(held: ReadyFrame, use: (data: LayerSceneData) => T): T => useLayerScene(held.scene, use);

/** Each item under the point, top layer first and top item first, that is not fully transparent. */
function* hits(data: LayerSceneData, point: { x: number; y: number }, tolerance: number): Generator<{ layerId: string; shape: Shape; visible: boolean }> {
  if (!Number.isFinite(point?.x) || !Number.isFinite(point?.y) || !Number.isFinite(tolerance) || tolerance < 0) throw new Error('Choose a finite live stage point.');
  for (let l = data.layers.length - 1; l >= 0; l -= 1) {
    const layer = data.layers[l];
    for (let s = layer.shapes.length - 1; s >= 0; s -= 1) {
      const shape = layer.shapes[s];
      if ((shape.opacity ?? 1) === 0) continue;
      if (hitTestShape(shape, point, tolerance)) yield { layerId: layer.layerId, shape, visible: layer.visible };
    }
  }
}

/** A layer's paint list when it keeps effect items, else its shapes. */
const layerItems = (held: ReadyFrame, layerId: string, shapes: readonly Shape[]): readonly PaintItem[] => held.effectItems.get(layerId) ?? shapes;

/** The point lies on the pixel the root item and the mask layers over it leave opaque. */
function confirmedByPixel(run: StageRun, held: ReadyFrame, data: LayerSceneData, layerId: string, rootId: string, point: { x: number; y: number }): boolean {
  const frameLayer = held.record.project.layers.find((layer) => layer.id === layerId)!;
  const key = keyAtFrame(frameLayer, held.frame);
  const root = key.shapes.find((shape) => shape.id === rootId)!;
  const alone: Project = { ...held.record.project, layers: [{ ...frameLayer, keys: [{ ...key, shapes: [root] }] }] };
  const items: PaintItem[] = [];
  layerArtworkAt(alone, alone.layers[0], held.frame, held.movieFrames, items);
  const chain = maskAncestors(data.masks, layerId);
  const maskedItems = items.some((item) => isCompositeItem(item) && item.masks.length > 0);
  if (chain.length === 0 && !maskedItems) return true;
  const byId = new Map(data.layers.map((layer) => [layer.layerId, layer]));
  if (chain.some((id) => !byId.get(id)?.visible)) return false;
  run.hitCanvas ??= createScratchCanvas(1, 1);
  const context = scratchContext(run.hitCanvas, true);
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalCompositeOperation = 'source-over';
  context.globalAlpha = 1;
  context.clearRect(0, 0, 1, 1);
  context.translate(0.5 - point.x, 0.5 - point.y);
  const involved = new Set([layerId, ...chain]);
  const masks: LayerMask[] = data.masks
    .filter((mask) => involved.has(mask.maskLayerId))
    .map((mask) => ({ ...mask, layerIds: mask.layerIds.filter((id) => involved.has(id)) }))
    .filter((mask) => mask.layerIds.length > 0);
  const layers = data.layers.filter((layer) => involved.has(layer.layerId)).map((layer) => ({ id: layer.layerId, visible: layer.visible }));
  const paint: ShapePainter = (target, shape) => drawShape(target, shape, data.assets, undefined, held.lease.images);
  drawLayersWithMasks(
    context,
    layers,
    masks,
    (target, id) => {
      if (id === layerId) drawMaskedItems(target, items, paint, held.lease.pixels + 4);
      else drawMaskedItems(target, layerItems(held, id, byId.get(id)!.shapes), paint, held.lease.pixels + 4);
    },
    held.lease.pixels + 4,
  );
  return context.getImageData(0, 0, 1, 1).data[3] > 0;
}

/** Per visible layer the paint list of layers that keep effect items, and whether any of them blends with the backdrop. */
function effectItemsOf(frameProject: Project, frame: number, clocks: LiveMovieFrames): { effectItems: Map<string, readonly PaintItem[]>; blendBackdrop: boolean } {
  const effectItems = new Map<string, readonly PaintItem[]>();
  let blendBackdrop = false;
  for (const layer of frameProject.layers) {
    if (!layer.visible) continue;
    const items: PaintItem[] = [];
    layerArtworkAt(frameProject, layer, frame, clocks, items);
    if (!keepsEffects(items)) continue;
    effectItems.set(layer.id, Object.freeze(items));
    if (itemsHaveBlend(items)) blendBackdrop = true;
  }
  return { effectItems, blendBackdrop };
}

/** Prepares a frame: its layer scene and mask resources, checked before and after each step; only the latest preparation becomes ready. */
async function prepareFrame(run: StageRun, frame: number, active: () => void, movieFrames: LiveMovieFrames): Promise<void> {
  cancelStage(run);
  if (!run.open) throw new Error(FRAME_CHANGED);
  if (typeof active !== 'function') throw new Error('Invalid live stage admission.');
  const mine = run.generation;
  const abort = new AbortController();
  run.controller = abort;
  const timer = setTimeout(() => abort.abort(new Error('Live stage readiness timed out.')), READINESS_LIMIT_MS);
  const preparationCheck = () => {
    abort.signal.throwIfAborted();
    run.checkSource();
    callSynchronously(active, 'Live stage admission must be synchronous.');
    if (!run.open || run.generation !== mine) throw new Error(FRAME_CHANGED);
  };
  let scene: LayerSceneToken | undefined;
  let lease: MaskResourceLease | undefined;
  try {
    preparationCheck();
    const clocks = { ...movieFrames };
    const record = run.source.sample(frame);
    const frameProject = freezeSnapshot(record.project);
    const sceneCheck = () => {
      preparationCheck();
      run.source.assertFrame(record, frame);
    };
    // Guide layers show on the editing stage, as they do outside live spans.
    const resolve = () => frameProject.layers.map((layer) => ({ layerId: layer.id, shapes: layer.visible ? layerArtworkAt(frameProject, layer, frame, clocks) : [] }));
    scene = prepareLayerScene(run.renderProject, frame, [], resolve, { validate: sceneCheck });
    const { effectItems, blendBackdrop } = run.effectsFlag ? effectItemsOf(frameProject, frame, clocks) : { effectItems: new Map<string, readonly PaintItem[]>(), blendBackdrop: false };
    sceneCheck();
    try {
      lease = await acquireMaskResources(run.bank, scene, abort.signal);
    } catch (error) {
      abort.signal.throwIfAborted();
      throw error;
    }
    sceneCheck();
    lease.check();
    const held: ReadyFrame = { frame, record, scene, lease, check: preparationCheck, effectItems, blendBackdrop, movieFrames: Object.freeze(clocks) };
    run.ready = held;
    lease.listen(() => {
      if (run.ready !== held) return;
      cancelStage(run);
      run.onInvalid?.();
    });
  } catch (error) {
    if (run.open && run.generation === mine) {
      // A failed preparation leaves a fresh source, so the next one starts cleanly.
      run.source.dispose();
      try {
        run.source = createLiveStageSource(run.reader);
      } catch {
        // The next preparation fails on the same cause and reports it.
      }
    }
    throw error;
  } finally {
    clearTimeout(timer);
    if (run.controller === abort && run.ready?.scene !== scene) run.controller = undefined;
    if (lease && run.ready?.lease !== lease) lease.release();
    if (scene && run.ready?.scene !== scene) disposeLayerScene(scene);
  }
}

/** The sampled tween root under the point: masked layers and symbols with masks are confirmed on the pixel; null when the topmost hit has no sampled root. */
function foregroundTweenRoot(run: StageRun, frame: number, point: { x: number; y: number }, tolerance: number): LiveTweenRoot | null {
  const held = checkReady(run, frame);
  const sampled = new Set(held.record.sampledLayerIds);
  return readScene(held, (data) => {
    const maskLayers = new Set(data.masks.map((mask) => mask.maskLayerId));
    const masked = new Set(data.masks.flatMap((mask) => mask.layerIds));
    for (const hit of hits(data, point, tolerance)) {
      if (maskLayers.has(hit.layerId) || !hit.visible) continue;
      const frameLayer = held.record.project.layers.find((layer) => layer.id === hit.layerId);
      if (!frameLayer) return null;
      const key = keyAtFrame(frameLayer, held.frame);
      const rootId = tweenRootId(key.shapes, hit.shape.id);
      if (rootId === null) return null;
      const root = key.shapes.find((shape) => shape.id === rootId)!;
      const confirm = masked.has(hit.layerId) || (run.symbolMasks && root.kind === 'symbol');
      if (confirm && !confirmedByPixel(run, held, data, hit.layerId, rootId, point)) continue;
      return sampled.has(hit.layerId) ? { layerId: hit.layerId, shapeId: rootId, roots: key.shapes } : null;
    }
    return null;
  });
}

/** The offset's roots moved by its shift, with the key of its layer that names them. */
interface PaintShift {
  offset?: LiveStageOffset;
  offsetKey?: LayerKey;
  moved: ReadonlySet<string>;
}

/** Draws one layer of the prepared scene: outlined, or its shapes or effect items, with the offset's roots moved. */
function layerPainter(run: StageRun, held: ReadyFrame, data: LayerSceneData, outlineScale: number, reserve: number, { offset, offsetKey, moved }: PaintShift): (layerContext: Context2D, layerId: string) => void {
  const maskLayers = new Set(data.masks.map((mask) => mask.maskLayerId));
  const byId = new Map(data.layers.map((layer) => [layer.layerId, layer]));
  return (layerContext, layerId) => {
    const layer = byId.get(layerId);
    if (!layer || !layer.visible) return;
    const shift = offset && offset.layerId === layerId && offsetKey ? offset.offset : undefined;
    const place = (draw: (target: Context2D, shape: Shape) => void): ShapePainter => (target, shape) => {
      const root = shift ? tweenRootId(offsetKey!.shapes, shape.id) : null;
      if (!shift || root === null || !moved.has(root)) {
        draw(target, shape);
        return;
      }
      target.save();
      target.translate(shift.x, shift.y);
      draw(target, shape);
      target.restore();
    };
    const colour = run.outlineColours.get(layerId);
    if (colour !== undefined && !maskLayers.has(layerId)) {
      const outline = place((target, shape) => drawShapeOutline(target, shape, colour, outlineScale, data.assets));
      for (const shape of layer.shapes) outline(layerContext, shape);
      return;
    }
    const plain = place((target, shape) => drawShape(target, shape, data.assets, undefined, held.lease.images));
    const items = held.effectItems.get(layerId);
    if (items) drawMaskedItems(layerContext, items, plain, reserve);
    else for (const shape of layer.shapes) plain(layerContext, shape);
  };
}

/** Paints the prepared frame offscreen, checks it again, then copies it onto the context's canvas. */
function paintFrame(run: StageRun, context: Context2D, frame: number, outlineScale: number, offset?: LiveStageOffset): void {
  const held = checkReady(run, frame);
  const target = context.canvas;
  const width = target.width;
  const height = target.height;
  held.lease.admit(width, height);
  let offscreen: ScratchCanvas | undefined;
  try {
    offscreen = createScratchCanvas(width, height);
    const output = scratchContext(offscreen);
    if (held.blendBackdrop) output.drawImage(target as CanvasImageSource, 0, 0);
    output.setTransform(context.getTransform());
    const frameProject = held.record.project;
    const offsetKey = offset ? keyAtFrame(frameProject.layers.find((layer) => layer.id === offset.layerId) ?? frameProject.layers[0], frame) : undefined;
    const shift: PaintShift = { offset, offsetKey, moved: new Set(offset?.ids ?? []) };
    readScene(held, (data) => {
      const reserve = held.lease.pixels + (data.masks.length > 0 ? 3 * width * height : 0);
      const drawLayer = layerPainter(run, held, data, outlineScale, reserve, shift);
      const layers = data.layers.map((layer) => ({ id: layer.layerId, visible: layer.visible }));
      if (data.masks.length > 0) drawLayersWithMasks(output, layers, data.masks, drawLayer, reserve);
      else for (const layer of layers) drawLayer(output, layer.id);
    });
    checkReady(run, frame);
    context.save();
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalAlpha = 1;
    if (held.blendBackdrop) context.globalCompositeOperation = 'copy';
    context.drawImage(offscreen as CanvasImageSource, 0, 0);
    context.restore();
  } finally {
    releaseCanvas(offscreen);
  }
}

/** The live stage of one frozen document; `validate` runs before every read of it. */
export function createLiveStage(project: Project, validate: () => void, onInvalid?: () => void): LiveStage {
  if (typeof validate !== 'function') throw new Error('Invalid live stage admission.');
  const checkSource = () => callSynchronously(validate, 'Live stage admission must be synchronous.');
  const reader = () => {
    checkSource();
    return { project, revision: 0 };
  };
  const source = createLiveStageSource(reader);
  const renderProject = renderProjectOf(project);
  const run: StageRun = {
    checkSource,
    reader,
    source,
    renderProject,
    outlineColours: new Map(project.layers.filter((layer) => layer.outline).map((layer) => [layer.id, layer.outlineColor ?? DEFAULT_LIVE_OUTLINE])),
    bank: createMaskResourceBank(renderProject, { validate: checkSource }),
    effectsFlag: hasDrawingEffects(project),
    symbolMasks: (project.symbols ?? []).some((symbol) => (symbol.timeline?.layerMasks?.length ?? 0) > 0),
    onInvalid,
    open: true,
    generation: 0,
    disposed: false,
  };
  return {
    prepare: (frame, active, movieFrames = {}) => prepareFrame(run, frame, active, movieFrames),
    check(frame) {
      checkReady(run, frame);
    },
    authored(frame, layerIds) {
      const held = checkReady(run, frame);
      run.source.assertAuthored(held.record, frame, layerIds);
    },
    foregroundSampled(frame, point, tolerance) {
      const held = checkReady(run, frame);
      const sampled = new Set(held.record.sampledLayerIds);
      return readScene(held, (data) => {
        for (const hit of hits(data, point, tolerance)) return sampled.has(hit.layerId);
        return false;
      });
    },
    foregroundIdentity(frame, point, tolerance) {
      const held = checkReady(run, frame);
      return readScene(held, (data) => {
        for (const hit of hits(data, point, tolerance)) return { layerId: hit.layerId, shapeId: hit.shape.id };
        return null;
      });
    },
    foregroundTweenRoot: (frame, point, tolerance) => foregroundTweenRoot(run, frame, point, tolerance),
    paint: (context, frame, outlineScale, offset) => paintFrame(run, context, frame, outlineScale, offset),
    cancel: () => cancelStage(run),
    dispose() {
      if (run.disposed) return;
      run.disposed = true;
      cancelStage(run);
      run.open = false;
      run.source.dispose();
      run.bank.dispose();
      releaseCanvas(run.hitCanvas);
      run.hitCanvas = undefined;
    },
  };
}
