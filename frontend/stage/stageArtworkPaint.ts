// The artwork of one stage repaint, made ready to go onto the canvas: the
// raster moved for a pan, repainted only in the box an edit or typing
// changed, repainted through the kept frame for a played frame, or whole;
// during a drag the drag parts instead; with open live controls their scene.
import type { Matrix, Project } from '../document/records';
import { multiplyMatrix } from '../geometry/shapeMatrix';
import type { StageArtworkCache } from './artworkCache';
import { cullRegion } from './cullRegion';
import { abovePartHasArtwork, dragPartDocument, previewIdsText, type DragPartCache, type MovingPreview } from './dragParts';
import { holdsBlendKeys } from './blendKeys';
import { layerArtworkAt } from './frameArtwork';
import { unitedBoxes, type PixelBox } from './overlayRecording';
import { shapeListBounds } from './paintItems';
import { hasEffects } from './renderShape';
import type { Context2D } from './scratchCanvas';
import { keptFrameSource, needsPaintItems, paintKeptFrame, paintStageArtwork, type StageArtworkContext } from './stageArtwork';
import { damagedDeviceRectangle, takeDamagedArea, type StageBox } from './stageDamage';
import { invertMatrix } from './stageView';
import type { StageViewKeyInputs } from './stageViewKey';
import type { LiveControlsPaint, TextDraft } from './stageViewState';
import { textReach, typedTextReach } from './typedTextDamage';

/** How the artwork of the repaint in progress goes onto the canvas. */
export interface StageArtworkPaint {
  /**
   * Draws the artwork at identity onto a device-pixel context, or with
   * `area` at least the part in that device box; null when there is none to draw.
   */
  draw: ((target: Context2D, area?: PixelBox) => void) | null;
  /** The box where the artwork changed since the last repaint. */
  area: PixelBox | null | 'all';
  /** Device pixels of the moving drag part, while the drag parts are drawn. */
  movingScreen: readonly number[] | null;
  /** The drag parts stand in for the artwork raster. */
  parts: boolean;
  /** Open live controls painted their own scene in place of the artwork. */
  liveScene: boolean;
}

/** What the artwork of a repaint is prepared with and leaves for the next one. */
export interface StageRasterContext extends StageArtworkContext {
  readonly context: CanvasRenderingContext2D;
  readonly cache: StageArtworkCache;
  readonly dragParts: DragPartCache;
  /** How the artwork of the repaint in progress goes onto the canvas; refilled by every repaint. */
  readonly artwork: StageArtworkPaint;
  /** The view of the last artwork paint, for pans that move the raster instead of repainting it. */
  last: { linear: string | null; matrix: readonly number[]; viewKey: string | null } | undefined;
  /** The stage box of the moving drag part's artwork (null: not known), found on the first drag frame that can use it. */
  movingBounds: StageBox | null | undefined;
  /** The editor frame the artwork raster was last painted at. */
  rasterFrame: number | undefined;
  /** The document the artwork raster was last painted from (not during playback), with its source key. */
  painted: { project: Project; sourceKey: unknown; base: Project; draft: TextDraft | null } | undefined;
}

/** The artwork the canvas showed before this repaint: the raster or the drag parts, and the moving part's place. */
export interface ShownArtwork {
  artwork: 'raster' | 'parts';
  movingScreen: readonly number[] | null;
}

/**
 * Prepares the artwork of a repaint at the key inputs' size, view and frame
 * into `stage.artwork`; `before` is what the canvas shows from the last
 * repaint, when known.
 */
