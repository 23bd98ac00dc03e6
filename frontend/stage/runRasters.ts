// Rasters of symbol poses on whole device pixels. Shapes whose outlines run
// along device pixel edges only (unrotated rectangles on whole pixels, for
// one) with an opaque flat fill and no stroke cover each pixel wholly or not
// at all, so painting them on a transparent raster and drawing that raster
// at whole pixels gives every pixel the very bytes painting them in place
// gives. Such a pose is painted once per definition, shown key lists,
// placement and view, and each instance showing it draws the raster.
import type { Matrix, Shape } from '../document/records';
import { paintsFill, strokesOutline } from '../geometry/shapeKinds/shapeKindTable';
import { drawShapeRun, inDeviceSpace, toRenderShape } from './renderShape';
import { createScratchCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

/** A pose's raster and the device pixel its top left corner goes to. */
export interface PoseRaster {
  canvas: ScratchCanvas;
  left: number;
  top: number;
}

/** A raster kept for a pose, its corner relative to the whole-pixel part of the placement's device origin. */
interface Kept {
  canvas: ScratchCanvas;
  dx: number;
  dy: number;
}

/** Poses kept per definition; a definition keeps at most this many. */
const KEPT_PER_OWNER = 64;
const kept = new WeakMap<object, Map<string, Kept | null>>();
const ids = new WeakMap<object, number>();
let nextId = 1;

function idOf(value: object): number {
  let id = ids.get(value);
  if (id === undefined) {
    id = nextId++;
    ids.set(value, id);
  }
  return id;
}

const OPAQUE_FLAT = /^#[0-9a-fA-F]{6}$/;

/** The device box of a shape painted under `view` when it covers whole pixels only, else undefined. */
function wholePixelBox(shape: Shape, view: DOMMatrix): [number, number, number, number] | undefined {
  if (shape.rotation || (shape.opacity ?? 1) !== 1 || shape.gradient || shape.bitmap || shape.paintBrightness) return undefined;
  if (!paintsFill(shape) || strokesOutline(shape) || !OPAQUE_FLAT.test(shape.fill)) return undefined;
  const [ta, tb, tc, td] = shape.transform ?? [1, 0, 0, 1];
  if (tb !== 0 || tc !== 0) return undefined;
  const a = view.a * ta;
  const d = view.d * td;
  const e = view.a * shape.x + view.e;
  const f = view.d * shape.y + view.f;
  let x = NaN;
  let y = NaN;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  const on = (px: number, py: number) => {
    const dx = a * px + e;
    const dy = d * py + f;
    if (!Number.isInteger(dx) || !Number.isInteger(dy)) return false;
    left = Math.min(left, dx);
    top = Math.min(top, dy);
    right = Math.max(right, dx);
    bottom = Math.max(bottom, dy);
    return true;
  };
  // Every piece runs along a device row or column between whole pixels.
  const along = (px: number, py: number) => (px === x || py === y) && on(px, py);
  for (const command of toRenderShape(shape).commands) {
    if (command[0] === 'M') {
      if (!on(command[1], command[2])) return undefined;
      [x, y] = [command[1], command[2]];
    } else if (command[0] === 'L') {
      if (!along(command[1], command[2])) return undefined;
      [x, y] = [command[1], command[2]];
    } else if (command[0] === 'C') {
      // A curve whose points all lie on the current point's row or column, its handles between its ends, stays on that line.
      const [, x1, y1, x2, y2, x3, y3] = command;
      const row = y1 === y && y2 === y && y3 === y && Math.min(x, x3) <= Math.min(x1, x2) && Math.max(x1, x2) <= Math.max(x, x3);
      const column = x1 === x && x2 === x && x3 === x && Math.min(y, y3) <= Math.min(y1, y2) && Math.max(y1, y2) <= Math.max(y, y3);
      if (!(row || column) || !on(x1, y1) || !on(x2, y2) || !on(x3, y3)) return undefined;
      [x, y] = [x3, y3];
    } else if (command[0] !== 'Z') return undefined;
  }
  return [left, top, right, bottom];
}

/**
 * The raster of an instance's placed shapes under `view`, when the view and
 * every shape keep to whole device pixels; else undefined. `owner` and
 * `pose` name what the shapes are drawn from (definition and shown key
 * lists), `placement` where; `paint` draws one shape.
 */
export function poseRaster(
  owner: object,
  pose: readonly object[],
  placement: Matrix,
  opacity: number | undefined,
  view: DOMMatrix,
  shapes: () => readonly Shape[],
  paint: (target: Context2D, shape: Shape) => void,
): PoseRaster | undefined {
  if (view.b !== 0 || view.c !== 0) return undefined;
  const originX = view.a * placement[4] + view.e;
  const originY = view.d * placement[5] + view.f;
  const baseX = Math.floor(originX);
  const baseY = Math.floor(originY);
  const key = `${pose.map(idOf).join(',')}|${placement.slice(0, 4).join(',')}|${originX - baseX},${originY - baseY}|${opacity}|${view.a},${view.d}`;
  let byKey = kept.get(owner);
  if (!byKey) kept.set(owner, (byKey = new Map()));
  let raster = byKey.get(key);
  if (raster === undefined) {
    raster = paintPose(shapes(), view, baseX, baseY, paint);
    if (byKey.size >= KEPT_PER_OWNER) byKey.clear();
    byKey.set(key, raster);
  }
  return raster ? { canvas: raster.canvas, left: baseX + raster.dx, top: baseY + raster.dy } : undefined;
}

function paintPose(shapes: readonly Shape[], view: DOMMatrix, baseX: number, baseY: number, paint: (target: Context2D, shape: Shape) => void): Kept | null {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const shape of shapes) {
    const box = wholePixelBox(shape, view);
    if (!box) return null;
    left = Math.min(left, box[0]);
    top = Math.min(top, box[1]);
    right = Math.max(right, box[2]);
    bottom = Math.max(bottom, box[3]);
  }
  if (!(right > left && bottom > top)) return null;
  const canvas = createScratchCanvas(right - left, bottom - top);
  const context = scratchContext(canvas);
  context.setTransform(view.a, 0, 0, view.d, view.e - left, view.f - top);
  drawShapeRun(context, () => {
    for (const shape of shapes) paint(context, shape);
  });
  return { canvas, dx: left - baseX, dy: top - baseY };
}

/** Draws a pose raster at its device pixels, over what the target shows. */
export function drawPoseRaster(target: Context2D, raster: PoseRaster): void {
  inDeviceSpace(target, () => target.drawImage(raster.canvas as CanvasImageSource, raster.left, raster.top));
}
