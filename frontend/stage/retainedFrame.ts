// Retained painting of played frames. The canvas keeps the frame it shows;
// the next frame is compared with it shape by shape and repainted in one of
// three ways, each giving every pixel the very operations a full paint gives
// it, so the frame equals a fresh paint byte for byte:
// - few changes: each changed shape marks the tiles its old and new device
//   boxes touch (pixel-aligned, with room for antialiasing and strokes); the
//   background and every shape reaching them are painted again in order on a
//   scratch canvas, and those tiles copied from it;
// - a held prefix: a copy of the canvas taken after the shapes that held over
//   the last frames is put back, and only the shapes after it are painted (a
//   layer whose key holds under layers that move);
// - else the frame is painted whole.
// A run of shapes (a symbol instance's placed artwork) is one entry of the
// list: compared as a whole, it is built and boxed only when it changed or
// reaches a repainted tile, and drawn as one raster where that gives the
// same pixels.
// Frames whose paint list holds something that reaches beyond its own box or
// changes without its record changing (effects, text, bitmaps, masks,
// composite groups) are painted whole by the caller.
import type { Shape } from '../document/records';
import { cos, sin } from '../base/deterministicMath';
import type { PixelBox } from './overlayRecording';
import { drawShapeRun, hasEffects, shapeCommands } from './renderShape';
import { drawPoseRaster, type PoseRaster } from './runRasters';
import { createScratchCanvas, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';


/** Side of a repaint tile in device pixels. */
const TILE = 16;
/** Changed tiles covering more than this share of the canvas are not repainted tile by tile. */
const MAX_SHARE = 0.4;
/** A held prefix shorter than this share of the paint list is not worth a copy of the canvas. */
const MIN_PREFIX_SHARE = 0.125;
/** Tiles that would repaint more than this share of the paint list's shapes make a frame take a prefix copy. */
const EAGER_PREFIX_SHARE = 0.25;

/** Two plain-data values that hold the same fields with the same values. */
export function sameDrawing(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameDrawing(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  let count = 0;
  for (const key in left) {
    count += 1;
    if (!sameDrawing(left[key], right[key])) return false;
  }
  for (const key in right) {
    count -= 1;
    if (count < 0) return false;
  }
  return count === 0;
}

/** A shape whose pixels stay inside the box of its own path and depend on its record alone. */
export function isRetainable(shape: Shape): boolean {
  return shape.kind !== 'text' && shape.kind !== 'brush' && shape.bitmap === undefined && !hasEffects(shape);
}

/** The device pixels a retainable shape can touch under the view matrix. */
function pixelBox(shape: Shape, view: DOMMatrix): PixelBox {
  const commands = shapeCommands(shape);
  // The drawn matrix: the view, then translate, rotate and the shape's linear part, as the painter applies them.
  const radians = ((shape.rotation || 0) * Math.PI) / 180;
  const c = shape.rotation ? cos(radians) : 1;
  const s = shape.rotation ? sin(radians) : 0;
  const [ta, tb, tc, td] = shape.transform ?? [1, 0, 0, 1];
  const ra = c * ta - s * tb;
  const rb = s * ta + c * tb;
  const rc = c * tc - s * td;
  const rd = s * tc + c * td;
  const a = view.a * ra + view.c * rb;
  const b = view.b * ra + view.d * rb;
  const cc = view.a * rc + view.c * rd;
  const d = view.b * rc + view.d * rd;
  const e = view.a * shape.x + view.c * shape.y + view.e;
  const f = view.b * shape.x + view.d * shape.y + view.f;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  const add = (x: number, y: number) => {
    const px = a * x + cc * y + e;
    const py = b * x + d * y + f;
    if (px < left) left = px;
    if (px > right) right = px;
    if (py < top) top = py;
    if (py > bottom) bottom = py;
  };
  for (const command of commands) {
    if (command[0] === 'M' || command[0] === 'L') add(command[1], command[2]);
    else if (command[0] === 'C') {
      add(command[1], command[2]);
      add(command[3], command[4]);
      add(command[5], command[6]);
    }
  }
  if (!Number.isFinite(left) || !Number.isFinite(top) || !Number.isFinite(right) || !Number.isFinite(bottom)) return [0, 0, 0, 0];
  // A stroke reaches at most its miter length (limit 4) beyond the path; two pixels more hold the antialiased edge.
  const stroke = shape.strokeWidth > 0 ? 2 * shape.strokeWidth * (Math.abs(a) + Math.abs(b) + Math.abs(cc) + Math.abs(d)) : 0;
  const margin = stroke + 2;
  return [Math.floor(left - margin), Math.floor(top - margin), Math.ceil(right + margin), Math.ceil(bottom + margin)];
}

/** What a frame needs besides its paint list to be painted the same: canvas size, view matrix and background. */
export interface FrameSetting {
  width: number;
  height: number;
  view: DOMMatrix;
  background: unknown;
}

const sameSetting = (a: FrameSetting, b: FrameSetting) =>
  a.width === b.width && a.height === b.height && a.background === b.background &&
  a.view.a === b.view.a && a.view.b === b.view.b && a.view.c === b.view.c && a.view.d === b.view.d && a.view.e === b.view.e && a.view.f === b.view.f;

/**
 * Consecutive retainable shapes of a paint list that stand as one entry
 * (a symbol instance's placed artwork): `sameAs` tells, without building
 * them, that another run's shapes are the same drawing.
 */
export interface ShapeRun {
  readonly kind: 'shape-run';
  /** How many shapes the run holds. */
  readonly count: number;
  shapes(): readonly Shape[];
  sameAs(other: ShapeRun): boolean;
  /** The run as one raster under the view, where drawing it gives the very pixels painting its shapes gives. */
  raster?(view: DOMMatrix, paint: ShapePaint): PoseRaster | undefined;
}

type ShapePaint = (target: Context2D, shape: Shape) => void;

/** One entry of a retained paint list: a shape or a run of them. */
export type RetainedEntry = Shape | ShapeRun;

const isRun = (entry: RetainedEntry): entry is ShapeRun => entry.kind === 'shape-run';
const weightOf = (entry: RetainedEntry) => (isRun(entry) ? entry.count : 1);

function sameEntry(a: RetainedEntry, b: RetainedEntry): boolean {
  if (a === b) return true;
  if (isRun(a)) return isRun(b) && a.sameAs(b);
  return !isRun(b) && sameDrawing(a, b);
}

/**
 * The paint list and setting of the frame on the canvas, with the device
 * boxes of its entries as far as they were needed (for a run, also the box
 * of each of its shapes).
 */
interface Shown {
  setting: FrameSetting;
  entries: readonly RetainedEntry[];
  boxes: (PixelBox | undefined)[];
  parts: (PixelBox[] | undefined)[];
}

/** Which tiles of the canvas a frame repaints. */
class TileGrid {
  readonly columns: number;
  readonly rows: number;
  readonly marks: Uint8Array;
  count = 0;

  constructor(readonly width: number, readonly height: number) {
    this.columns = Math.ceil(width / TILE);
    this.rows = Math.ceil(height / TILE);
    this.marks = new Uint8Array(this.columns * this.rows);
  }

  /** The tile range a box covers on the canvas, or undefined off it. */
  private range(box: PixelBox): [number, number, number, number] | undefined {
    const left = Math.max(0, box[0]);
    const top = Math.max(0, box[1]);
    const right = Math.min(this.width, box[2]);
    const bottom = Math.min(this.height, box[3]);
    if (left >= right || top >= bottom) return undefined;
    return [Math.floor(left / TILE), Math.floor(top / TILE), Math.floor((right - 1) / TILE), Math.floor((bottom - 1) / TILE)];
  }

  mark(box: PixelBox): void {
    const range = this.range(box);
    if (!range) return;
    for (let y = range[1]; y <= range[3]; y += 1) {
      for (let x = range[0]; x <= range[2]; x += 1) {
        const at = y * this.columns + x;
        if (this.marks[at] === 0) {
          this.marks[at] = 1;
          this.count += 1;
        }
      }
    }
  }

  touches(box: PixelBox): boolean {
    const range = this.range(box);
    if (!range) return false;
    for (let y = range[1]; y <= range[3]; y += 1) for (let x = range[0]; x <= range[2]; x += 1) if (this.marks[y * this.columns + x] === 1) return true;
    return false;
  }

  /** The marked tiles as whole-pixel rectangles: runs of a row, joined with equal runs of the rows below. */
  rectangles(): PixelBox[] {
    const open = new Map<string, PixelBox>();
    const done: PixelBox[] = [];
    for (let y = 0; y < this.rows; y += 1) {
      const top = y * TILE;
      const bottom = Math.min(this.height, top + TILE);
      const next = new Map<string, PixelBox>();
      let x = 0;
      while (x < this.columns) {
        if (this.marks[y * this.columns + x] === 0) {
          x += 1;
          continue;
        }
        const start = x;
        while (x < this.columns && this.marks[y * this.columns + x] === 1) x += 1;
        const run = `${start}:${x}`;
        const above = open.get(run);
        if (above) {
          above[3] = bottom;
          open.delete(run);
          next.set(run, above);
        } else next.set(run, [start * TILE, top, Math.min(this.width, x * TILE), bottom]);
      }
      done.push(...open.values());
      open.clear();
      for (const [run, box] of next) open.set(run, box);
    }
    done.push(...open.values());
    return done;
  }
}

/** A copy of the canvas taken after the first `count` entries of the frame on it. */
interface Prefix {
  count: number;
  canvas: ScratchCanvas;
}

/**
 * Paints frames of retainable shapes onto a canvas that still shows the
 * last frame painted through it. `clear` clears a canvas and paints the
 * background; `paint` draws one shape.
 */
export type Repaint = 'whole' | 'tiles' | 'prefix' | 'held';

export class RetainedFrame {
  /** How the last frame was painted: whole, by tiles, after a held prefix copy, or not at all (nothing changed). */
  lastRepaint: Repaint = 'whole';
  /**
   * The device rectangles where the last frame's pixels can differ from the
   * frame before it on the canvas: none when it held, the tiles its changed
   * shapes mark, or 'all' when they were not marked (another setting, another
   * number of entries, or too many tiles).
   */
  changed: readonly PixelBox[] | 'all' = 'all';
  private shown: Shown | undefined;
  private prefix: Prefix | undefined;
  private scratch: ScratchCanvas | undefined;
  /** A copy of the frame taken by `suspend`, for `resume` to put on another canvas. */
  private kept: ScratchCanvas | undefined;

  /** Forgets the frame on the canvas: the next frame is painted whole. */
  forget(): void {
    this.shown = undefined;
    this.lastRepaint = 'whole';
    this.changed = 'all';
    this.dropPrefix();
    this.releaseRasters();
  }

  private releaseRasters(): void {
    releaseCanvas(this.scratch);
    this.scratch = undefined;
    releaseCanvas(this.kept);
    this.kept = undefined;
  }

  /**
   * Keeps a copy of the frame on `canvas`, which is about to be cleared or
   * dropped, so that another canvas of the same size can go on from that
   * frame (`resume`). The scratch raster for tiles is freed meanwhile.
   */
  suspend(canvas: ScratchCanvas): void {
    this.releaseRasters();
    if (!this.shown) return;
    this.kept = createScratchCanvas(canvas.width, canvas.height);
    copyCanvas(scratchContext(this.kept), canvas as CanvasImageSource);
  }

  /**
   * Puts the frame kept by `suspend` on the context's canvas, whose next
   * frames then repaint only what differs from it, and answers true; when
   * nothing was kept or the canvas has another size, forgets the frame and
   * answers false.
   */
  resume(context: Context2D): boolean {
    const kept = this.kept;
    this.kept = undefined;
    const fits = kept !== undefined && this.shown !== undefined && kept.width === context.canvas.width && kept.height === context.canvas.height;
    if (fits) copyCanvas(context, kept as CanvasImageSource);
    releaseCanvas(kept);
    if (!fits) this.forget();
    return fits;
  }

  private dropPrefix(): void {
    releaseCanvas(this.prefix?.canvas);
    this.prefix = undefined;
  }

  paint(context: Context2D, setting: FrameSetting, list: readonly RetainedEntry[], clear: (target: Context2D) => void, paint: (target: Context2D, shape: Shape) => void): void {
    const last = this.shown && sameSetting(this.shown.setting, setting) ? this.shown : undefined;
    if (!last) this.dropPrefix();
    // Entries equal to the last frame's stand for them by the last frame's objects, which keep what they built.
    // Copied by concatenation: spreading a frozen list (a presented layer's) goes item by item in the desktop's engine.
    const entries = ([] as RetainedEntry[]).concat(list);
    // The held prefix: entries equal to the last frame's from the start.
    const common = last ? Math.min(last.entries.length, entries.length) : 0;
    let held = 0;
    while (held < common && sameEntry(last!.entries[held], entries[held])) {
      entries[held] = last!.entries[held];
      held += 1;
    }
    if (last && held === entries.length && held === last.entries.length) {
      this.shown = { setting, entries, boxes: last.boxes, parts: last.parts };
      this.lastRepaint = 'held';
      this.changed = [];
      return;
    }
    if (this.prefix && this.prefix.count > held) this.dropPrefix();
    const boxes = last ? last.boxes.slice(0, held) : [];
    const parts = last ? last.parts.slice(0, held) : [];
    const tiles = last && last.entries.length === entries.length ? this.changedTiles(last, entries, held, setting, boxes, parts, paint) : undefined;
    this.shown = { setting, entries, boxes, parts };
    // The pixels can differ from the last frame's only in the marked tiles, however the frame is painted.
    const rectangles = tiles?.rectangles();
    if (tiles && rectangles) {
      const touched: (Shape | PoseRaster)[] = [];
      for (let i = 0; i < entries.length; i += 1) {
        const entry = entries[i];
        if (!tiles.touches((boxes[i] ??= entryBox(entry, setting.view, parts, i, paint)))) continue;
        const raster = isRun(entry) && !parts[i] ? entry.raster?.(setting.view, paint) : undefined;
        if (raster) touched.push(raster);
        else if (!isRun(entry)) touched.push(entry);
        else {
          const shapes = entry.shapes();
          const each = (parts[i] ??= shapes.map((shape) => pixelBox(shape, setting.view)));
          for (let j = 0; j < shapes.length; j += 1) if (tiles.touches(each[j])) touched.push(shapes[j]);
        }
      }
      // Painting the shapes after a held prefix copy may be less work than repainting the
      // tiles. Without a copy yet, one is taken while this frame is painted whole when the
      // tiles would repaint much of the frame's shapes and those after the held ones are
      // far fewer: scattered changes over a large held layer.
      const total = weight(entries, 0, entries.length);
      const after = weight(entries, this.prefix?.count ?? held, entries.length);
      const takes = this.prefix === undefined && touched.length > EAGER_PREFIX_SHARE * total && 2 * after < touched.length && total - after >= MIN_PREFIX_SHARE * total;
      // Tiles that every shape reaches repaint no less than a whole frame, and copy them besides.
      const tiled = touched.length < total && (!(this.prefix || takes) || after > touched.length);
      if (tiled) {
        this.paintTiles(context, touched, rectangles, clear, paint);
        this.lastRepaint = 'tiles';
        this.changed = rectangles;
        return;
      }
    }
    let from = 0;
    if (this.prefix) {
      copyCanvas(context, this.prefix.canvas);
      from = this.prefix.count;
    } else clear(context);
    this.lastRepaint = from > 0 ? 'prefix' : 'whole';
    this.changed = rectangles ?? 'all';
    const snapshotAt = weight(entries, from, held) >= MIN_PREFIX_SHARE * weight(entries, 0, entries.length) ? held : -1;
    drawShapeRun(context, () => {
      for (let i = from; i < entries.length; i += 1) {
        if (i === snapshotAt) this.takePrefix(context, i);
        const entry = entries[i];
        const raster = isRun(entry) ? entry.raster?.(setting.view, paint) : undefined;
        if (raster) drawPoseRaster(context, raster);
        else if (!isRun(entry)) paint(context, entry);
        else for (const shape of entry.shapes()) paint(context, shape);
      }
    });
  }

  /** Keeps a copy of the canvas as it is after the first `count` entries. */
  private takePrefix(context: Context2D, count: number): void {
    this.dropPrefix();
    const canvas = createScratchCanvas(context.canvas.width, context.canvas.height);
    copyCanvas(scratchContext(canvas), context.canvas);
    this.prefix = { count, canvas };
  }

  /**
   * The tiles to repaint when the entries from `held` on changed little, with
   * `boxes` filled for every changed entry and `entries` holding the last
   * frame's objects for the unchanged; undefined when they cover too much of the canvas.
   */
  private changedTiles(
    last: Shown,
    entries: RetainedEntry[],
    held: number,
    setting: FrameSetting,
    boxes: (PixelBox | undefined)[],
    parts: (PixelBox[] | undefined)[],
    paint: ShapePaint,
  ): TileGrid | undefined {
    const tiles = new TileGrid(setting.width, setting.height);
    const limit = MAX_SHARE * tiles.columns * tiles.rows;
    const lastParts: (PixelBox[] | undefined)[] = [];
    for (let i = held; i < entries.length; i += 1) {
      const before = last.entries[i];
      if (sameEntry(before, entries[i])) {
        entries[i] = before;
        boxes[i] = last.boxes[i];
        parts[i] = last.parts[i];
        continue;
      }
      tiles.mark(last.boxes[i] ?? entryBox(before, setting.view, lastParts, i, paint));
      tiles.mark((boxes[i] = entryBox(entries[i], setting.view, parts, i, paint)));
      if (tiles.count > limit) return undefined;
    }
    return tiles;
  }

  /**
   * Repaints the marked tiles: the shapes reaching them are painted on a
   * scratch canvas of the same size, unclipped (a clip changes how a path's
   * edge pixels are rounded), and the tiles copied from it in one draw
   * clipped to their whole-pixel rectangles.
   */
  private paintTiles(context: Context2D, shapes: readonly (Shape | PoseRaster)[], rectangles: readonly PixelBox[], clear: (target: Context2D) => void, paint: ShapePaint): void {
    const { width, height } = context.canvas;
    if (!this.scratch || this.scratch.width !== width || this.scratch.height !== height) {
      releaseCanvas(this.scratch);
      this.scratch = createScratchCanvas(width, height);
    }
    const scratch = scratchContext(this.scratch);
    scratch.setTransform(context.getTransform());
    clear(scratch);
    drawShapeRun(scratch, () => {
      for (const shape of shapes) {
        if ('canvas' in shape) drawPoseRaster(scratch, shape);
        else paint(scratch, shape);
      }
    });
    // One draw of the scratch canvas clipped to the whole-pixel tiles: a draw per tile makes
    // the browser take a copy of the whole source canvas for each.
    context.save();
    try {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.globalAlpha = 1;
      context.globalCompositeOperation = 'source-over';
      context.beginPath();
      for (const [left, top, right, bottom] of rectangles) {
        context.clearRect(left, top, right - left, bottom - top);
        context.rect(left, top, right - left, bottom - top);
      }
      context.clip();
      context.drawImage(this.scratch as CanvasImageSource, 0, 0);
    } finally {
      context.restore();
    }
  }
}

/**
 * The device box of an entry: for a run drawn as a raster, the raster's;
 * else for a run, the union of its shapes' boxes, which go to `parts[at]`.
 */
function entryBox(entry: RetainedEntry, view: DOMMatrix, parts: (PixelBox[] | undefined)[], at: number, paint: ShapePaint): PixelBox {
  if (!isRun(entry)) return pixelBox(entry, view);
  const raster = entry.raster?.(view, paint);
  if (raster) {
    parts[at] = undefined;
    return [raster.left, raster.top, raster.left + raster.canvas.width, raster.top + raster.canvas.height];
  }
  const each = entry.shapes().map((shape) => pixelBox(shape, view));
  parts[at] = each;
  if (each.length === 0) return [0, 0, 0, 0];
  const box: PixelBox = [Infinity, Infinity, -Infinity, -Infinity];
  for (const part of each) {
    if (part[0] < box[0]) box[0] = part[0];
    if (part[1] < box[1]) box[1] = part[1];
    if (part[2] > box[2]) box[2] = part[2];
    if (part[3] > box[3]) box[3] = part[3];
  }
  return box;
}

/** How many shapes the entries from `from` up to `to` hold. */
function weight(entries: readonly RetainedEntry[], from: number, to: number): number {
  let sum = 0;
  for (let i = from; i < to; i += 1) sum += weightOf(entries[i]);
  return sum;
}

/** Copies a canvas of the same size over the target's pixels. */
function copyCanvas(target: Context2D, source: CanvasImageSource): void {
  target.save();
  target.setTransform(1, 0, 0, 1, 0, 0);
  target.globalAlpha = 1;
  target.globalCompositeOperation = 'copy';
  target.drawImage(source, 0, 0);
  target.restore();
}