export function prepareStageArtwork(
  stage: StageRasterContext,
  inputs: StageViewKeyInputs,
  viewKey: string | null,
  sourceKey: object,
  linear: string | null,
  project: Project,
  liveFrame: boolean,
  live: LiveControlsPaint | null,
  before: ShownArtwork | undefined,
): void {
  const { view, cache, dragParts, last } = stage;
  const { width, height, matrix, frame, devicePixelRatio: d } = inputs;
  const zoom = view.zoom.value;
  const device = [d * matrix[0], d * matrix[1], d * matrix[2], d * matrix[3], d * matrix[4], d * matrix[5]];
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
      setView(scratch, d, matrix);
      paintStageArtwork(stage, scratch, project, frame, false, cullRegion(strips, device, sourceKey, 2 / (d * zoom)));
    });
  const out = stage.artwork;
  out.liveScene = live?.scene !== undefined && paintLiveScene(stage, live, project, 1 / zoom);
  const moving = view.playback.value === null && !out.liveScene ? view.movingPreview.value : null;
  out.draw = null;
  out.area = 'all';
  out.movingScreen = null;
  const parts =
    moving === null
      ? null
      : dragParts.prepare(
          width,
          height,
          JSON.stringify([width, height, matrix, frame, moving.layerId, stage.state.groupScope.value, view.grid.value, view.onion.value]) + previewIdsText(moving.ids),
          sourceKey,
          (scratch, part) => {
            setView(scratch, d, matrix);
            paintStageArtwork(stage, scratch, dragPartDocument(project, moving, part), frame, false, undefined, part);
          },
          // The scene around the document paints its items above the moving artwork in the above part.
          () => view.enclosingMask.value !== null || abovePartHasArtwork(project, moving),
        );
  out.parts = parts !== null;
  if (out.parts) {
    // The parts stand in for the artwork raster during the drag.
    const screen = screenMatrix(d, matrix, moving!.matrix);
    out.movingScreen = screen;
    if (parts) stage.movingBounds = undefined;
    else if (before?.artwork === 'parts' && before.movingScreen) {
      // The parts and the view are those of the last repaint: only the moving part's old and new places changed.
      if (stage.movingBounds === undefined) stage.movingBounds = movingStageBounds(stage, project, moving!, frame, liveFrame, sourceKey);
      const padding = 2 + 3 * d;
      if (stage.movingBounds) {
        out.area = unitedBoxes(movingDeviceBox(stage.movingBounds, device, before.movingScreen, width, height, padding), movingDeviceBox(stage.movingBounds, device, screen, width, height, padding));
      }
    }
    out.draw = (target) => dragParts.drawOnto(target, screen);
  } else dragParts.clear();
  if (!out.liveScene && !out.parts) prepareRaster(stage, inputs, viewKey, sourceKey, project, liveFrame, device, scrolled, before);
}

/**
 * The artwork raster: repainted only in the box an edit reported or typing
 * changed, through the kept frame for a frame played or stepped to, or
 * whole when its view or source changed.
 */
function prepareRaster(
  stage: StageRasterContext,
  inputs: StageViewKeyInputs,
  viewKey: string | null,
  sourceKey: object,
  project: Project,
  liveFrame: boolean,
  device: readonly number[],
  scrolled: boolean,
  before: ShownArtwork | undefined,
): void {
  const { view, state, cache, painted } = stage;
  const { width, height, matrix, frame, devicePixelRatio: d } = inputs;
  const zoom = view.zoom.value;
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
        setView(scratch, d, matrix);
        paintStageArtwork(stage, scratch, project, frame, false, cullRegion([box], device, sourceKey, 2 / (d * zoom)));
      });
      if (updated) region = [box.x, box.y, box.x + box.width, box.y + box.height];
    }
  }
  const paintWhole = (scratch: Context2D) => {
    setView(scratch, d, matrix);
    // The raster holds only the canvas: shapes wholly outside it are skipped. Played
    // frames bring new shapes every frame, whose bounds would cost more than they save.
    const visible = view.playback.value === null ? cullRegion([{ x: 0, y: 0, width, height }], device, sourceKey, 2 / (d * zoom)) : undefined;
    paintStageArtwork(stage, scratch, project, frame, false, visible);
  };
  // A frame played or stepped to under the same view repaints only where its shapes changed.
  const kept = view.playback.value !== null || frame !== stage.rasterFrame ? keptFrameSource(stage, inputs, project) : undefined;
  let changed: readonly PixelBox[] | 'all' | undefined;
  if (kept) {
    changed = cache.prepareFrame(
      width,
      height,
      viewKey,
      (scratch, frames) => {
        setView(scratch, d, matrix);
        return paintKeptFrame(stage, scratch, frames, kept, project, paintWhole);
      },
      sourceKey,
    );
  } else changed = cache.prepare(width, height, viewKey, paintWhole, sourceKey) ? 'all' : undefined;
  if (changed !== undefined) stage.rasterFrame = frame;
  const out = stage.artwork;
  out.draw = (target, area) => cache.drawOnto(target, area);
  const repaintedArea = changed === undefined ? region : changed === 'all' ? 'all' : changed.reduce<PixelBox | null>(unitedBoxes, null);
  out.area = scrolled || before?.artwork !== 'raster' ? 'all' : repaintedArea;
}

/** Sets a scratch context to draw in stage space under the view matrix, on a device-pixel canvas. */
function setView(scratch: Context2D, d: number, matrix: readonly number[]): void {
  scratch.setTransform(d, 0, 0, d, 0, 0);
  scratch.transform(...(matrix as [number, number, number, number, number, number]));
}

/** Fills the stage background and lets the live controls paint their scene over it; true when they did. */
function paintLiveScene(stage: StageRasterContext, live: LiveControlsPaint, project: Project, pixel: number): boolean {
  const target = stage.context;
  target.save();
  stage.shadow.draw(target, project.width, project.height, project.background);
  target.fillStyle = project.background;
  target.fillRect(0, 0, project.width, project.height);
  target.restore();
  target.save();
  let answered = false;
  try {
    answered = live.scene?.(target, pixel) === true;
  } finally {
    target.restore();
  }
  return answered;
}

/**
 * The stage box of what the moving drag part paints, or null when its
 * pixels may reach beyond its shapes' boxes (effects, text, symbols, the
 * scene around the document, drawing effects) or it is not known.
 */
function movingStageBounds(stage: StageRasterContext, project: Project, moving: MovingPreview, frame: number, liveFrame: boolean, source: unknown): StageBox | null {
  if (liveFrame || stage.view.enclosingMask.value !== null || needsPaintItems(project, source)) return null;
  const part = dragPartDocument(project, moving, 'moving');
  const shapes = part.layers.filter((layer) => layer.visible).flatMap((layer) => layerArtworkAt(part, layer, frame));
  if (shapes.some((shape) => hasEffects(shape))) return null;
  try {
    return shapeListBounds(shapes, 0);
  } catch {
    return null;
  }
}

/** Device pixels of the stage under a stage-space matrix: D·V·M·V⁻¹·D⁻¹. */
function screenMatrix(d: number, view: readonly number[], m: readonly number[]): Matrix {
  const device: Matrix = [d * view[0], d * view[1], d * view[2], d * view[3], d * view[4], d * view[5]];
  return multiplyMatrix(multiplyMatrix(device, m as Matrix), invertMatrix(device));
}

/** The device pixels the moving part's artwork covers when its raster is drawn under `screen`, grown by `padding`. */
function movingDeviceBox(bounds: StageBox, device: readonly number[], screen: readonly number[], width: number, height: number, padding: number): PixelBox {
  const content = damagedDeviceRectangle(bounds, device, width, height, padding);
  if (content.width === 0) return [0, 0, 0, 0];
  const raster = { left: content.x, top: content.y, right: content.x + content.width, bottom: content.y + content.height };
  const placed = damagedDeviceRectangle(raster, screen, width, height, 2);
  return [placed.x, placed.y, placed.x + placed.width, placed.y + placed.height];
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
